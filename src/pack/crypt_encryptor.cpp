/*
 * AES-128 in CBC mode for the writer. Lookup tables, built once on first use, fold SubBytes and
 * MixColumns into one lookup per byte. prepareEncryption derives the key and IV from the password
 * and salt and loads them into an Aes128Encryptor. encryptInPlace then encrypts whole 16-byte
 * blocks and saves the last ciphertext block as the new chain vector, so consecutive calls
 * continue one CBC stream. makeSalt supplies the random salt.
 */
#include "pack/crypt_encryptor.h"

#include <cstring>

#include "crypt/aes_tables.h"
#include "crypt/decryption.h"
#include "crypt/key_cache.h"
#include "sys/secure_wipe.h"
#include "sys/byte_order.h"
#include "sys/random.h"

namespace zel {

namespace {

// encrypt[i][x]: the column contribution of byte x in row i after SubBytes
// and MixColumns; column words are little-endian (row r at bits 8r).
uint32_t encrypt[4][256];
// The tables are built once and then reused by every encryptor.
bool encryptTablesBuilt = false;

void initEncryptTables() {
    if (encryptTablesBuilt) return;
    initAesTables();
    for (int v = 0; v < 256; v++) {
        uint8_t s = aesTables.sbox[v];
        // Column (02, 01, 01, 03) * s: MixColumns' first column.
        uint32_t word = uint32_t(gfMultiply(s, 2)) | (uint32_t(s) << 8) | (uint32_t(s) << 16) |
                        (uint32_t(gfMultiply(s, 3)) << 24);
        // Each row's table is the previous one rotated left by 8 bits, moving the contribution
        // down one row: (2s, s, s, 3s) becomes (3s, 2s, s, s).
        for (int i = 0; i < 4; i++) {
            encrypt[i][v] = word;
            word = (word << 8) | (word >> 24);
        }
    }
    encryptTablesBuilt = true;
}

}  // namespace

Aes128Encryptor::Aes128Encryptor() {
    initEncryptTables();
    std::memset(chainVector, 0, sizeof(chainVector));
    std::memset(roundKeys, 0, sizeof(roundKeys));
}

// The round keys and chain vector are wiped so that key material does not outlive the encryptor.
Aes128Encryptor::~Aes128Encryptor() {
    secureWipe(chainVector, sizeof(chainVector));
    secureWipe(roundKeys, sizeof(roundKeys));
}

void aes128SetEncryptKey(Aes128Encryptor* encryptor, const uint8_t key[16], const uint8_t iv[16]) {
    aes128ExpandKey(key, encryptor->roundKeys);
    std::memcpy(encryptor->chainVector, iv, 16);
}

bool prepareEncryption(Aes128Encryptor* encryptor, const char* password, const uint8_t* salt,
                       bool hashCopiesInput) {
    // A null or empty password returns false and leaves the encryptor unchanged.
    if (!password || password[0] == 0) return false;
    uint8_t key[16], iv[16];
    getPasswordKey(password, salt, hashCopiesInput, key, iv);
    aes128SetEncryptKey(encryptor, key, iv);
    // The derived key and IV exist only on the stack and are wiped as soon as they are loaded.
    secureWipe(key, sizeof(key));
    secureWipe(iv, sizeof(iv));
    return true;
}

bool prepareEncryption(Aes128Encryptor* encryptor, int version, const char* password, const uint8_t* salt) {
    // Versions below CRYPT_VERSION_MIN are refused; any other version picks its hash variant
    // through hashCopiesInputFor.
    if (version < CRYPT_VERSION_MIN) return false;
    return prepareEncryption(encryptor, password, salt, hashCopiesInputFor(version));
}

size_t encryptInPlace(Aes128Encryptor* encryptor, void* buffer, ptrdiff_t length) {
    // Only whole blocks are encrypted: 40 bytes give 2 blocks, 32 is returned, and the last 8
    // bytes are left as they were.
    if (!buffer || length <= 0) return 0;
    const size_t blocks = size_t(length) / AES_BLOCK_SIZE;
    const uint8_t* sbox = aesTables.sbox;
    // The round keys are copied to a local array for the loop and wiped at the end.
    uint32_t rk[AES128_ROUNDS + 1][4];
    for (int r = 0; r <= AES128_ROUNDS; r++)
        for (int c = 0; c < 4; c++) rk[r][c] = get32(encryptor->roundKeys[r] + 4 * c);
    uint8_t* data = static_cast<uint8_t*>(buffer);
    uint32_t v0 = get32(encryptor->chainVector), v1 = get32(encryptor->chainVector + 4),
             v2 = get32(encryptor->chainVector + 8), v3 = get32(encryptor->chainVector + 12);
    for (size_t b = 0; b < blocks; b++, data += 16) {
        // CBC: the plaintext is XORed with the previous ciphertext (the IV for the first block)
        // and with round key 0.
        uint32_t s0 = get32(data) ^ v0 ^ rk[0][0], s1 = get32(data + 4) ^ v1 ^ rk[0][1],
                 s2 = get32(data + 8) ^ v2 ^ rk[0][2], s3 = get32(data + 12) ^ v3 ^ rk[0][3];
        for (int r = 1; r < AES128_ROUNDS; r++) {
            // ShiftRows moves row i of column j + i into column j.
            uint32_t t0 = encrypt[0][s0 & 255] ^ encrypt[1][(s1 >> 8) & 255] ^ encrypt[2][(s2 >> 16) & 255] ^
                          encrypt[3][s3 >> 24];
            uint32_t t1 = encrypt[0][s1 & 255] ^ encrypt[1][(s2 >> 8) & 255] ^ encrypt[2][(s3 >> 16) & 255] ^
                          encrypt[3][s0 >> 24];
            uint32_t t2 = encrypt[0][s2 & 255] ^ encrypt[1][(s3 >> 8) & 255] ^ encrypt[2][(s0 >> 16) & 255] ^
                          encrypt[3][s1 >> 24];
            uint32_t t3 = encrypt[0][s3 & 255] ^ encrypt[1][(s0 >> 8) & 255] ^ encrypt[2][(s1 >> 16) & 255] ^
                          encrypt[3][s2 >> 24];
            s0 = t0 ^ rk[r][0];
            s1 = t1 ^ rk[r][1];
            s2 = t2 ^ rk[r][2];
            s3 = t3 ^ rk[r][3];
        }
        // The final round does SubBytes and ShiftRows without MixColumns, so plain sbox bytes are
        // placed by row.
        const uint32_t* last = rk[AES128_ROUNDS];
        v0 = (uint32_t(sbox[s0 & 255]) | (uint32_t(sbox[(s1 >> 8) & 255]) << 8) |
              (uint32_t(sbox[(s2 >> 16) & 255]) << 16) | (uint32_t(sbox[s3 >> 24]) << 24)) ^ last[0];
        v1 = (uint32_t(sbox[s1 & 255]) | (uint32_t(sbox[(s2 >> 8) & 255]) << 8) |
              (uint32_t(sbox[(s3 >> 16) & 255]) << 16) | (uint32_t(sbox[s0 >> 24]) << 24)) ^ last[1];
        v2 = (uint32_t(sbox[s2 & 255]) | (uint32_t(sbox[(s3 >> 8) & 255]) << 8) |
              (uint32_t(sbox[(s0 >> 16) & 255]) << 16) | (uint32_t(sbox[s1 >> 24]) << 24)) ^ last[2];
        v3 = (uint32_t(sbox[s3 & 255]) | (uint32_t(sbox[(s0 >> 8) & 255]) << 8) |
              (uint32_t(sbox[(s1 >> 16) & 255]) << 16) | (uint32_t(sbox[s2 >> 24]) << 24)) ^ last[3];
        // This ciphertext becomes the chain value for the next block.
        put32(data, v0);
        put32(data + 4, v1);
        put32(data + 8, v2);
        put32(data + 12, v3);
    }
    // Saving the chain lets a later call continue the same stream.
    put32(encryptor->chainVector, v0);
    put32(encryptor->chainVector + 4, v1);
    put32(encryptor->chainVector + 8, v2);
    put32(encryptor->chainVector + 12, v3);
    secureWipe(rk, sizeof(rk));
    return blocks * AES_BLOCK_SIZE;
}

// Returns whatever systemRandomBytes reports, so callers fail when no random bytes are available.
bool makeSalt(uint8_t salt[SALT_SIZE]) { return systemRandomBytes(salt, SALT_SIZE); }

}  // namespace zel
