// CRC-32, table-driven.
//
// The result always equals the byte-wise rule
//     crc = crcTable[(crc ^ b) & 0xFF] ^ (crc >> 8).
// Bytes are taken singly until the address is a multiple of 8; whole
// 16-byte pieces then go through sixteen derived tables at once (each table
// k advances a byte's contribution by k further zero bytes), and the rest is
// taken singly again. On x86 with carry-less multiply the long middle part
// folds 64 bytes per step instead; both give the byte-wise result.
#include "unpack/crc32.h"

#include <cstring>

#include "sys/byte_order.h"
#include "sys/cpu_features.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define ZEL_CRC_CLMUL 1
#include <immintrin.h>
#endif

namespace zel {

uint32_t crcTable[256];

namespace {

constexpr uint32_t CRC_POLY = 0xEDB88320u;
constexpr int SLICES = 16;

// sliceTable[k][i]: CRC register after byte i followed by k zero bytes.
uint32_t sliceTable[SLICES][256];

inline uint32_t crcBytes(uint32_t crc, const uint8_t* p, size_t n) {
    while (n--) crc = crcTable[(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return crc;
}

uint32_t crcSliced(uint32_t crc, const uint8_t* p, size_t n) {
    const uint32_t(*t)[256] = sliceTable;
    while (n >= 16) {
        uint32_t w0 = get32(p) ^ crc;
        uint32_t w1 = get32(p + 4);
        uint32_t w2 = get32(p + 8);
        uint32_t w3 = get32(p + 12);
        crc = t[15][w0 & 0xFF] ^ t[14][(w0 >> 8) & 0xFF] ^ t[13][(w0 >> 16) & 0xFF] ^ t[12][w0 >> 24] ^
              t[11][w1 & 0xFF] ^ t[10][(w1 >> 8) & 0xFF] ^ t[9][(w1 >> 16) & 0xFF] ^ t[8][w1 >> 24] ^
              t[7][w2 & 0xFF] ^ t[6][(w2 >> 8) & 0xFF] ^ t[5][(w2 >> 16) & 0xFF] ^ t[4][w2 >> 24] ^
              t[3][w3 & 0xFF] ^ t[2][(w3 >> 8) & 0xFF] ^ t[1][(w3 >> 16) & 0xFF] ^ t[0][w3 >> 24];
        p += 16;
        n -= 16;
    }
    return crcBytes(crc, p, n);
}

#ifdef ZEL_CRC_CLMUL

// Folding constants, bit-reflected: x^k mod P for the fold distances, then
// x^64 mod P, the Barrett quotient floor(x^64 / P) and P itself. In the
// reflected form the low half of a 128-bit lane holds the higher powers, so
// it is multiplied by the larger distance.
constexpr int64_t K_FOLD512_LO = 0x154442bd4;  // x^(512+32) mod P
constexpr int64_t K_FOLD512_HI = 0x1c6e41596;  // x^(512-32) mod P
constexpr int64_t K_FOLD128_LO = 0x1751997d0;  // x^(128+32) mod P
constexpr int64_t K_FOLD128_HI = 0x0ccaa009e;  // x^(128-32) mod P
constexpr int64_t K_64 = 0x163cd6124;          // x^64 mod P
constexpr int64_t P_MU = 0x1f7011641;          // floor(x^64 / P)
constexpr int64_t P_POLY = 0x1db710641;        // P

__attribute__((target("pclmul,sse4.1"))) inline __m128i fold(__m128i acc, __m128i k, __m128i data) {
    __m128i lo = _mm_clmulepi64_si128(acc, k, 0x00);
    __m128i hi = _mm_clmulepi64_si128(acc, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(lo, hi), data);
}

// n is a multiple of 16 and at least 64.
__attribute__((target("pclmul,sse4.1"))) uint32_t crcFolded(uint32_t crc, const uint8_t* p, size_t n) {
    const __m128i* q = reinterpret_cast<const __m128i*>(p);
    __m128i x0 = _mm_loadu_si128(q + 0);
    __m128i x1 = _mm_loadu_si128(q + 1);
    __m128i x2 = _mm_loadu_si128(q + 2);
    __m128i x3 = _mm_loadu_si128(q + 3);
    x0 = _mm_xor_si128(x0, _mm_cvtsi32_si128(int(crc)));
    q += 4;
    n -= 64;

    const __m128i k512 = _mm_set_epi64x(K_FOLD512_HI, K_FOLD512_LO);
    while (n >= 64) {
        x0 = fold(x0, k512, _mm_loadu_si128(q + 0));
        x1 = fold(x1, k512, _mm_loadu_si128(q + 1));
        x2 = fold(x2, k512, _mm_loadu_si128(q + 2));
        x3 = fold(x3, k512, _mm_loadu_si128(q + 3));
        q += 4;
        n -= 64;
    }

    const __m128i k128 = _mm_set_epi64x(K_FOLD128_HI, K_FOLD128_LO);
    x0 = fold(x0, k128, x1);
    x0 = fold(x0, k128, x2);
    x0 = fold(x0, k128, x3);
    while (n >= 16) {
        x0 = fold(x0, k128, _mm_loadu_si128(q));
        q++;
        n -= 16;
    }

    // 128 bits down to 64, then Barrett reduction to 32.
    const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
    __m128i t = _mm_clmulepi64_si128(x0, k128, 0x10);
    x0 = _mm_xor_si128(_mm_srli_si128(x0, 8), t);
    t = _mm_srli_si128(x0, 4);
    x0 = _mm_and_si128(x0, mask32);
    x0 = _mm_clmulepi64_si128(x0, _mm_set_epi64x(0, K_64), 0x00);
    x0 = _mm_xor_si128(x0, t);

    const __m128i barrett = _mm_set_epi64x(P_MU, P_POLY);
    t = _mm_and_si128(x0, mask32);
    t = _mm_clmulepi64_si128(t, barrett, 0x10);
    t = _mm_and_si128(t, mask32);
    t = _mm_clmulepi64_si128(t, barrett, 0x00);
    x0 = _mm_xor_si128(x0, t);
    return uint32_t(_mm_extract_epi32(x0, 1));
}

#endif  // ZEL_CRC_CLMUL

}  // namespace

[[gnu::cold]] void buildCrcTable() {
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ CRC_POLY : c >> 1;
        sliceTable[0][i] = c;
    }
    for (int k = 1; k < SLICES; k++)
        for (int i = 0; i < 256; i++) {
            uint32_t c = sliceTable[k - 1][i];
            sliceTable[k][i] = sliceTable[0][c & 0xFF] ^ (c >> 8);
        }
    // Entry 1 last: it marks the whole set as built.
    std::memcpy(crcTable, sliceTable[0], sizeof crcTable);
}

uint32_t crc32Update(uint32_t crc, const void* data, size_t length) {
    if (crcTable[1] == 0) buildCrcTable();
    const uint8_t* p = static_cast<const uint8_t*>(data);

    size_t head = size_t(-reinterpret_cast<uintptr_t>(p)) & 7;
    if (head > length) head = length;
    crc = crcBytes(crc, p, head);
    p += head;
    length -= head;

#ifdef ZEL_CRC_CLMUL
    if (length >= 256 && cpuHasClmulInstructions()) {
        size_t whole = length & ~size_t(15);
        crc = crcFolded(crc, p, whole);
        p += whole;
        length -= whole;
    }
#endif
    return crcSliced(crc, p, length);
}

}  // namespace zel
