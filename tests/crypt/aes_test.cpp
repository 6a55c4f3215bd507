/*
 * Checks the AES-128 code against published known-answer values, against itself, and between its
 * portable and instruction-based paths. The AesPaths tests run twice through setPortableCryptOnly,
 * once with the fastest path and once forced portable. They cover key expansion, single blocks and
 * CBC chains in both directions, and the decryptor's chain vector carried across calls. They also
 * cover how decryptInPlace treats partial, empty, negative and null input. Plain TEST cases
 * compare the instruction path with the portable one directly and check that destroying a
 * decryptor zeroes its storage.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "crypt/aes128.h"
#include "sys/cpu_features.h"
#include "crypt/decryption.h"
#include "crypt_test_util.h"
#include "pack/crypt_encryptor.h"

namespace zel {
namespace {

using test::fromHex;
using test::toHex;

class AesPaths : public ::testing::TestWithParam<bool> {
protected:
    // Switches every AES call in the test to the portable code when the parameter is true.
    void SetUp() override { setPortableCryptOnly(GetParam()); }
    // The switch affects later tests as well, so it is always turned off again.
    void TearDown() override { setPortableCryptOnly(false); }
};

// Key, plaintext and ciphertext of one 16-byte block, in hex.
struct BlockCase {
    const char* key;
    const char* plain;
    const char* cipher;
};

// FIPS-197 appendix C.1 (AES-128) and the appendix B example.
const BlockCase fipsBlocks[] = {
    {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
};

TEST(Aes128, KeyExpansionOfAppendixA) {
    std::vector<uint8_t> key = fromHex("2b7e151628aed2a6abf7158809cf4f3c");
    // AES-128 has eleven round keys of 16 bytes. Checking the second and the last one covers the
    // whole expansion chain.
    uint8_t roundKeys[11][16];
    aes128ExpandKey(key.data(), roundKeys);
    EXPECT_EQ(toHex(roundKeys[1], 16), "a0fafe1788542cb123a339392a6c7605");
    EXPECT_EQ(toHex(roundKeys[10], 16), "d014f9a8c9ee2589e13f0cc8b6630ca6");
}

TEST_P(AesPaths, FipsBlocksDecryptAndEncrypt) {
    const uint8_t zeroIv[16] = {};
    for (const BlockCase& c : fipsBlocks) {
        std::vector<uint8_t> key = fromHex(c.key), data = fromHex(c.cipher);
        // With a zero IV a single CBC block is the bare cipher.
        Aes128Decryptor decryptor;
        aes128SetKey(&decryptor, key.data(), zeroIv);
        EXPECT_EQ(decryptInPlace(&decryptor, data.data(), 16), 16u);
        EXPECT_EQ(toHex(data.data(), 16), c.plain);
        // After a call, chainVector holds the last ciphertext block, which the next call chains
        // from.
        EXPECT_EQ(toHex(decryptor.chainVector, 16), c.cipher);

        Aes128Encryptor encryptor;
        aes128SetEncryptKey(&encryptor, key.data(), zeroIv);
        EXPECT_EQ(encryptInPlace(&encryptor, data.data(), 16), 16u);
        EXPECT_EQ(toHex(data.data(), 16), c.cipher);
    }
}

TEST_P(AesPaths, CbcChainsBlocks) {
    // CBC example of NIST SP 800-38A (F.2.1 / F.2.2).
    std::vector<uint8_t> key = fromHex("2b7e151628aed2a6abf7158809cf4f3c");
    std::vector<uint8_t> iv = fromHex("000102030405060708090a0b0c0d0e0f");
    const char* plain =
        "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
        "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
    const char* cipher =
        "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
        "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7";
    // Four blocks, 64 bytes. Each block's plaintext depends on the block before it, so any break
    // in the chaining shows up.
    std::vector<uint8_t> data = fromHex(cipher);
    Aes128Decryptor decryptor;
    aes128SetKey(&decryptor, key.data(), iv.data());
    EXPECT_EQ(decryptInPlace(&decryptor, data.data(), 64), 64u);
    EXPECT_EQ(toHex(data.data(), 64), plain);

    Aes128Encryptor encryptor;
    aes128SetEncryptKey(&encryptor, key.data(), iv.data());
    encryptInPlace(&encryptor, data.data(), 64);
    EXPECT_EQ(toHex(data.data(), 64), cipher);
}

TEST_P(AesPaths, DecryptInPlaceTakesWholeBlocksAndCarriesTheChain) {
    // The seed is fixed, so the key, IV and data are the same on every run.
    std::mt19937 random(3);
    uint8_t key[16], iv[16];
    for (auto& b : key) b = uint8_t(random());
    for (auto& b : iv) b = uint8_t(random());
    std::vector<uint8_t> cipher(80);
    for (auto& b : cipher) b = uint8_t(random());

    Aes128Decryptor whole;
    aes128SetKey(&whole, key, iv);
    std::vector<uint8_t> one = cipher;
    EXPECT_EQ(decryptInPlace(&whole, one.data(), 80), 80u);

    // 32 + 48 in two calls equals 80 in one.
    Aes128Decryptor pieces;
    aes128SetKey(&pieces, key, iv);
    std::vector<uint8_t> two = cipher;
    EXPECT_EQ(decryptInPlace(&pieces, two.data(), 32), 32u);
    EXPECT_EQ(decryptInPlace(&pieces, two.data() + 32, 48), 48u);
    EXPECT_EQ(one, two);
    EXPECT_EQ(0, std::memcmp(whole.chainVector, pieces.chainVector, 16));
    // After 80 bytes the chain is the ciphertext at offsets 64 to 79, the fifth and last block.
    EXPECT_EQ(0, std::memcmp(whole.chainVector, cipher.data() + 64, 16));

    // Length 20: one block decrypted, four bytes left as they are.
    Aes128Decryptor partial;
    aes128SetKey(&partial, key, iv);
    std::vector<uint8_t> twenty(cipher.begin(), cipher.begin() + 20);
    // Only whole blocks are processed, and the return value is their byte count: 16 of the 20
    // bytes.
    EXPECT_EQ(decryptInPlace(&partial, twenty.data(), 20), 16u);
    EXPECT_EQ(0, std::memcmp(twenty.data(), one.data(), 16));
    EXPECT_EQ(0, std::memcmp(twenty.data() + 16, cipher.data() + 16, 4));

    // Nothing to do: no buffer, nothing or less than nothing, under a block.
    EXPECT_EQ(decryptInPlace(&partial, nullptr, 32), 0u);
    EXPECT_EQ(decryptInPlace(&partial, twenty.data(), 0), 0u);
    EXPECT_EQ(decryptInPlace(&partial, twenty.data(), -16), 0u);
    std::vector<uint8_t> before = twenty;
    EXPECT_EQ(decryptInPlace(&partial, twenty.data(), 15), 0u);
    EXPECT_EQ(twenty, before);
}

TEST_P(AesPaths, EncryptThenDecryptRoundTrips) {
    std::mt19937 random(5);
    uint8_t key[16], iv[16];
    for (auto& b : key) b = uint8_t(random());
    for (auto& b : iv) b = uint8_t(random());
    // Lengths around the widths the vector code works in.
    for (size_t blocks : {1, 3, 4, 7, 8, 9, 17, 1000}) {
        std::vector<uint8_t> plain(blocks * 16);
        for (auto& b : plain) b = uint8_t(random());
        std::vector<uint8_t> data = plain;
        Aes128Encryptor encryptor;
        aes128SetEncryptKey(&encryptor, key, iv);
        // Encrypted in one go, decrypted in uneven pieces of whole blocks.
        encryptInPlace(&encryptor, data.data(), ptrdiff_t(data.size()));
        EXPECT_NE(data, plain);
        Aes128Decryptor decryptor;
        aes128SetKey(&decryptor, key, iv);
        const size_t pieces[] = {16, 48, 32, 128, 80};
        // The loop advances by the count returned. Every piece size is a multiple of 16, so the
        // rest is always whole blocks and the loop cannot stall. With 3 blocks the calls are 16
        // bytes and then min(48, 32), which is 32.
        for (size_t at = 0, k = 0; at < data.size(); k++) {
            size_t n = std::min(pieces[k % 5], data.size() - at);
            at += decryptInPlace(&decryptor, data.data() + at, ptrdiff_t(n));
        }
        EXPECT_EQ(data, plain) << blocks << " blocks";
    }
}

INSTANTIATE_TEST_SUITE_P(, AesPaths, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // Test names end in Fastest for false and Portable for true.
                             return info.param ? "Portable" : "Fastest";
                         });

TEST(Aes128, InstructionsMatchPortable) {
    // Without the CPU instructions there is nothing to compare, so the test is skipped.
    if (!cpuHasAesInstructions()) GTEST_SKIP() << "no AES instructions";
    std::mt19937 random(9);
    uint8_t key[16], ivFast[16], ivPortable[16];
    for (auto& b : key) b = uint8_t(random());
    for (auto& b : ivFast) b = uint8_t(random());
    std::memcpy(ivPortable, ivFast, 16);
    // Round keys at an odd address: a decryptor inside a heap object has no
    // alignment beyond its members'.
    alignas(16) uint8_t storage[11 * 16 + 1];
    // Round keys one byte past an aligned buffer, so the instruction path must cope with unaligned
    // keys.
    uint8_t(*roundKeys)[16] = reinterpret_cast<uint8_t(*)[16]>(storage + 1);
    aes128DecryptionKeys(key, roundKeys);
    std::vector<uint8_t> fast(16 * 1031);
    for (auto& b : fast) b = uint8_t(random());
    std::vector<uint8_t> portable = fast;
    // Both decrypt 1031 blocks with the same round keys and their own copy of the IV. Afterwards
    // the data and the updated IVs must match.
    aes128DecryptCbc(roundKeys, ivFast, fast.data(), 1031);
    aes128DecryptCbcPortable(roundKeys, ivPortable, portable.data(), 1031);
    EXPECT_EQ(fast, portable);
    EXPECT_EQ(0, std::memcmp(ivFast, ivPortable, 16));
}

TEST(Aes128, DecryptorWipesItsKeysWhenDestroyed) {
    // Placement new into a raw buffer, so the bytes can be read after the destructor has run.
    // Every byte of the object must then be zero, not only the key bytes.
    alignas(Aes128Decryptor) unsigned char storage[sizeof(Aes128Decryptor)];
    Aes128Decryptor* decryptor = new (storage) Aes128Decryptor;
    uint8_t key[16], iv[16];
    std::memset(key, 0x5A, 16);
    std::memset(iv, 0xA5, 16);
    aes128SetKey(decryptor, key, iv);
    decryptor->~Aes128Decryptor();
    for (unsigned char b : storage) ASSERT_EQ(b, 0);
}

}  // namespace
}  // namespace zel
