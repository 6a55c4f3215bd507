// The format's password key derivation: 262,144 rounds of SHA-1 over the
// password (UTF-16, little-endian) and an optional 8-byte salt give the
// AES-128 key and the 16-byte CBC initialisation vector.
#pragma once
#include <cstdint>

namespace zel {

constexpr int PASSWORD_BUFFER_SIZE = 128;  // 127 bytes or units and a terminator
constexpr int SALT_SIZE = 8;
constexpr uint32_t KEY_DERIVATION_ROUNDS = 0x40000;

// The password converted through the ANSI code page: at most 127 units,
// always terminated (units[127] is 0).
void passwordToUnits(const char* password, char16_t units[PASSWORD_BUFFER_SIZE]);

// Derives key and iv from a terminated UTF-16 password; salt is 8 bytes or
// null. hashCopiesInput selects the SHA-1 variant (true from version 36 on).
void derivePasswordKey(const char16_t* password, const uint8_t* salt, bool hashCopiesInput, uint8_t key[16],
                       uint8_t iv[16]);

}  // namespace zel
