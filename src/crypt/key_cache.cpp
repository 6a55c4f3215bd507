#include "crypt/key_cache.h"

#include <cstring>

#include "sys/error_state.h"
#include "sys/secure_wipe.h"

namespace zel {

KeyCache keyCache;

namespace {

#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
// Fuzzing builds keep the cache from run to run: one derivation costs more
// than decoding a whole input, and the fuzz targets give one password.
constexpr bool WIPE_KEYS = false;
#else
constexpr bool WIPE_KEYS = true;
#endif

bool matches(const KeyCacheEntry& entry, const char* password, const uint8_t* salt, bool hashCopiesInput) {
    // An entry never filled holds an empty password, which no set-up asks for.
    if (entry.password[0] == 0 || std::strcmp(entry.password, password) != 0) return false;
    if (entry.hashCopiesInput != hashCopiesInput) return false;
    if (entry.hasSalt != (salt != nullptr)) return false;
    return !salt || std::memcmp(entry.salt, salt, SALT_SIZE) == 0;
}

}  // namespace

void getPasswordKey(const char* password, const uint8_t* salt, bool hashCopiesInput, uint8_t key[16],
                    uint8_t iv[16]) {
    // The cache goes with the other secrets on a fatal stop.
    if (WIPE_KEYS) addFatalWipe(&keyCache, sizeof keyCache);
    // The password buffers of the system hold 127 bytes and a terminator; a
    // longer text is taken as its first 127 bytes, for the lookup as for the
    // derivation.
    char text[PASSWORD_BUFFER_SIZE];
    size_t length = 0;
    while (length < PASSWORD_BUFFER_SIZE - 1 && password[length]) length++;
    std::memcpy(text, password, length);
    std::memset(text + length, 0, PASSWORD_BUFFER_SIZE - length);

    for (const KeyCacheEntry& entry : keyCache.entries) {
        if (matches(entry, text, salt, hashCopiesInput)) {
            std::memcpy(key, entry.key, 16);
            std::memcpy(iv, entry.iv, 16);
            secureWipe(text, sizeof(text));
            return;
        }
    }

    char16_t units[PASSWORD_BUFFER_SIZE];
    passwordToUnits(text, units);
    derivePasswordKey(units, salt, hashCopiesInput, key, iv);
    secureWipe(units, sizeof(units));

    KeyCacheEntry& entry = keyCache.entries[keyCache.nextSlot];
    std::memcpy(entry.password, text, PASSWORD_BUFFER_SIZE);
    entry.hasSalt = salt != nullptr;
    if (salt)
        std::memcpy(entry.salt, salt, SALT_SIZE);
    else
        std::memset(entry.salt, 0, SALT_SIZE);
    entry.hashCopiesInput = hashCopiesInput;
    std::memcpy(entry.key, key, 16);
    std::memcpy(entry.iv, iv, 16);
    keyCache.nextSlot = (keyCache.nextSlot + 1) % KEY_CACHE_SIZE;
    secureWipe(text, sizeof(text));
}

void wipeKeyCache() {
    if (WIPE_KEYS) secureWipe(&keyCache, sizeof(keyCache));
}

}  // namespace zel
