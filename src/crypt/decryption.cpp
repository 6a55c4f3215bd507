/*
 * Derives a password key and iv, loads them into an AES-128 CBC decryptor, wipes the stack copies,
 * and then decrypts buffers in place in whole 16-byte blocks.
 */
#include "crypt/decryption.h"

#include "crypt/key_cache.h"
#include "sys/secure_wipe.h"

namespace zel {

bool prepareDecryption(Aes128Decryptor* decryptor, const char* password, const uint8_t* salt, bool hashCopiesInput,
                       bool skipSetUp) {
    // A null or empty password, or skipSetUp, leaves the decryptor as it was and reports false.
    if (!password || password[0] == 0 || skipSetUp) return false;
    uint8_t key[16], iv[16];
    getPasswordKey(password, salt, hashCopiesInput, key, iv);
    aes128SetKey(decryptor, key, iv);
    secureWipe(key, sizeof(key));
    secureWipe(iv, sizeof(iv));
    return true;
}

bool prepareDecryption(Aes128Decryptor* decryptor, int version, const char* password, const uint8_t* salt) {
    return prepareDecryption(decryptor, password, salt, hashCopiesInputFor(version), version < CRYPT_VERSION_MIN);
}

size_t decryptInPlace(Aes128Decryptor* decryptor, void* buffer, ptrdiff_t length) {
    if (!buffer || length <= 0) return 0;
    // A length of 40 gives 2 blocks and a return of 32; the last 8 bytes stay encrypted.
    size_t blocks = size_t(length) / AES_BLOCK_SIZE;
    aes128DecryptCbc(decryptor->roundKeys, decryptor->chainVector, static_cast<uint8_t*>(buffer), blocks);
    return blocks * AES_BLOCK_SIZE;
}

}  // namespace zel
