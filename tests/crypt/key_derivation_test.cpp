#include "crypt/key_derivation.h"

#include <gtest/gtest.h>

#include <string>

#include "sys/cpu_features.h"
#include "crypt_test_util.h"

namespace zel {
namespace {

using test::toHex;

const uint8_t SALT[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};

std::u16string units(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

struct Derived {
    std::string key, iv;
    bool operator==(const Derived& o) const { return key == o.key && iv == o.iv; }
    bool operator!=(const Derived& o) const { return !(*this == o); }
};

Derived derive(const std::u16string& password, const uint8_t* salt, bool copies) {
    uint8_t key[16], iv[16];
    derivePasswordKey(password.c_str(), salt, copies, key, iv);
    return {toHex(key, 16), toHex(iv, 16)};
}

Derived reference(const std::u16string& password, const uint8_t* salt, bool copies) {
    uint8_t key[16], iv[16];
    test::referenceDerivation(password, salt, copies, key, iv);
    return {toHex(key, 16), toHex(iv, 16)};
}

// Raw input lengths (2 x units + 8 with a salt) on both sides of one block,
// two blocks and the longest password.
struct DerivationCase {
    int length;
    bool salted;
};
const DerivationCase derivationCases[] = {
    {1, false}, {8, true}, {28, true}, {29, true}, {32, false}, {60, true}, {100, false}, {127, true},
};

TEST(KeyDerivation, EqualsTheDerivationOnPlainSha1InBothVariants) {
    for (const DerivationCase& c : derivationCases) {
        std::u16string password;
        for (int k = 0; k < c.length; k++) password += char16_t('a' + k % 26 + (k % 7 == 3 ? 0x100 : 0));
        const uint8_t* salt = c.salted ? SALT : nullptr;
        for (bool copies : {true, false}) {
            const Derived expected = reference(password, salt, copies);
            // With the processor's SHA instructions (when present) and without.
            for (bool portable : {false, true}) {
                setPortableCryptOnly(portable);
                EXPECT_EQ(derive(password, salt, copies), expected)
                    << c.length << " units, salt " << c.salted << ", copies " << copies << ", portable " << portable;
            }
            setPortableCryptOnly(false);
        }
    }
}

TEST(KeyDerivation, VariantsAgreeUpToOneBlockOfInput) {
    // 28 characters and a salt: exactly 64 bytes, never taken straight from
    // the input, so both variants give the same key and IV.
    std::u16string password = units("0123456789012345678901234567");
    EXPECT_EQ(derive(password, SALT, true), derive(password, SALT, false));
    EXPECT_EQ(derive(units("secret"), nullptr, true), derive(units("secret"), nullptr, false));

    // 60 characters and a salt: 128 bytes, and round 0 already changes
    // bytes 64..127 of the input in place.
    std::u16string longer = units(std::string(60, 'p'));
    Derived standard = derive(longer, SALT, true), older = derive(longer, SALT, false);
    EXPECT_NE(standard.key, older.key);
    EXPECT_EQ(standard, reference(longer, SALT, true));
    EXPECT_EQ(older, reference(longer, SALT, false));
}

TEST(KeyDerivation, IvComesFromTheSnapshotsAndSaltMatters) {
    Derived salted = derive(units("password"), SALT, true);
    EXPECT_EQ(salted, reference(units("password"), SALT, true));
    EXPECT_NE(salted, derive(units("password"), nullptr, true));
    uint8_t otherSalt[8];
    std::memcpy(otherSalt, SALT, 8);
    otherSalt[7] ^= 1;
    EXPECT_NE(salted.key, derive(units("password"), otherSalt, true).key);
}

TEST(KeyDerivation, PasswordUnitsAreCutAt127) {
    char16_t out[PASSWORD_BUFFER_SIZE];
    passwordToUnits("Ab1", out);
    EXPECT_EQ(out[0], u'A');
    EXPECT_EQ(out[2], u'1');
    EXPECT_EQ(out[3], 0);
    std::string longest(127, 'x');
    passwordToUnits(longest.c_str(), out);
    EXPECT_EQ(out[126], u'x');
    EXPECT_EQ(out[127], 0);
#if !defined(_WIN32)
    // The Linux build's ANSI code page is UTF-8.
    passwordToUnits("\xc3\xa9t\xc3\xa9", out);
    EXPECT_EQ(std::u16string(out), u"\u00e9t\u00e9");
#endif
}

}  // namespace
}  // namespace zel
