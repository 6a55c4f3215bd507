// zelpak's volume sets (a -v) and the comment commands (cw, and the comment
// shown by l).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "zelpak.h"

namespace zelpak {

struct VolumeSwitch {
    uint64_t size = 0;      // -vSIZE[k|m|g]; 0: no volume set
    bool numbered = false;  // -vn
};

// Takes "-vn" or "-vSIZE[k|m|g]"; false when a is malformed.
bool parseVolumeSwitch(const std::string& a, VolumeSwitch* v);

// Splits the finished archive into the volume set named after archiveArg
// (moduleBytes, when given, go before the first volume: an installer) and
// writes the files. headerPassword non-empty: the headers are encrypted.
// Returns the exit code.
int writeVolumeSet(const std::vector<uint8_t>& archive, const std::string& archiveArg, const VolumeSwitch& v,
                   const std::vector<uint8_t>& moduleBytes, const std::string& headerPassword, size_t entries,
                   int warnings);

// zelpak cw [-pPASSWORD] ARCHIVE: the comment, raw, on stdout.
int commandCommentWrite(int argc, char** argv);

// The archive's comment for the terminal; false when it has none.
bool readCommentForOutput(zel::ArchiveReader& reader, std::string* text);

}  // namespace zelpak
