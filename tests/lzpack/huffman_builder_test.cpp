/*
 * The tests check that code lengths built from symbol frequencies stay within 15 bits, give every
 * used symbol a code and fill the code space exactly once two or more symbols are used. They also
 * check that canonical codes follow from the lengths in shortest-first, symbol order. A third test
 * checks that the distance slot tables cover each distance below the window with the base and
 * extra bits of its slot.
 */
#include "pack/huffman_builder.h"

#include <gtest/gtest.h>

#include <vector>

#include "pack/lz_codes.h"

namespace {

// Kraft sum in units of 2^-15; a usable code has at most 2^15.
uint64_t codeSpace(const uint8_t* lengths, int n) {
    uint64_t sum = 0;
    for (int i = 0; i < n; i++)
        if (lengths[i]) sum += uint64_t(1) << (15 - lengths[i]);
    return sum;
}

TEST(HuffmanBuilder, LengthsStayWithinFifteenBitsAndFitTheCodeSpace) {
    struct Case {
        const char* name;
        std::vector<uint32_t> freq;
    };
    // Only the first 40 frequencies are nonzero and they grow as Fibonacci numbers. A plain
    // Huffman tree over them would be about 39 levels deep, so the 15-bit limit has to act.
    std::vector<uint32_t> fib(299, 0);
    fib[0] = fib[1] = 1;
    for (int i = 2; i < 40; i++) fib[size_t(i)] = fib[size_t(i - 1)] + fib[size_t(i - 2)];
    std::vector<uint32_t> flat(299, 5);
    std::vector<uint32_t> one(60, 0);
    one[17] = 1000;
    std::vector<uint32_t> two(17, 0);
    two[3] = 1;
    two[16] = 1;
    for (const Case& c : {Case{"fibonacci", fib}, Case{"flat", flat}, Case{"one symbol", one},
                          Case{"two symbols", two}}) {
        int n = int(c.freq.size());
        std::vector<uint8_t> len(static_cast<size_t>(n));
        zel::buildCodeLengths(c.freq.data(), n, 15, len.data());
        int used = 0;
        for (int i = 0; i < n; i++) {
            EXPECT_LE(len[size_t(i)], 15) << c.name;
            EXPECT_EQ(len[size_t(i)] != 0, c.freq[size_t(i)] != 0) << c.name << " symbol " << i;
            used += len[size_t(i)] != 0;
        }
        EXPECT_LE(codeSpace(len.data(), n), uint64_t(1) << 15) << c.name;
        // A lone symbol's code fills only part of the space, so completeness is required only when
        // two or more symbols are used.
        if (used > 1) {
            EXPECT_EQ(codeSpace(len.data(), n), uint64_t(1) << 15) << c.name << " complete";
        }
    }
    // The folding keeps the code complete and favours frequent symbols.
    std::vector<uint8_t> len(299);
    zel::buildCodeLengths(fib.data(), 299, 15, len.data());
    // fib rises with i, so a later, more frequent symbol must never get a longer code.
    for (int i = 1; i < 40; i++) EXPECT_LE(len[size_t(i)], len[size_t(i - 1)]);
}

TEST(HuffmanBuilder, CanonicalCodesAreAssignedShortestFirstBySymbol) {
    const uint8_t lengths[6] = {3, 3, 3, 3, 2, 2};
    uint16_t codes[6];
    zel::buildCanonicalCodes(lengths, 6, codes);
    // The two length-2 symbols 4 and 5 take 00 and 01. The next code is (01+1)<<1 = 100, so
    // symbols 0 to 3 get 100 to 111.
    const uint16_t want[6] = {0b100, 0b101, 0b110, 0b111, 0b00, 0b01};
    for (int i = 0; i < 6; i++) EXPECT_EQ(codes[i], want[i]) << i;
}

TEST(LzCodes, DistanceSlotsAgreeWithTheirBases) {
    using namespace zel::lzcode;
    for (uint32_t v = 0; v < WINDOW_SIZE; v++) {
        int s = distanceSlot(v);
        ASSERT_GE(v, distanceBase(s)) << v;
        ASSERT_LT(v - distanceBase(s), uint32_t(1) << distanceBits(s)) << v;
    }
    // The last slot, 59, ends exactly at the window size.
    EXPECT_EQ(distanceBase(59) + (1u << distanceBits(59)), WINDOW_SIZE);
    for (uint32_t v = 0; v < 256; v++) {
        int j = shortSlot(v);
        ASSERT_GE(v, SHORT_DISTANCE_BASE[j]);
        ASSERT_LT(v - SHORT_DISTANCE_BASE[j], 1u << SHORT_DISTANCE_BITS[j]);
    }
}

}  // namespace
