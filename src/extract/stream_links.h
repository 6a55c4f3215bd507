// Connects the packed-data stream to the archive reader and to output
// files (and, once they exist, to the volume switch and the decryptor).
#pragma once

namespace zel {

// Installs the links for every stream of the process. Called by the
// engine's entry operations; calling it again does no harm.
void installStreamLinks();

}  // namespace zel
