/*
 * Decrypts AES-128 in CBC mode with the equivalent inverse cipher. aes128SetKey stores the key and
 * IV, builds decryption round keys with aes128DecryptionKeys (the forward expansion reversed, with
 * InvMixColumns on the inner keys) and resets the chain to the IV. aes128DecryptCbc then decrypts
 * whole blocks in place. It uses the AES-instruction routine when that is compiled in and the
 * processor reports it, and the table-driven one otherwise. The shared tables must exist before
 * use; the constructor and the key expansion build them.
 */
#include "crypt/aes128.h"

#include <cstring>

#include "crypt/aes128_x86.h"
#include "crypt/aes_tables.h"
#include "sys/cpu_features.h"
#include "sys/secure_wipe.h"
#include "sys/byte_order.h"

namespace zel {

namespace {

// Multiplies one column by the InvMixColumns matrix; all four inputs are read before any byte is
// overwritten, because every output uses all of them.
void invMixColumn(uint8_t* column) {
    uint8_t a0 = column[0], a1 = column[1], a2 = column[2], a3 = column[3];
    column[0] = gfMultiply(a0, 0x0E) ^ gfMultiply(a1, 0x0B) ^ gfMultiply(a2, 0x0D) ^ gfMultiply(a3, 0x09);
    column[1] = gfMultiply(a0, 0x09) ^ gfMultiply(a1, 0x0E) ^ gfMultiply(a2, 0x0B) ^ gfMultiply(a3, 0x0D);
    column[2] = gfMultiply(a0, 0x0D) ^ gfMultiply(a1, 0x09) ^ gfMultiply(a2, 0x0E) ^ gfMultiply(a3, 0x0B);
    column[3] = gfMultiply(a0, 0x0B) ^ gfMultiply(a1, 0x0D) ^ gfMultiply(a2, 0x09) ^ gfMultiply(a3, 0x0E);
}

}  // namespace

[[gnu::cold]] Aes128Decryptor::Aes128Decryptor() {
    initAesTables();
    std::memset(chainVector, 0, sizeof(chainVector));
    std::memset(roundKeys, 0, sizeof(roundKeys));
    std::memset(key, 0, sizeof(key));
    std::memset(iv, 0, sizeof(iv));
}

Aes128Decryptor::~Aes128Decryptor() {
    secureWipe(chainVector, sizeof(chainVector));
    secureWipe(roundKeys, sizeof(roundKeys));
    secureWipe(key, sizeof(key));
    secureWipe(iv, sizeof(iv));
}

void aes128ExpandKey(const uint8_t key[16], uint8_t roundKeys[AES128_ROUNDS + 1][16]) {
    initAesTables();
    // Round key r is words 4r..4r+3; each new word i is word i-4 XOR word i-1, transformed first
    // when i is a multiple of 4.
    uint8_t w[16 * (AES128_ROUNDS + 1)];  // 44 words of 4 bytes
    std::memcpy(w, key, 16);
    uint8_t rcon = 1;
    for (int i = 4; i < 4 * (AES128_ROUNDS + 1); i++) {
        uint8_t t[4];
        std::memcpy(t, w + 4 * (i - 1), 4);
        if (i % 4 == 0) {
            // SubWord(RotWord(t)) xor Rcon.
            uint8_t first = t[0];
            t[0] = uint8_t(aesTables.sbox[t[1]] ^ rcon);
            t[1] = aesTables.sbox[t[2]];
            t[2] = aesTables.sbox[t[3]];
            t[3] = aesTables.sbox[first];
            // Rcon doubles in GF(2^8) at each use: 01, 02, 04 ... 80, then 80·2 reduces to 1B and
            // then to 36, giving ten values for words 4, 8 ... 40.
            rcon = gfMultiply(rcon, 2);
        }
        for (int k = 0; k < 4; k++) w[4 * i + k] = uint8_t(w[4 * (i - 4) + k] ^ t[k]);
    }
    for (int r = 0; r <= AES128_ROUNDS; r++) std::memcpy(roundKeys[r], w + 16 * r, 16);
    secureWipe(w, sizeof(w));
}

void aes128DecryptionKeys(const uint8_t key[16], uint8_t roundKeys[AES128_ROUNDS + 1][16]) {
    uint8_t forward[AES128_ROUNDS + 1][16];
    aes128ExpandKey(key, forward);
    for (int r = 0; r <= AES128_ROUNDS; r++) {
        // Decryption round r uses encryption key 10 - r. Because InvMixColumns is linear, applying
        // it to the inner keys lets each round mix the state before adding its key, as the
        // combined tables require. Keys 0 and 10 border no mixing step and stay unchanged.
        std::memcpy(roundKeys[r], forward[AES128_ROUNDS - r], 16);
        if (r != 0 && r != AES128_ROUNDS)
            for (int c = 0; c < 4; c++) invMixColumn(roundKeys[r] + 4 * c);
    }
    secureWipe(forward, sizeof(forward));
}

[[gnu::cold]] void aes128SetKey(Aes128Decryptor* decryptor, const uint8_t key[16], const uint8_t iv[16]) {
    std::memcpy(decryptor->key, key, 16);
    std::memcpy(decryptor->iv, iv, 16);
    aes128DecryptionKeys(key, decryptor->roundKeys);
    // Resetting the chain to the IV starts a new CBC stream even on a decryptor used before.
    std::memcpy(decryptor->chainVector, iv, 16);
}

void aes128DecryptCbcPortable(const uint8_t roundKeys[AES128_ROUNDS + 1][16], uint8_t chain[16], uint8_t* data,
                              size_t blockCount) {
    const uint32_t(*td)[256] = aesTables.decrypt;
    const uint8_t* inv = aesTables.inverseSbox;
    uint32_t rk[AES128_ROUNDS + 1][4];
    // Round keys are turned into words once per call, so each block costs only table lookups and
    // XORs.
    for (int r = 0; r <= AES128_ROUNDS; r++)
        for (int c = 0; c < 4; c++) rk[r][c] = get32(roundKeys[r] + 4 * c);
    uint32_t v0 = get32(chain), v1 = get32(chain + 4), v2 = get32(chain + 8),
             v3 = get32(chain + 12);
    // c0..c3 are saved before the block is overwritten in place, because they are the chain value
    // for the next block.
    for (; blockCount; blockCount--, data += 16) {
        uint32_t c0 = get32(data), c1 = get32(data + 4), c2 = get32(data + 8),
                 c3 = get32(data + 12);
        // Round 0 adds the last encryption key; rounds 1 to 9 each do InvShiftRows, InvSubBytes
        // and InvMixColumns through the four tables, then add the adjusted key.
        uint32_t s0 = c0 ^ rk[0][0], s1 = c1 ^ rk[0][1], s2 = c2 ^ rk[0][2], s3 = c3 ^ rk[0][3];
        for (int r = 1; r < AES128_ROUNDS; r++) {
            // InvShiftRows moves row i of column j - i into column j.
            uint32_t t0 = td[0][s0 & 255] ^ td[1][(s3 >> 8) & 255] ^ td[2][(s2 >> 16) & 255] ^ td[3][s1 >> 24];
            uint32_t t1 = td[0][s1 & 255] ^ td[1][(s0 >> 8) & 255] ^ td[2][(s3 >> 16) & 255] ^ td[3][s2 >> 24];
            uint32_t t2 = td[0][s2 & 255] ^ td[1][(s1 >> 8) & 255] ^ td[2][(s0 >> 16) & 255] ^ td[3][s3 >> 24];
            uint32_t t3 = td[0][s3 & 255] ^ td[1][(s2 >> 8) & 255] ^ td[2][(s1 >> 16) & 255] ^ td[3][s0 >> 24];
            s0 = t0 ^ rk[r][0];
            s1 = t1 ^ rk[r][1];
            s2 = t2 ^ rk[r][2];
            s3 = t3 ^ rk[r][3];
        }
        // The last round has no InvMixColumns, so it uses the inverse S-box directly, with the
        // same byte selection as the rounds above.
        const uint32_t* last = rk[AES128_ROUNDS];
        uint32_t p0 = (uint32_t(inv[s0 & 255]) | (uint32_t(inv[(s3 >> 8) & 255]) << 8) |
                       (uint32_t(inv[(s2 >> 16) & 255]) << 16) | (uint32_t(inv[s1 >> 24]) << 24)) ^ last[0];
        uint32_t p1 = (uint32_t(inv[s1 & 255]) | (uint32_t(inv[(s0 >> 8) & 255]) << 8) |
                       (uint32_t(inv[(s3 >> 16) & 255]) << 16) | (uint32_t(inv[s2 >> 24]) << 24)) ^ last[1];
        uint32_t p2 = (uint32_t(inv[s2 & 255]) | (uint32_t(inv[(s1 >> 8) & 255]) << 8) |
                       (uint32_t(inv[(s0 >> 16) & 255]) << 16) | (uint32_t(inv[s3 >> 24]) << 24)) ^ last[2];
        uint32_t p3 = (uint32_t(inv[s3 & 255]) | (uint32_t(inv[(s2 >> 8) & 255]) << 8) |
                       (uint32_t(inv[(s1 >> 16) & 255]) << 16) | (uint32_t(inv[s0 >> 24]) << 24)) ^ last[3];
        // Plaintext is the block's decryption XOR the previous ciphertext, or the incoming chain
        // for the first block.
        put32(data, p0 ^ v0);
        put32(data + 4, p1 ^ v1);
        put32(data + 8, p2 ^ v2);
        put32(data + 12, p3 ^ v3);
        v0 = c0;
        v1 = c1;
        v2 = c2;
        v3 = c3;
    }
    put32(chain, v0);
    put32(chain + 4, v1);
    put32(chain + 8, v2);
    put32(chain + 12, v3);
    secureWipe(rk, sizeof(rk));
}

void aes128DecryptCbc(const uint8_t roundKeys[AES128_ROUNDS + 1][16], uint8_t chain[16], uint8_t* data,
                      size_t blockCount) {
    // Zero blocks leave chain untouched and skip the processor check.
    if (!blockCount) return;
#if defined(ZEL_AES_X86)
    if (cpuHasAesInstructions()) {
        aes128DecryptCbcAesni(roundKeys, chain, data, blockCount);
        return;
    }
#endif
    aes128DecryptCbcPortable(roundKeys, chain, data, blockCount);
}

}  // namespace zel
