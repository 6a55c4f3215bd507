// Decryption of encrypted headers and encrypted file data: AES-128 in CBC
// mode under a key derived from the password and an optional salt.
//
// How the callers use it:
// - Archive reader, encrypted headers: one Aes128Decryptor for the reader.
//   For every block header: read the 8-byte salt, then
//   prepareDecryption(&headerDecryptor, password, salt,
//                     hashCopiesInputFor(cryptVersion), false)
//   and decrypt the header as it is read, in whole 16-byte blocks
//   (decryptInPlace on reads rounded up to a multiple of 16).
// - Packed-data stream, encrypted file data: one Aes128Decryptor for the
//   stream. Per entry with ENTRY_ENCRYPTED:
//   prepareDecryption(&decryptor, unpackVersion, password, saltOrNull)
//   (which sets up nothing below version 29), then decryptInPlace on every
//   read, whose length the stream rounds up to a multiple of 16. The chain
//   value carries over between calls, so the data may come in any number
//   of pieces of whole blocks.
// Passwords are 8-bit text in the ANSI code page; only the first 127 bytes
// count.
#pragma once
#include <cstddef>
#include <cstdint>

#include "crypt/aes128.h"
#include "crypt/key_derivation.h"

namespace zel {

// Versions from 36 on use the standard SHA-1 in the key derivation; 29 to
// 35 the variant that changes the hashed data in place. Below 29 the format
// has no cipher this system knows.
constexpr int CRYPT_VERSION_MIN = 29;
constexpr int CRYPT_VERSION_STANDARD_HASH = 36;

inline bool hashCopiesInputFor(int version) { return version >= CRYPT_VERSION_STANDARD_HASH; }

// Sets the decryptor up for a new encrypted object: key and iv from the key
// cache or a fresh derivation, decryption round keys, chainVector = iv.
// salt is 8 bytes or null. With an empty (or null) password or skipSetUp
// nothing happens. Returns whether the decryptor was set up.
bool prepareDecryption(Aes128Decryptor* decryptor, const char* password, const uint8_t* salt, bool hashCopiesInput,
                       bool skipSetUp);

// The same for file data governed by version (an entry's unpackVersion):
// hashCopiesInput = version >= 36, skipSetUp = version < 29.
bool prepareDecryption(Aes128Decryptor* decryptor, int version, const char* password, const uint8_t* salt);

// Decrypts floor(length / 16) blocks of buffer in place; the length mod 16
// bytes after them stay as they are. Returns the bytes decrypted (a
// multiple of 16); 0 for a null buffer or a length of 0 or less.
size_t decryptInPlace(Aes128Decryptor* decryptor, void* buffer, ptrdiff_t length);

}  // namespace zel
