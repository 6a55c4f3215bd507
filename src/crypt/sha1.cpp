// SHA-1 (FIPS 180): the message schedule is kept in 16 words, W[t] living in
// word t mod 16, exactly as the in-place variant needs.
#include "crypt/sha1.h"

#include <cstring>

#include "sys/cpu_features.h"
#include "crypt/sha1_x86.h"
#include "sys/byte_order.h"

namespace zel {

namespace {

// Only called with n of 1, 5 or 30, so the 32 - n shift stays below 32.
inline uint32_t rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// SHA-1 reads its message words big-endian: bytes 01 02 03 04 give 0x01020304.
inline uint32_t loadBig32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// w holds W[0]..W[15] on entry and W[64]..W[79] on return.
#if defined(__OPTIMIZE_SIZE__)
// Built for size (the Windows module): one round in a loop.
void transform(uint32_t state[5], uint32_t w[16]) {
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int t = 0; t < 80; t++) {
        // W[t] = rol(W[t-3] ^ W[t-8] ^ W[t-14] ^ W[t-16], 1). Modulo 16, t-3, t-8 and t-14 are
        // (t+13), (t+8) and (t+2). W[t-16] shares slot t & 15 and is overwritten, so after t = 79
        // the slots hold W[64..79].
        uint32_t wt = w[t & 15];
        if (t >= 16) {
            wt = rol(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ wt, 1);
            w[t & 15] = wt;
        }
        uint32_t f, k;
        if (t < 20) {
            // This is Ch, (b & c) | (~b & d), written with one operation fewer.
            f = (b & (c ^ d)) ^ d;
            k = 0x5A827999;
        } else if (t < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (t < 60) {
            f = (b & c) | (d & (b | c));
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        // The new a; the other four words shift down one place, and b is rotated by 30 as it
        // becomes c.
        uint32_t next = rol(a, 5) + f + k + wt + e;
        e = d;
        d = c;
        c = rol(b, 30);
        b = a;
        a = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}
#else
// Round t: b and e are updated; the caller rotates the five names.
template <int t>
inline void round(uint32_t a, uint32_t& b, uint32_t c, uint32_t d, uint32_t& e, uint32_t* w) {
    uint32_t wt;
    // t is a template constant, so every branch below is resolved when the code is compiled.
    if (t < 16) {
        wt = w[t];
    } else {
        wt = rol(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ w[t & 15], 1);
        w[t & 15] = wt;
    }
    uint32_t f, k;
    if (t < 20) {
        f = (b & (c ^ d)) ^ d;  // Ch
        k = 0x5A827999;
    } else if (t < 40) {
        f = b ^ c ^ d;  // Parity
        k = 0x6ED9EBA1;
    } else if (t < 60) {
        f = (b & c) | (d & (b | c));  // Maj
        k = 0x8F1BBCDC;
    } else {
        f = b ^ c ^ d;
        k = 0xCA62C1D6;
    }
    // e becomes the new a; b, rotated, becomes the new c. The caller renames the words for the
    // next round.
    e += rol(a, 5) + f + k + wt;
    b = rol(b, 30);
}

template <int t>
inline void fiveRounds(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, uint32_t& e, uint32_t* w) {
    // Each round leaves its new a in the e argument, so the next call passes the names shifted one
    // place. After five rounds they line up as a..e again.
    round<t>(a, b, c, d, e, w);
    round<t + 1>(e, a, b, c, d, w);
    round<t + 2>(d, e, a, b, c, w);
    round<t + 3>(c, d, e, a, b, w);
    round<t + 4>(b, c, d, e, a, w);
}

void transform(uint32_t state[5], uint32_t w[16]) {
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    // 16 groups of five give the 80 rounds.
    fiveRounds<0>(a, b, c, d, e, w);
    fiveRounds<5>(a, b, c, d, e, w);
    fiveRounds<10>(a, b, c, d, e, w);
    fiveRounds<15>(a, b, c, d, e, w);
    fiveRounds<20>(a, b, c, d, e, w);
    fiveRounds<25>(a, b, c, d, e, w);
    fiveRounds<30>(a, b, c, d, e, w);
    fiveRounds<35>(a, b, c, d, e, w);
    fiveRounds<40>(a, b, c, d, e, w);
    fiveRounds<45>(a, b, c, d, e, w);
    fiveRounds<50>(a, b, c, d, e, w);
    fiveRounds<55>(a, b, c, d, e, w);
    fiveRounds<60>(a, b, c, d, e, w);
    fiveRounds<65>(a, b, c, d, e, w);
    fiveRounds<70>(a, b, c, d, e, w);
    fiveRounds<75>(a, b, c, d, e, w);
    // Feed-forward: the block's result is added to the chaining words.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}
#endif

void loadBlock(uint32_t w[16], const uint8_t* block) {
    for (int t = 0; t < 16; t++) w[t] = loadBig32(block + 4 * t);
}

}  // namespace

void sha1Blocks(uint32_t state[5], const uint8_t* data, size_t blockCount) {
#if defined(ZEL_SHA1_X86)
    // The instruction path runs only when there is at least one block and the CPU reports the SHA
    // instructions; otherwise the portable loop below runs.
    if (blockCount && cpuHasShaInstructions()) {
        sha1BlocksSha(state, data, blockCount, nullptr);
        return;
    }
#endif
    uint32_t w[16];
    for (; blockCount; blockCount--, data += 64) {
        loadBlock(w, data);
        transform(state, w);
    }
}

void sha1BlockInPlace(uint32_t state[5], uint8_t* block) {
#if defined(ZEL_SHA1_X86)
    if (cpuHasShaInstructions()) {
        sha1BlocksSha(state, block, 1, block);
        return;
    }
#endif
    uint32_t w[16];
    loadBlock(w, block);
    transform(state, w);
    // w now holds W[64..79]; writing it back over the block leaves the changed bytes that the next
    // update of the same data hashes.
    for (int t = 0; t < 16; t++) put32(block + 4 * t, w[t]);
}

void Sha1Context::init() {
    state[0] = 0x67452301;
    state[1] = 0xEFCDAB89;
    state[2] = 0x98BADCFE;
    state[3] = 0x10325476;
    state[4] = 0xC3D2E1F0;
    bitCount = 0;
    std::memset(buffer, 0, sizeof(buffer));
}

void Sha1Context::update(uint8_t* data, size_t length, bool hashCopiesInput) {
    if (length == 0) return;
    // The bytes already buffered: bitCount / 8 mod 64. After 70 bytes, j = 6.
    size_t j = size_t(bitCount >> 3) & 63;
    bitCount += uint64_t(length) << 3;
    size_t i = 0;
    // Taken when the buffer can be filled. With j = 60 and length = 10, i = 4 fills it; the other
    // 6 bytes go to the buffer start.
    if (j + length > 63) {
        i = 64 - j;
        std::memcpy(buffer + j, data, i);
        sha1Blocks(state, buffer, 1);
        if (hashCopiesInput) {
            size_t whole = (length - i) / 64;
            sha1Blocks(state, data + i, whole);
            i += whole * 64;
        } else {
            // Each whole block is hashed straight from the caller's data and overwritten in place.
            for (; i + 63 < length; i += 64) sha1BlockInPlace(state, data + i);
        }
        j = 0;
    }
    // The tail shorter than a block waits in the buffer; when the branch above ran, it goes to the
    // buffer start.
    std::memcpy(buffer + j, data + i, length - i);
}

void Sha1Context::update(const void* data, size_t length) {
    // With hashCopiesInput true nothing is written through the pointer.
    update(static_cast<uint8_t*>(const_cast<void*>(data)), length, true);
}

void Sha1Context::finish(uint32_t digest[5], bool hashCopiesInput) {
    uint8_t count[8];
    // The length is captured before padding, because each update call below raises bitCount.
    for (int k = 0; k < 8; k++) count[k] = uint8_t(bitCount >> (56 - 8 * k));
    uint8_t pad = 0x80;
    update(&pad, 1, hashCopiesInput);
    pad = 0;
    while ((bitCount & 511) != 448) update(&pad, 1, hashCopiesInput);
    update(count, 8, hashCopiesInput);
    for (int k = 0; k < 5; k++) digest[k] = state[k];
}

void sha1DigestBytes(const uint32_t digest[5], uint8_t out[20]) {
    for (int k = 0; k < 5; k++) {
        // The digest bytes are big-endian words.
        out[4 * k] = uint8_t(digest[k] >> 24);
        out[4 * k + 1] = uint8_t(digest[k] >> 16);
        out[4 * k + 2] = uint8_t(digest[k] >> 8);
        out[4 * k + 3] = uint8_t(digest[k]);
    }
}

}  // namespace zel
