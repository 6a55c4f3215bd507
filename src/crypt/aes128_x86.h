// AES-128 CBC decryption with the x86 AES instructions (checked at run time
// by the caller through cpuHasAesInstructions).
#pragma once
#include <cstddef>
#include <cstdint>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define ZEL_AES_X86 1

namespace zel {

void aes128DecryptCbcAesni(const uint8_t roundKeys[11][16], uint8_t chain[16], uint8_t* data, size_t blockCount);

}  // namespace zel
#endif
