// The packer's side of the format's encryption: AES-128 in CBC mode under
// the same password key derivation the extractor uses, and fresh salts.
//
// Encrypted file data: pick a salt (makeSalt), prepareEncryption with the
// entry's unpackVersion (36: standard SHA-1; 29: the in-place variant),
// then encryptInPlace the packed data in order, padded to a multiple of 16
// bytes (encryptedSize); the stored packed size is the padded size.
// Encrypted headers: the same per header with cryptVersion and the salt
// written in front of the header.
// Every new salt costs one key derivation (tens of milliseconds) here and
// again in the extractor, whose cache holds four: one salt for all the
// headers of an archive, and one for its file data, keep both sides to one
// derivation each. Keys go through the same key cache as the extractor's;
// call wipeKeyCache() (crypt/key_cache.h) before the program ends.
#pragma once
#include <cstddef>
#include <cstdint>

#include "crypt/aes128.h"
#include "crypt/key_derivation.h"

namespace zel {

struct Aes128Encryptor {
    uint8_t chainVector[16];  // the IV after set-up, then the last ciphertext block
    uint8_t roundKeys[AES128_ROUNDS + 1][16];

    Aes128Encryptor();
    ~Aes128Encryptor();  // wipes the key material
    Aes128Encryptor(const Aes128Encryptor&) = delete;
    Aes128Encryptor& operator=(const Aes128Encryptor&) = delete;
};

// Derives (or takes from the key cache) key and iv and sets the encryptor
// up. salt is 8 bytes or null. False for an empty password.
bool prepareEncryption(Aes128Encryptor* encryptor, const char* password, const uint8_t* salt,
                       bool hashCopiesInput);
// The same for the version that will govern the data: hashCopiesInput =
// version >= 36. False for an empty password or a version below 29.
bool prepareEncryption(Aes128Encryptor* encryptor, int version, const char* password, const uint8_t* salt);

// Sets the encryptor up from a key and iv directly.
void aes128SetEncryptKey(Aes128Encryptor* encryptor, const uint8_t key[16], const uint8_t iv[16]);

// Encrypts floor(length / 16) blocks in place in CBC mode; the bytes after
// them stay. Returns the bytes encrypted; 0 for a null buffer or a length of
// 0 or less.
size_t encryptInPlace(Aes128Encryptor* encryptor, void* buffer, ptrdiff_t length);

// The size data of the given size takes once padded to whole blocks.
inline uint64_t encryptedSize(uint64_t size) { return (size + 15) & ~uint64_t(15); }

// A fresh salt from the system's random source; false when it fails.
bool makeSalt(uint8_t salt[SALT_SIZE]);

}  // namespace zel
