// AES-128 (FIPS 197): key schedules and CBC decryption with the equivalent
// inverse cipher.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zel {

constexpr int AES_BLOCK_SIZE = 16;
constexpr int AES128_ROUNDS = 10;

struct Aes128Decryptor {
    uint8_t chainVector[16];  // the IV after set-up, then the last ciphertext block
    uint8_t roundKeys[AES128_ROUNDS + 1][16];  // equivalent inverse cipher order
    uint8_t key[16];  // from the last set-up
    uint8_t iv[16];

    // Zeroed; the first decryptor made builds the process-wide tables.
    Aes128Decryptor();
    // Wipes the key material.
    ~Aes128Decryptor();
    Aes128Decryptor(const Aes128Decryptor&) = delete;
    Aes128Decryptor& operator=(const Aes128Decryptor&) = delete;
};

// The cipher's key expansion: round key r is used in round r of encryption.
void aes128ExpandKey(const uint8_t key[16], uint8_t roundKeys[AES128_ROUNDS + 1][16]);

// Round keys for the equivalent inverse cipher: the expansion in reverse
// order, with InvMixColumns applied to rounds 1..9.
void aes128DecryptionKeys(const uint8_t key[16], uint8_t roundKeys[AES128_ROUNDS + 1][16]);

// Sets key, iv, the round keys and chainVector.
void aes128SetKey(Aes128Decryptor* decryptor, const uint8_t key[16], const uint8_t iv[16]);

// CBC decryption of blockCount whole blocks in place; chain is read and
// left holding the last ciphertext block. Chooses the AES instructions when
// the processor has them.
void aes128DecryptCbc(const uint8_t roundKeys[AES128_ROUNDS + 1][16], uint8_t chain[16], uint8_t* data,
                      size_t blockCount);

// The table-driven version, always available.
void aes128DecryptCbcPortable(const uint8_t roundKeys[AES128_ROUNDS + 1][16], uint8_t chain[16], uint8_t* data,
                              size_t blockCount);

}  // namespace zel
