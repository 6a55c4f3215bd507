// Helpers of the crypt tests: hex text, and a reference SHA-1 and key
// derivation written the plain textbook way (80-word schedule, one byte at
// a time), independent of the optimised code under test.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace zel::test {

// Hex digits to bytes; spaces are ignored.
inline std::vector<uint8_t> fromHex(const char* hex) {
    std::vector<uint8_t> out;
    int high = -1;
    for (; *hex; hex++) {
        char c = *hex;
        int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        // Any non-hex character, not only a space, is skipped and keeps a pending high digit, so
        // "a b1c" gives 0xab, 0x1c; an odd last digit is never emitted, so "abc" gives only 0xab.
        if (v < 0) continue;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(uint8_t(high * 16 + v));
            high = -1;
        }
    }
    return out;
}

// Lowercase, high nibble first: 0x3f becomes "3f"; size 0 gives an empty string.
inline std::string toHex(const uint8_t* data, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; i++) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

// The hash as the format's derivation uses it, with the in-place switch.
struct ReferenceSha1 {
    // Standard SHA-1 starting words; bytes counts all input so far, and buffer holds the bytes %
    // 64 not yet hashed.
    uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    uint64_t bytes = 0;
    uint8_t buffer[64] = {};

    static uint32_t rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

    // Transforms block; when writeBack, the block then holds W[64..79] as
    // little-endian words.
    void transform(uint8_t* block, bool writeBack) {
        uint32_t w[80];
        for (int t = 0; t < 16; t++)
            w[t] = (uint32_t(block[4 * t]) << 24) | (uint32_t(block[4 * t + 1]) << 16) |
                   (uint32_t(block[4 * t + 2]) << 8) | block[4 * t + 3];
        for (int t = 16; t < 80; t++) w[t] = rol(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int t = 0; t < 80; t++) {
            uint32_t f, k;
            if (t < 20) f = (b & c) | (~b & d), k = 0x5A827999;
            else if (t < 40) f = b ^ c ^ d, k = 0x6ED9EBA1;
            else if (t < 60) f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDC;
            else f = b ^ c ^ d, k = 0xCA62C1D6;
            uint32_t temp = rol(a, 5) + f + e + k + w[t];
            e = d, d = c, c = rol(b, 30), b = a, a = temp;
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
        // Word t goes to block[4t] low byte first; update passes true only for blocks taken from
        // the caller, never for buffer.
        if (writeBack)
            for (int t = 0; t < 16; t++)
                for (int m = 0; m < 4; m++) block[4 * t + m] = uint8_t(w[64 + t] >> (8 * m));
    }

    void update(uint8_t* data, size_t length, bool copies) {
        if (length == 0) return;
        // j bytes already wait in buffer. Once j plus length reaches 64, the buffer is topped up
        // and hashed, and then whole blocks come straight from data. For j = 5 and length = 200,
        // 59 bytes complete the buffer, data is hashed at 59 and 123, and the last 13 bytes are
        // buffered.
        size_t j = bytes % 64;
        bytes += length;
        size_t i = 0;
        if (j + length > 63) {
            i = 64 - j;
            std::memcpy(buffer + j, data, i);
            transform(buffer, false);
            for (; i + 63 < length; i += 64) {
                // With copies, a private copy is hashed and data stays as it was; otherwise the
                // block in data is rewritten in place.
                if (copies) {
                    uint8_t copy[64];
                    std::memcpy(copy, data + i, 64);
                    transform(copy, false);
                } else {
                    transform(data + i, true);
                }
            }
            j = 0;
        }
        std::memcpy(buffer + j, data + i, length - i);
    }

    void finish(bool copies) {
        // Bits are counted before padding. For "abc" that is 24 bits, then 0x80 and 52 zeros reach
        // 56, and the big-endian count completes the block. Each padding call is at most 8 bytes,
        // so none takes the in-place path.
        uint64_t bits = bytes * 8;
        uint8_t b = 0x80;
        update(&b, 1, copies);
        b = 0;
        while (bytes % 64 != 56) update(&b, 1, copies);
        uint8_t count[8];
        for (int k = 0; k < 8; k++) count[k] = uint8_t(bits >> (56 - 8 * k));
        update(count, 8, copies);
    }
};

// The derivation written out straight from its description.
inline void referenceDerivation(const std::u16string& password, const uint8_t* salt, bool copies,
                                uint8_t key[16], uint8_t iv[16]) {
    // Units go in low byte first, then the 8 salt bytes when a salt is given.
    std::vector<uint8_t> raw;
    for (char16_t u : password) {
        raw.push_back(uint8_t(u));
        raw.push_back(uint8_t(u >> 8));
    }
    if (salt) raw.insert(raw.end(), salt, salt + 8);
    ReferenceSha1 sha;
    for (uint32_t i = 0; i < 0x40000; i++) {
        // With copies false, raw itself is passed, so a whole block taken from it is rewritten and
        // later rounds hash the changed bytes.
        sha.update(raw.data(), raw.size(), copies);
        uint8_t counter[3] = {uint8_t(i), uint8_t(i >> 8), uint8_t(i >> 16)};
        sha.update(counter, 3, copies);
        // From round 0, every 0x4000 rounds a finished copy of the state gives the low byte of its
        // last word as one IV byte; sha itself runs on untouched. 0x40000 / 0x4000 fills exactly
        // 16 bytes.
        if (i % 0x4000 == 0) {
            ReferenceSha1 copy = sha;
            copy.finish(copies);
            iv[i / 0x4000] = uint8_t(copy.h[4]);
        }
    }
    sha.finish(copies);
    // The key is the first four digest words, each written low byte first.
    for (int k = 0; k < 4; k++)
        for (int m = 0; m < 4; m++) key[4 * k + m] = uint8_t(sha.h[k] >> (8 * m));
}

}  // namespace zel::test
