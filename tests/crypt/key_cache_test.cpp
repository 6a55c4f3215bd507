/*
 * Checks the global key cache behind prepareDecryption. Each distinct password, salt and variant
 * is derived once into keyCache.entries, and a new one takes the slot nextSlot points at, in turn;
 * a hit reuses its entry without moving nextSlot. The fixture wipes the cache before and after
 * every test, so expected slot numbers start at 0. The setUp helper prepares a decryptor, finds
 * the matching entry itself and checks that key, IV and starting chain vector came from it. Later
 * tests cover the version overload, refused calls, password truncation, wiping, an encrypt and
 * decrypt round trip, salts and encrypted sizes.
 */
#include "crypt/key_cache.h"

#include <gtest/gtest.h>

#include <string>

#include "crypt/decryption.h"
#include "crypt_test_util.h"
#include "pack/crypt_encryptor.h"

namespace zel {
namespace {

const uint8_t SALT_A[8] = {1, 2, 3, 4, 5, 6, 7, 8};
const uint8_t SALT_B[8] = {1, 2, 3, 4, 5, 6, 7, 9};

class KeyCacheTest : public ::testing::Test {
protected:
    void SetUp() override { wipeKeyCache(); }
    void TearDown() override { wipeKeyCache(); }

    // Sets a decryptor up and reports the slot that holds the pair now.
    static int setUp(const char* password, const uint8_t* salt, bool copies) {
        Aes128Decryptor decryptor;
        EXPECT_TRUE(prepareDecryption(&decryptor, password, salt, copies, false));
        for (int k = 0; k < KEY_CACHE_SIZE; k++) {
            const KeyCacheEntry& e = keyCache.entries[k];
            // An entry matches on password text, variant and salt presence; salt bytes are
            // compared only when a salt was given. If none matches, for example after a failed
            // preparation, -1 comes back.
            if (std::string(e.password) == password && e.hashCopiesInput == copies && e.hasSalt == (salt != nullptr) &&
                (!salt || std::memcmp(e.salt, salt, 8) == 0)) {
                EXPECT_EQ(0, std::memcmp(decryptor.key, e.key, 16));
                EXPECT_EQ(0, std::memcmp(decryptor.iv, e.iv, 16));
                // The chain vector starts out as the IV.
                EXPECT_EQ(0, std::memcmp(decryptor.chainVector, e.iv, 16));
                return k;
            }
        }
        return -1;
    }
};

TEST_F(KeyCacheTest, VariantsAndSaltsFillSeparateEntries) {
    EXPECT_EQ(setUp("secret", SALT_A, true), 0);
    EXPECT_EQ(setUp("secret", SALT_A, false), 1);  // same pair, other variant: derived again
    EXPECT_EQ(setUp("secret", nullptr, true), 2);
    EXPECT_EQ(setUp("secret", SALT_B, true), 3);
    // Four new pairs have filled slots 0..3, and nextSlot has wrapped back to 0.
    EXPECT_EQ(keyCache.nextSlot, 0);
    // 8 characters and a salt fit in one block: both variants give one key,
    // but they are still two entries.
    EXPECT_EQ(0, std::memcmp(keyCache.entries[0].key, keyCache.entries[1].key, 16));
    // "secret" gives 12 bytes and the salt 8, so 20 bytes go in per round, too few for a whole
    // block to be hashed straight from the input. Dropping or changing the salt does change the
    // key.
    EXPECT_NE(0, std::memcmp(keyCache.entries[0].key, keyCache.entries[2].key, 16));
    EXPECT_NE(0, std::memcmp(keyCache.entries[0].key, keyCache.entries[3].key, 16));
}

TEST_F(KeyCacheTest, FifthPairReplacesTheFirstAndHitsKeepTheOrder) {
    const char* passwords[] = {"one", "two", "three", "four"};
    for (int k = 0; k < 4; k++) EXPECT_EQ(setUp(passwords[k], SALT_A, true), k);
    uint8_t firstKey[16];
    std::memcpy(firstKey, keyCache.entries[0].key, 16);

    // Hits, the first entry among them, leave the next slot where it is.
    EXPECT_EQ(setUp("one", SALT_A, true), 0);
    EXPECT_EQ(setUp("three", SALT_A, true), 2);
    EXPECT_EQ(keyCache.nextSlot, 0);

    // With every slot full, this miss overwrites slot 0, where nextSlot points, and drops "one".
    EXPECT_EQ(setUp("five", SALT_A, true), 0);
    EXPECT_EQ(std::string(keyCache.entries[0].password), "five");
    // The first pair is gone: it is derived again, into the next slot.
    EXPECT_EQ(setUp("one", SALT_A, true), 1);
    // Deriving the dropped pair again gives the same key as before, now in slot 1, which evicts
    // "two", and nextSlot moves on to 2.
    EXPECT_EQ(0, std::memcmp(keyCache.entries[1].key, firstKey, 16));
    EXPECT_EQ(keyCache.nextSlot, 2);
}

TEST_F(KeyCacheTest, NothingHappensWithoutPasswordOrWhenSkipped) {
    Aes128Decryptor decryptor;
    // Both decryptors get the same chain vector pattern, so the whole-object comparison below
    // shows that no refused call wrote any field.
    std::memset(decryptor.chainVector, 0x33, 16);
    Aes128Decryptor untouched;
    std::memset(untouched.chainVector, 0x33, 16);
    EXPECT_FALSE(prepareDecryption(&decryptor, "", SALT_A, true, false));
    EXPECT_FALSE(prepareDecryption(&decryptor, nullptr, SALT_A, true, false));
    // A true last argument refuses even a valid password.
    EXPECT_FALSE(prepareDecryption(&decryptor, "secret", SALT_A, true, true));
    EXPECT_FALSE(prepareDecryption(&decryptor, 28, "secret", SALT_A));  // below 29: no cipher
    EXPECT_EQ(0, std::memcmp(&decryptor, &untouched, sizeof(decryptor)));
    EXPECT_EQ(keyCache.nextSlot, 0);
    // No refused call touched the cache.
    EXPECT_EQ(keyCache.entries[0].password[0], 0);
}

TEST_F(KeyCacheTest, VersionSelectsTheVariant) {
    Aes128Decryptor decryptor;
    // Version 29 picks the variant whose hashCopiesInput is false and 36 the one where it is true;
    // 35 then hits the entry made for 29.
    EXPECT_TRUE(prepareDecryption(&decryptor, 29, "secret", SALT_A));
    EXPECT_FALSE(keyCache.entries[0].hashCopiesInput);
    EXPECT_TRUE(prepareDecryption(&decryptor, 36, "secret", SALT_A));
    EXPECT_TRUE(keyCache.entries[1].hashCopiesInput);
    EXPECT_TRUE(prepareDecryption(&decryptor, 35, "secret", SALT_A));
    EXPECT_EQ(keyCache.nextSlot, 2);  // 35 is the same variant as 29
}

TEST_F(KeyCacheTest, OnlyTheFirst127BytesOfAPasswordCount) {
    std::string longest(127, 'k');
    EXPECT_EQ(setUp(longest.c_str(), SALT_A, true), 0);
    Aes128Decryptor decryptor;
    std::string longer = longest + "tail";
    // Only the first 127 bytes count, so this 131-byte password hits entry 0 and nextSlot stays at
    // 1.
    EXPECT_TRUE(prepareDecryption(&decryptor, longer.c_str(), SALT_A, true, false));
    EXPECT_EQ(keyCache.nextSlot, 1);  // a hit
    EXPECT_EQ(0, std::memcmp(decryptor.key, keyCache.entries[0].key, 16));
}

TEST_F(KeyCacheTest, WipeClearsEveryEntry) {
    setUp("one", SALT_A, true);
    setUp("two", nullptr, false);
    wipeKeyCache();
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&keyCache);
    // Wiping zeroes every byte of keyCache: nextSlot, passwords and keys alike.
    for (size_t k = 0; k < sizeof(keyCache); k++) ASSERT_EQ(bytes[k], 0) << k;
}

TEST_F(KeyCacheTest, PasswordRoundTripThroughBothVersions) {
    for (int version : {29, 36}) {
        // 37 whole blocks, 592 bytes, with content that differs per version.
        std::vector<uint8_t> plain(16 * 37);
        for (size_t k = 0; k < plain.size(); k++) plain[k] = uint8_t(k * 13 + version);
        std::vector<uint8_t> data = plain;
        uint8_t salt[8];
        ASSERT_TRUE(makeSalt(salt));
        Aes128Encryptor encryptor;
        ASSERT_TRUE(prepareEncryption(&encryptor, version, "pass word", salt));
        // encryptInPlace reports the full size, which is already a multiple of 16.
        EXPECT_EQ(encryptInPlace(&encryptor, data.data(), ptrdiff_t(data.size())), data.size());

        Aes128Decryptor wrong;
        std::vector<uint8_t> garbled = data;
        // A one-letter case change still prepares but gives another key, so the data comes out
        // garbled.
        ASSERT_TRUE(prepareDecryption(&wrong, version, "pass Word", salt));
        decryptInPlace(&wrong, garbled.data(), ptrdiff_t(garbled.size()));
        EXPECT_NE(garbled, plain);

        Aes128Decryptor right;
        ASSERT_TRUE(prepareDecryption(&right, version, "pass word", salt));
        // Decrypting in two calls, 5 blocks then 32, must equal the plain text, so the chain state
        // carries over in the decryptor between calls.
        decryptInPlace(&right, data.data(), 16 * 5);
        decryptInPlace(&right, data.data() + 16 * 5, ptrdiff_t(data.size()) - 16 * 5);
        EXPECT_EQ(data, plain) << "version " << version;
    }
    // An empty password or a version below 29 is refused, here with a null encryptor.
    EXPECT_FALSE(prepareEncryption(nullptr, 36, "", nullptr));
    EXPECT_FALSE(prepareEncryption(nullptr, 28, "x", nullptr));
}

TEST(Salt, FreshEachTime) {
    uint8_t a[8] = {}, b[8] = {};
    ASSERT_TRUE(makeSalt(a));
    ASSERT_TRUE(makeSalt(b));
    // Two fresh salts are expected to differ.
    EXPECT_NE(0, std::memcmp(a, b, 8));
    // encryptedSize rounds up to whole 16-byte blocks: 0 stays 0, 1 and 16 give 16, and 17 gives
    // 32.
    EXPECT_EQ(encryptedSize(0), 0u);
    EXPECT_EQ(encryptedSize(1), 16u);
    EXPECT_EQ(encryptedSize(16), 16u);
    EXPECT_EQ(encryptedSize(17), 32u);
}

}  // namespace
}  // namespace zel
