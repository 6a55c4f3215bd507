#include "crypt/key_derivation.h"

#include "sys/secure_wipe.h"
#include "crypt/sha1.h"
#include "sys/charset.h"

namespace zel {

void passwordToUnits(const char* password, char16_t units[PASSWORD_BUFFER_SIZE]) {
    // The callers hold at most 127 bytes of password, which never take more
    // than 127 units, so the conversion has room for its terminator; unit 127
    // is cleared all the same.
    for (int k = 0; k < PASSWORD_BUFFER_SIZE; k++) units[k] = 0;
    ansiToWide(password, units, PASSWORD_BUFFER_SIZE);
    units[PASSWORD_BUFFER_SIZE - 1] = 0;
}

void derivePasswordKey(const char16_t* password, const uint8_t* salt, bool hashCopiesInput, uint8_t key[16],
                       uint8_t iv[16]) {
    // Raw input: the units low byte first, without terminator, then the salt.
    uint8_t raw[2 * (PASSWORD_BUFFER_SIZE - 1) + SALT_SIZE];
    size_t rawLength = 0;
    for (int k = 0; k < PASSWORD_BUFFER_SIZE - 1 && password[k]; k++) {
        raw[rawLength++] = uint8_t(password[k]);
        raw[rawLength++] = uint8_t(password[k] >> 8);
    }
    if (salt)
        for (int k = 0; k < SALT_SIZE; k++) raw[rawLength++] = salt[k];

    Sha1Context context;
    Sha1Context snapshot;
    uint32_t digest[5];
    context.init();
    for (uint32_t i = 0; i < KEY_DERIVATION_ROUNDS; i++) {
        // With hashCopiesInput false, raw is changed by the hash and the
        // changed bytes are what the next round hashes.
        context.update(raw, rawLength, hashCopiesInput);
        uint8_t counter[3] = {uint8_t(i), uint8_t(i >> 8), uint8_t(i >> 16)};
        context.update(counter, 3, hashCopiesInput);
        if (i % (KEY_DERIVATION_ROUNDS / 16) == 0) {
            snapshot = context;
            snapshot.finish(digest, hashCopiesInput);
            iv[i / (KEY_DERIVATION_ROUNDS / 16)] = uint8_t(digest[4]);
        }
    }
    context.finish(digest, hashCopiesInput);
    for (int k = 0; k < 4; k++)
        for (int m = 0; m < 4; m++) key[4 * k + m] = uint8_t(digest[k] >> (8 * m));

    secureWipe(raw, sizeof(raw));
    secureWipe(&context, sizeof(context));
    secureWipe(&snapshot, sizeof(snapshot));
    secureWipe(digest, sizeof(digest));
}

}  // namespace zel
