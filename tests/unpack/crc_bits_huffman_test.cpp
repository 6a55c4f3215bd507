/*
 * Tests the CRC-32 update against known values and a bit-at-a-time reference, BitReader's
 * most-significant-bit-first reads, and HuffmanTable decoding of canonical codes, with BitWriter
 * building the input. Huffman tables are checked both on whole messages and on every 16-bit input
 * against a plain rule that reads the table's own limit, start and symbols arrays.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "bit_writer.h"
#include "unpack/bit_reader.h"
#include "unpack/crc32.h"
#include "unpack/huffman.h"

namespace {

using zel::BitReader;
using zel::crc32Update;
using zel::HuffmanTable;

// crc32Update works on the running register without inverting it, so the usual CRC-32 starts at
// all ones and is inverted at the end.
uint32_t crcOf(const void* data, size_t n) { return ~crc32Update(0xFFFFFFFF, data, n); }

// One bit per step with the reflected polynomial; it takes and returns the register without
// inversion, the same as crc32Update.
uint32_t crcBytewise(uint32_t crc, const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; i++) {
        crc ^= p[i];
        for (int k = 0; k < 8; k++) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc;
}

TEST(Crc32, KnownValues) {
    // The check value of "123456789" is the standard CRC-32 one; a zero length leaves the register
    // untouched, even with a null pointer.
    EXPECT_EQ(crcOf("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(crcOf("abc", 3), 0x352441C2u);
    EXPECT_EQ(zel::crcTable[0], 0u);
    EXPECT_EQ(zel::crcTable[1], 0x77073096u);
    EXPECT_EQ(crc32Update(0x12345678u, "x", 0), 0x12345678u);
    EXPECT_EQ(crc32Update(0x12345678u, nullptr, 0), 0x12345678u);
}

// Every start alignment and every length up to a few folds, from random
// registers, against the plain bit-by-bit rule.
TEST(Crc32, EqualsBitwiseRuleAtEveryAlignmentAndLength) {
    std::mt19937 rng(7);
    std::vector<uint8_t> data(4096 + 64);
    for (auto& b : data) b = uint8_t(rng());
    // Offsets 0 to 15 and lengths on both sides of multiples of 8 and 64 cover each start and tail
    // case, each from a fresh random register.
    for (size_t offset = 0; offset < 16; offset++) {
        for (size_t len : {0, 1, 7, 8, 15, 16, 17, 63, 64, 65, 255, 256, 257, 300, 511, 1024, 1031, 4096}) {
            uint32_t seed = rng();
            ASSERT_EQ(crc32Update(seed, data.data() + offset, len), crcBytewise(seed, data.data() + offset, len))
                << "offset " << offset << " length " << len;
        }
    }
}

TEST(Crc32, PiecewiseEqualsWhole) {
    std::vector<uint8_t> data(100000);
    for (size_t i = 0; i < data.size(); i++) data[i] = uint8_t(i * 31 + (i >> 7));
    uint32_t whole = crc32Update(0xFFFFFFFF, data.data(), data.size());
    uint32_t crc = 0xFFFFFFFF;
    size_t pos = 0;
    // Piece sizes run 1, 4, 13, 40 and so on; the register from each call goes straight into the
    // next, so the result must equal the single call.
    for (size_t step = 1; pos < data.size(); step = step * 3 + 1) {
        size_t n = std::min(step, data.size() - pos);
        crc = crc32Update(crc, data.data() + pos, n);
        pos += n;
    }
    EXPECT_EQ(crc, whole);
}

class BitReaderTest : public ::testing::Test {
protected:
    // Copies bytes to the front of the reader's buffer; the reader starts at byte 0, bit 0.
    void load(std::initializer_list<uint8_t> bytes) {
        size_t i = 0;
        for (uint8_t b : bytes) reader.buffer[i++] = b;
    }
    BitReader reader;
};

TEST_F(BitReaderTest, Peek16AtByteBoundaryAndBit7) {
    load({0xA5, 0x3C, 0xF0, 0x81});
    // peek16 returns the next 16 bits without moving; after skipping 7 bits it spans the last bit
    // of the first byte and 15 bits of the next two.
    EXPECT_EQ(reader.peek16(), 0xA53Cu);
    reader.skipBits(7);
    EXPECT_EQ(reader.bytePos, 0);
    EXPECT_EQ(reader.bitPos, 7);
    // Last bit of 0xA5, then 15 bits of 3C F0.
    EXPECT_EQ(reader.peek16(), ((0xA53CF0u >> 1) & 0xFFFF));
    // From bit 7, 16 more bits reach bit 23, which is byte 2, bit 7. alignToByte then moves to
    // byte 3 and does nothing when already aligned.
    reader.skipBits(16);
    EXPECT_EQ(reader.bytePos, 2);
    EXPECT_EQ(reader.bitPos, 7);
    reader.alignToByte();
    EXPECT_EQ(reader.bytePos, 3);
    EXPECT_EQ(reader.bitPos, 0);
    reader.alignToByte();
    EXPECT_EQ(reader.bytePos, 3);
    // 0x81 starts with bits 100, so three bits read 4; reading 0 bits returns 0.
    EXPECT_EQ(reader.getBits(3), 0x4u);
    EXPECT_EQ(reader.getBits(0), 0u);
}

TEST_F(BitReaderTest, ReadsWhatTheWriterWrote) {
    zel::test::BitWriter w;
    std::mt19937 rng(3);
    std::vector<std::pair<uint32_t, int>> fields;
    for (int i = 0; i < 2000; i++) {
        // Widths run from 0 to 16; a zero width gets value 0 because its mask would be empty.
        int n = int(rng() % 17);
        uint32_t v = n ? rng() & ((1u << n) - 1) : 0;
        fields.push_back({v, n});
        w.put(v, n);
    }
    // Everything written must fit in the reader's buffer, which the test fills once.
    ASSERT_LT(w.bytes().size(), size_t(zel::BIT_READER_SIZE));
    std::memcpy(reader.buffer, w.bytes().data(), w.bytes().size());
    for (auto& f : fields) ASSERT_EQ(reader.getBits(f.second), f.first);
}

// Writes the canonical code of each symbol in turn.
std::vector<uint8_t> encodeCanonical(const std::vector<uint8_t>& lengths, const std::vector<int>& message) {
    // Within each length symbols get consecutive codes in symbol order, and next is doubled on
    // moving to the next length. With lengths {1, 2, 2}, symbol 0 gets 0, next becomes 2, and
    // symbols 1 and 2 get 10 and 11.
    std::vector<uint32_t> code(lengths.size());
    uint32_t next = 0;
    for (int len = 1; len <= 15; len++) {
        for (size_t s = 0; s < lengths.size(); s++)
            if (lengths[s] == len) code[s] = next++;
        next <<= 1;
    }
    zel::test::BitWriter w;
    for (int s : message) w.put(code[s], lengths[s]);
    return w.bytes();
}

TEST(Huffman, DecodesCanonicalCodes) {
    // A complete code with lengths from 1 to 15, and one with gaps.
    std::vector<uint8_t> full = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 15};
    // Both sets fill the code space exactly: the 16 full lengths sum to one, as do the sparse
    // lengths 2, 2, 3, 3, 3, 4, 4 spread over 299 symbols.
    std::vector<uint8_t> sparse(299, 0);
    sparse[0] = 3;
    sparse[65] = 3;
    sparse[66] = 2;
    sparse[256] = 4;
    sparse[298] = 4;
    sparse[10] = 2;
    sparse[11] = 3;
    for (auto* lengths : {&full, &sparse}) {
        std::vector<int> message;
        // Each used symbol is sent in ascending and then descending order, so every code is
        // decoded twice.
        for (size_t s = 0; s < lengths->size(); s++)
            if ((*lengths)[s]) message.push_back(int(s));
        for (size_t s = lengths->size(); s-- > 0;)
            if ((*lengths)[s]) message.push_back(int(s));
        auto bytes = encodeCanonical(*lengths, message);
        HuffmanTable t;
        t.buildTable(lengths->data(), uint32_t(lengths->size()));
        BitReader r;
        std::memcpy(r.buffer, bytes.data(), bytes.size());
        size_t bits = 0;
        for (int s : message) {
            ASSERT_EQ(t.decodeSymbol(r), uint32_t(s));
            bits += (*lengths)[s];
            // After each symbol the reader must have used exactly the sum of the code lengths so
            // far.
            ASSERT_EQ(size_t(r.bytePos) * 8 + size_t(r.bitPos), bits);
        }
    }
}

TEST(Huffman, AllZeroLengthsGiveSymbolZeroAndConsume15Bits) {
    std::vector<uint8_t> lengths(20, 0);
    HuffmanTable t;
    t.buildTable(lengths.data(), 20);
    BitReader r;
    // With no codes every call returns symbol 0 and uses 15 bits, whatever the input.
    for (int i = 0; i < 64; i++) r.buffer[i] = uint8_t(0x5A ^ i * 37);
    for (int k = 1; k <= 8; k++) {
        EXPECT_EQ(t.decodeSymbol(r), 0u);
        EXPECT_EQ(r.bytePos * 8 + r.bitPos, 15 * k);
    }
}

// The table is checked against the plain rule of the format on every
// 16-bit input: search for the length, index past the list gives entry 0.
uint32_t referenceDecode(const HuffmanTable& t, uint32_t bits16, int* length) {
    // Codes are at most 15 bits, so the lowest of the 16 bits is cleared before comparing with the
    // limits.
    uint32_t v = bits16 & 0xFFFE;
    int len = 1;
    while (len < 15 && v >= t.limit[len]) len++;
    *length = len;
    // The index is the offset above the previous length's limit, shifted down to len bits, counted
    // from start[len]; an index beyond the symbol list falls back to entry 0.
    uint32_t i = t.start[len] + ((v - t.limit[len - 1]) >> (16 - len));
    if (i >= t.symbolCount) i = 0;
    return t.symbols[i];
}

void expectMatchesReference(const std::vector<uint8_t>& lengths) {
    HuffmanTable t;
    t.buildTable(lengths.data(), uint32_t(lengths.size()));
    BitReader r;
    // Each 16-bit value is placed at the start of the buffer with the position reset, and both the
    // symbol and the bits used must match the rule.
    for (uint32_t v = 0; v < 0x10000; v++) {
        r.bytePos = 0;
        r.bitPos = 0;
        r.buffer[0] = uint8_t(v >> 8);
        r.buffer[1] = uint8_t(v);
        int len;
        uint32_t want = referenceDecode(t, v, &len);
        ASSERT_EQ(t.decodeSymbol(r), want) << "input " << v;
        ASSERT_EQ(r.bitPos + 8 * r.bytePos, len) << "input " << v;
    }
}

TEST(Huffman, OverfullTableStillDecodesLikeTheRule) {
    // Twelve codes of length 1 and many of length 3: limits are capped at
    // 0xFFFF and indexes past the list give symbols[0].
    std::vector<uint8_t> lengths(28, 3);
    // Even indexes 0 to 22 get length 1 and the other 16 symbols length 3, far more codes than the
    // lengths can hold.
    for (int i = 0; i < 12; i++) lengths[i * 2] = 1;
    expectMatchesReference(lengths);
    HuffmanTable t;
    t.buildTable(lengths.data(), 28);
    // The limit for length 1 is capped at 0xFFFF.
    EXPECT_EQ(t.limit[1], 0xFFFFu);
}

TEST(Huffman, RandomLengthSetsMatchTheRuleOnEveryInput) {
    std::mt19937 rng(11);
    for (int round = 0; round < 12; round++) {
        // Sizes cycle through five symbol counts; about a third of the lengths are zero and the
        // rest range from 0 to 15.
        size_t n = (size_t[]){299, 60, 17, 28, 20}[round % 5];
        std::vector<uint8_t> lengths(n);
        for (auto& l : lengths) l = uint8_t(rng() % 3 == 0 ? 0 : rng() % 16);
        expectMatchesReference(lengths);
    }
    // An incomplete code: only two 12-bit codes.
    std::vector<uint8_t> sparse(60, 0);
    // Two 12-bit codes leave most inputs without a code; those inputs must still decode as the
    // rule says.
    sparse[5] = 12;
    sparse[40] = 12;
    expectMatchesReference(sparse);
}

}  // namespace
