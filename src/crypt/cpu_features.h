// Which instruction-set extensions the cipher and hash may use. The portable
// code gives the same results; the extensions only make it faster.
#pragma once

namespace zel {

bool cpuHasAesInstructions();
bool cpuHasShaInstructions();

// Tests and benchmarks turn the extensions off to run the portable code.
void setPortableCryptOnly(bool portableOnly);
bool portableCryptOnly();

}  // namespace zel
