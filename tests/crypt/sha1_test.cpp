/*
 * Tests Sha1Context and the block functions against published digests and against the
 * ReferenceSha1 of the test helpers. Parameterised tests run once with the path
 * setPortableCryptOnly(false) selects and once with portable code only; TearDown resets the switch
 * so later tests start from the fastest path. A false last argument to update and finish selects
 * the variant that rewrites whole blocks taken from the caller, and the tests check both its
 * digests and the rewritten bytes against the reference.
 */
#include "crypt/sha1.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "sys/cpu_features.h"
#include "crypt_test_util.h"

namespace zel {
namespace {

using test::toHex;

// Runs a test body once with the processor's extensions and once with the
// portable code only (the same when the processor has none).
class Sha1Paths : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { setPortableCryptOnly(GetParam()); }
    void TearDown() override { setPortableCryptOnly(false); }
};

// Feeds message in calls of piece bytes, the last one shorter, then finishes in the standard
// variant and renders the five words as 20 bytes of hex.
std::string hashInPieces(const std::string& message, size_t piece) {
    Sha1Context context;
    context.init();
    for (size_t at = 0; at < message.size(); at += piece)
        context.update(message.data() + at, std::min(piece, message.size() - at));
    uint32_t digest[5];
    context.finish(digest, true);
    uint8_t bytes[20];
    sha1DigestBytes(digest, bytes);
    return toHex(bytes, 20);
}

TEST_P(Sha1Paths, KnownAnswers) {
    struct Case {
        std::string message;
        const char* digest;
    };
    const Case cases[] = {
        // FIPS 180 examples: one block, two blocks, a million "a".
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    };
    for (const Case& c : cases) {
        // Pieces that split blocks everywhere, and whole blocks at once.
        for (size_t piece : {size_t(1), size_t(3), size_t(63), size_t(64), size_t(65), size_t(1000), size_t(1) << 20}) {
            // For messages under 1000 bytes, a piece of 1000 already takes the whole message in
            // one call, so larger pieces would add nothing.
            if (piece > 1000 && c.message.size() < 1000) continue;
            EXPECT_EQ(hashInPieces(c.message, piece), c.digest) << c.message.size() << " bytes in pieces of " << piece;
        }
    }
}

TEST_P(Sha1Paths, InPlaceVariantChangesOnlyBlocksTakenFromTheCaller) {
    std::mt19937 random(7);
    for (size_t start : {size_t(0), size_t(5), size_t(63)}) {
        for (size_t length : {size_t(64), size_t(127), size_t(128), size_t(200), size_t(262)}) {
            // The start bytes placed before data set how full the buffer is when data arrives.
            std::vector<uint8_t> prefix(start), data(length);
            for (auto& b : prefix) b = uint8_t(random());
            for (auto& b : data) b = uint8_t(random());
            std::vector<uint8_t> ours = data, reference = data;

            Sha1Context context;
            context.init();
            // Both sides run the rewriting variant on the prefix, the data and the padding.
            context.update(prefix.data(), prefix.size(), false);
            context.update(ours.data(), ours.size(), false);
            uint32_t digest[5];
            context.finish(digest, false);

            test::ReferenceSha1 sha;
            sha.update(prefix.data(), prefix.size(), false);
            sha.update(reference.data(), reference.size(), false);
            sha.finish(false);

            // The rewritten data must match the reference byte for byte, and then the digests word
            // for word.
            EXPECT_EQ(toHex(ours.data(), ours.size()), toHex(reference.data(), reference.size()))
                << "start " << start << " length " << length;
            for (int k = 0; k < 5; k++) EXPECT_EQ(digest[k], sha.h[k]);
            // The first 64 - start bytes go through the buffer and stay.
            EXPECT_EQ(0, std::memcmp(ours.data(), data.data(), std::min(length, 64 - start)));
            // At least one whole block lies past the bytes that complete the buffer. For start 5
            // the threshold is 123: 59 bytes fill the buffer and the next 64 are hashed in place.
            if (length >= 128 - start) {
                EXPECT_NE(ours, data);
            }
        }
    }
}

TEST_P(Sha1Paths, StandardVariantLeavesInputAlone) {
    std::vector<uint8_t> data(300);
    for (size_t i = 0; i < data.size(); i++) data[i] = uint8_t(i * 7);
    std::vector<uint8_t> copy = data;
    Sha1Context a, b;
    a.init();
    b.init();
    a.update(data.data(), data.size(), true);
    // The cast picks the two-argument update for const input, which must give the same digest as
    // the standard variant on a writable buffer.
    b.update(static_cast<const void*>(copy.data()), copy.size());
    EXPECT_EQ(data, copy);
    uint32_t da[5], db[5];
    a.finish(da, true);
    b.finish(db, true);
    EXPECT_EQ(0, std::memcmp(da, db, sizeof(da)));
}

INSTANTIATE_TEST_SUITE_P(, Sha1Paths, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // Names the instances Fastest and Portable after the parameter.
                             return info.param ? "Portable" : "Fastest";
                         });

TEST(Sha1, ExtensionsMatchPortableBlockByBlock) {
    // Skipped where the processor lacks SHA instructions, since both runs would then take the same
    // path.
    if (!cpuHasShaInstructions()) GTEST_SKIP() << "no SHA instructions";
    std::mt19937 random(11);
    std::vector<uint8_t> data(64 * 50);
    for (auto& b : data) b = uint8_t(random());
    // A state of 1..5 rather than the SHA-1 start tests the bare compression over 50 blocks.
    uint32_t fast[5] = {1, 2, 3, 4, 5}, portable[5] = {1, 2, 3, 4, 5};
    sha1Blocks(fast, data.data(), 50);
    setPortableCryptOnly(true);
    sha1Blocks(portable, data.data(), 50);
    std::vector<uint8_t> portableBlock(data.begin(), data.begin() + 64);
    // The portable in-place block runs while the switch is on. The switch is turned off before the
    // fast path hashes the same block, and both the states and the rewritten blocks must agree.
    sha1BlockInPlace(portable, portableBlock.data());
    setPortableCryptOnly(false);
    std::vector<uint8_t> fastBlock(data.begin(), data.begin() + 64);
    sha1BlockInPlace(fast, fastBlock.data());
    EXPECT_EQ(0, std::memcmp(fast, portable, sizeof(fast)));
    EXPECT_EQ(fastBlock, portableBlock);
}

}  // namespace
}  // namespace zel
