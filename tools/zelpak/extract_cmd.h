// zelpak x and zelpak t: extraction and testing through the engine.
#pragma once

namespace zelpak {

// zelpak x [-y] [-pPASSWORD] ARCHIVE [DEST]  (testOnly false)
// zelpak t [-pPASSWORD] ARCHIVE              (testOnly true)
// argv holds the arguments after the command. Returns the exit code: the
// engine's severity code.
int commandExtract(int argc, char** argv, bool testOnly);

}  // namespace zelpak
