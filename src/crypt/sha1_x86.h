// SHA-1 block transform with the x86 SHA extensions (checked at run time by
// the caller through cpuHasShaInstructions).
#pragma once
#include <cstddef>
#include <cstdint>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define ZEL_SHA1_X86 1

namespace zel {

// Transforms blockCount blocks. When scheduleOut is given (one block only),
// it receives W[64]..W[79] as little-endian words, as the in-place variant
// of the hash leaves them.
void sha1BlocksSha(uint32_t state[5], const uint8_t* data, size_t blockCount, uint8_t* scheduleOut);

}  // namespace zel
#endif
