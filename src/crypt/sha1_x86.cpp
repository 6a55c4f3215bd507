#include "crypt/sha1_x86.h"

#if defined(ZEL_SHA1_X86)
#include <immintrin.h>

// 32-bit Windows keeps the stack only 4-byte aligned; vector spills need 16.
#if defined(__i386__)
#define ZEL_ALIGN_STACK __attribute__((force_align_arg_pointer))
#else
#define ZEL_ALIGN_STACK
#endif
#define ZEL_SHA_TARGET __attribute__((target("sha,sse4.1"))) ZEL_ALIGN_STACK

namespace zel {

namespace {

// Each message register holds four schedule words, the first in the top
// lane. Group g (rounds 4g..4g+3) uses register g mod 4; from group 4 on it
// is computed from the four groups before it.
#define SCHEDULE(g) \
    m[(g) & 3] = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m[(g) & 3], m[((g) + 1) & 3]), m[((g) + 2) & 3]), m[((g) + 3) & 3])
#define GROUP(g)                                    \
    e = _mm_sha1nexte_epu32(previous, m[(g) & 3]); \
    previous = abcd;                                \
    abcd = _mm_sha1rnds4_epu32(abcd, e, (g) / 5)
#define GROUP_S(g) \
    SCHEDULE(g);   \
    GROUP(g)

}  // namespace

ZEL_SHA_TARGET void sha1BlocksSha(uint32_t state[5], const uint8_t* data, size_t blockCount, uint8_t* scheduleOut) {
    const __m128i byteSwap = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
    __m128i e0 = _mm_set_epi32(int(state[4]), 0, 0, 0);
    __m128i m[4];
    for (; blockCount; blockCount--, data += 64) {
        const __m128i abcdSaved = abcd, eSaved = e0;
        for (int k = 0; k < 4; k++)
            m[k] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * k)), byteSwap);
        __m128i e = _mm_add_epi32(e0, m[0]);
        __m128i previous = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e, 0);
        GROUP(1);
        GROUP(2);
        GROUP(3);
        GROUP_S(4);
        GROUP_S(5);
        GROUP_S(6);
        GROUP_S(7);
        GROUP_S(8);
        GROUP_S(9);
        GROUP_S(10);
        GROUP_S(11);
        GROUP_S(12);
        GROUP_S(13);
        GROUP_S(14);
        GROUP_S(15);
        GROUP_S(16);
        GROUP_S(17);
        GROUP_S(18);
        GROUP_S(19);
        e0 = _mm_sha1nexte_epu32(previous, eSaved);
        abcd = _mm_add_epi32(abcd, abcdSaved);
    }
    if (scheduleOut) {
        // Registers 0..3 hold W[64..67] .. W[76..79], first word in the top
        // lane: reverse the lanes and store little-endian.
        for (int k = 0; k < 4; k++)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(scheduleOut + 16 * k), _mm_shuffle_epi32(m[k], 0x1B));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = uint32_t(_mm_extract_epi32(e0, 3));
}

}  // namespace zel
#endif
