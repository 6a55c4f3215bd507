// Which instruction-set extensions the CRC, the cipher and the hash may use.
// One cpuid check for all of them (the compiler's own detector pulls a
// table of every feature into the module). The portable code gives the same
// results; the extensions only make it faster.
#pragma once

namespace zel {

bool cpuHasAesInstructions();
bool cpuHasShaInstructions();
// Carry-less multiply with SSE4.1, for the CRC.
bool cpuHasClmulInstructions();

// Tests and benchmarks turn the extensions off to run the portable code.
void setPortableCryptOnly(bool portableOnly);
bool portableCryptOnly();

}  // namespace zel
