// The process-wide cache of the last four key derivations, so that every
// file of an archive (and every header) set up with the same password and
// salt costs one derivation.
#pragma once
#include <cstdint>

#include "crypt/key_derivation.h"

namespace zel {

constexpr int KEY_CACHE_SIZE = 4;

struct KeyCacheEntry {
    char password[PASSWORD_BUFFER_SIZE];  // as typed (ANSI code page), terminated
    bool hasSalt;
    uint8_t salt[SALT_SIZE];
    bool hashCopiesInput;
    uint8_t key[16];
    uint8_t iv[16];
};

struct KeyCache {
    KeyCacheEntry entries[KEY_CACHE_SIZE];
    int nextSlot;  // the entry the next derivation replaces (the oldest)
};

extern KeyCache keyCache;

// Key and iv for password (at most its first 127 bytes count), salt (8
// bytes or null) and the SHA-1 variant: from the first matching entry, or
// derived and stored in the next slot. A hit does not change the order.
void getPasswordKey(const char* password, const uint8_t* salt, bool hashCopiesInput, uint8_t key[16],
                    uint8_t iv[16]);

// Overwrites every entry with zeros and starts the order again. Called at
// the end of the run and on a fatal stop.
void wipeKeyCache();

}  // namespace zel
