#include "crypt/aes128_x86.h"

#if defined(ZEL_AES_X86)
#include <immintrin.h>

// 32-bit Windows keeps the stack only 4-byte aligned; vector spills need 16.
#if defined(__i386__)
#define ZEL_ALIGN_STACK __attribute__((force_align_arg_pointer))
#else
#define ZEL_ALIGN_STACK
#endif
#define ZEL_AES_TARGET __attribute__((target("aes,sse2"))) ZEL_ALIGN_STACK

namespace zel {

namespace {

// CBC decryption has no chain between the block ciphers, so several blocks
// go through the rounds side by side; 32-bit code has only 8 vector registers.
#if defined(__x86_64__)
constexpr int LANES = 8;
#else
constexpr int LANES = 4;
#endif

}  // namespace

ZEL_AES_TARGET void aes128DecryptCbcAesni(const uint8_t roundKeys[11][16], uint8_t chain[16], uint8_t* data,
                                          size_t blockCount) {
    __m128i rk[11];
    // The decryptor asks for no alignment of its own (it lives inside objects
    // from the process heap): unaligned loads.
    for (int r = 0; r < 11; r++) rk[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(roundKeys[r]));
    __m128i previous = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chain));
    __m128i* p = reinterpret_cast<__m128i*>(data);
    for (; blockCount >= LANES; blockCount -= LANES, p += LANES) {
        __m128i s[LANES];
#pragma GCC unroll 8
        for (int k = 0; k < LANES; k++) s[k] = _mm_xor_si128(_mm_loadu_si128(p + k), rk[0]);
        for (int r = 1; r < 10; r++) {
#pragma GCC unroll 8
            for (int k = 0; k < LANES; k++) s[k] = _mm_aesdec_si128(s[k], rk[r]);
        }
        // Plaintext k needs ciphertext k - 1: store from the last block down
        // so that every ciphertext is still there when it is needed.
        const __m128i lastCipher = _mm_loadu_si128(p + LANES - 1);
#pragma GCC unroll 8
        for (int k = LANES - 1; k > 0; k--)
            _mm_storeu_si128(p + k, _mm_xor_si128(_mm_aesdeclast_si128(s[k], rk[10]), _mm_loadu_si128(p + k - 1)));
        _mm_storeu_si128(p, _mm_xor_si128(_mm_aesdeclast_si128(s[0], rk[10]), previous));
        previous = lastCipher;
    }
    for (; blockCount; blockCount--, p++) {
        __m128i c = _mm_loadu_si128(p);
        __m128i s = _mm_xor_si128(c, rk[0]);
        for (int r = 1; r < 10; r++) s = _mm_aesdec_si128(s, rk[r]);
        s = _mm_aesdeclast_si128(s, rk[10]);
        _mm_storeu_si128(p, _mm_xor_si128(s, previous));
        previous = c;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(chain), previous);
}

}  // namespace zel
#endif
