#include "unpack/lz_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <random>
#include <vector>

#include "extract/unpack_io.h"
#include "lz_stream_writer.h"
#include "pack/filter_assembler.h"
#include "pack/filter_record_writer.h"
#include "pack/ppm_encoder.h"
#include "unpack/ppm_model_impl.h"
#include "support/recording_shell.h"
#include "support/sample_data.h"

namespace {

using zel::LzDecoder;
using zel::UnpackIO;
using zel::test::LzStreamWriter;

// A decoder on memory input and output, kept across the files of a solid run.
class LzDecoderTest : public ::testing::Test {
protected:
    LzDecoderTest() : decoder(io, io) {
        zel::test::resetRunRecords();
        decoder.attachWindow();
    }

    // Decodes packed as one file; returns what reached the output.
    std::vector<uint8_t> decode(const std::vector<uint8_t>& packed, int64_t unpackedSize, bool solid = false,
                                int version = 29) {
        io.reset();
        output.assign(size_t(unpackedSize > 0 ? unpackedSize : 0) + 1024, 0xEE);
        io.setMemoryOutput(output.data(), uint32_t(output.size()));
        io.setMemoryInput(packed.data(), packed.size());
        decoder.unpackedSize = unpackedSize;
        decoder.decodeFile(version, solid);
        return std::vector<uint8_t>(output.begin(), output.begin() + ptrdiff_t(io.unpackedWritten));
    }
    std::vector<uint8_t> decode(const LzStreamWriter& w, bool solid = false) {
        return decode(w.packed(), int64_t(w.out.size()), solid);
    }

    zel::test::RecordingShell shell;
    UnpackIO io;
    LzDecoder decoder;
    std::vector<uint8_t> output;
};

TEST_F(LzDecoderTest, LiteralsAndEveryMatchKind) {
    LzStreamWriter w;
    w.header();
    w.repeatLast();  // before any match: nothing
    w.literals("abcdefgh");
    w.match(10, 1);  // repeats 'h' ten times
    w.match(5, 9);
    w.shortMatch(3);
    w.shortMatch(200);
    w.recentMatch(1, 7);  // distance 3... moved to the front
    w.recentMatch(3, 20);
    w.recentMatch(0, 257);
    w.repeatLast();
    w.literals("xyz");
    w.match(258, 14);  // longest match at a short distance
    w.endFile(false);
    auto out = decode(w);
    EXPECT_EQ(out, w.out);
    EXPECT_EQ(std::string(out.begin() + 8, out.begin() + 18), std::string(10, 'h'));
    EXPECT_EQ(decoder.writtenSize, int64_t(w.out.size()));
    EXPECT_TRUE(decoder.tablesValid);
}

TEST_F(LzDecoderTest, UnknownVersionDoesNothing) {
    LzStreamWriter w;
    w.header();
    w.literals("abc");
    w.endFile(false);
    auto packed = w.packed();
    for (int version : {0, 20, 26, 30, 35, 37}) {
        EXPECT_TRUE(decode(packed, 3, false, version).empty());
        EXPECT_EQ(io.packedRead, 0u);
        EXPECT_EQ(io.memoryInputLeft, packed.size());
    }
    EXPECT_EQ(decode(packed, 3, false, 36), w.out);
}

TEST_F(LzDecoderTest, LongDistancesGetTheirLengthBonusAndLowDigits) {
    LzStreamWriter w;
    w.header();
    std::vector<uint8_t> noise;
    uint32_t x = 1;
    for (int i = 0; i < 300000; i++) {
        x = x * 1103515245 + 12345;
        w.literal(uint8_t(x >> 16));
    }
    // Distances at every slot kind: direct bits, high bits with a low digit,
    // around the bonus borders 0x2000 and 0x40000.
    for (uint32_t d : {5u, 13u, 17u, 100u, 1000u, 0x1FFFu, 0x2000u, 0x2001u, 0x3FFFFu, 0x40000u, 0x40001u,
                       250000u, 299999u})
        w.match(d >= 0x40000 ? 40 : d >= 0x2000 ? 30 : 20, d);
    w.endFile(false);
    EXPECT_EQ(decode(w), w.out);
}

TEST_F(LzDecoderTest, Digit16ServesSixteenDistancesAcrossOtherSymbols) {
    LzStreamWriter w;
    w.header();
    for (int i = 0; i < 5000; i++) w.literal(uint8_t(i * 7 + i / 13));
    // Distances 0x1000 + 16k + 5 all have low digit (d - 1 - base) & 15.
    auto far = [](uint32_t k) { return 0x1000u + 0x40u * k + 6u; };
    w.match(8, far(0));  // sets the digit
    w.match(8, far(1), true);  // 16: this one and 15 more use it
    for (uint32_t k = 2; k <= 16; k++) {
        w.literal('.');  // other symbols in between keep the repeat
        w.shortMatch(7);
        w.match(9, far(k));
    }
    w.match(10, far(17) + 3);  // a digit is read again
    w.endFile(false);
    EXPECT_EQ(decode(w), w.out);
}

TEST_F(LzDecoderTest, TableHeadersWithRunsDeltasAndNewBlocks) {
    LzStreamWriter w;
    w.header(9, false, true);  // repeat and zero codes
    w.literals("first block ");
    w.newBlock();
    w.header(10, true);  // every length +1, coded as changes
    w.literals("second block ");
    w.match(6, 13);
    w.newBlock();
    std::vector<uint8_t> sparse(404, 0);
    for (int s : {int('a'), int('b'), int('c'), 256}) sparse[size_t(s)] = 2;
    sparse[299] = 1;  // distance slot 0
    sparse[300] = 1;
    w.headerWith(sparse, false, true);
    // Only a, b, c and 256 exist now; each is 2 bits (a=00 b=01 c=10 256=11).
    w.bits.put(0, 2);
    w.bits.put(2, 2);
    w.bits.put(1, 2);
    w.bits.put(3, 2);  // 256
    w.bits.put(0, 2);  // 0, 0: the file ends
    auto expected = w.out;
    for (char c : std::string("acb")) expected.push_back(uint8_t(c));
    EXPECT_EQ(decode(w.packed(), int64_t(expected.size())), expected);
}

TEST_F(LzDecoderTest, RepeatCodeAsFirstLengthRepeatsZero) {
    LzStreamWriter w;
    w.bits.put(0, 2);
    for (int i = 0; i < 20; i++) w.bits.put(5, 4);
    // Code 17 first: 11 + 7 bits lengths "repeat the previous" = 0; then
    // symbols 18..97 get 8 bits, the rest as in the fixed header.
    w.bits.put(17, 5);
    w.bits.put(18 - 11, 7);
    std::vector<uint8_t> lengths(404, 0);
    for (int i = 18; i < 299; i++) lengths[size_t(i)] = 9;
    for (int i = 299; i < 359; i++) lengths[size_t(i)] = 6;
    for (int i = 359; i < 404; i++) lengths[size_t(i)] = 5;
    for (int i = 18; i < 404; i++) w.bits.put(lengths[size_t(i)], 5);
    // With symbols 0-17 absent, symbol 18 ('\x12') has code 0.
    w.bits.put(0x12 - 18, 9);
    w.bits.put(256 - 18, 9);
    w.bits.put(0, 2);
    EXPECT_EQ(decode(w.packed(), 1), std::vector<uint8_t>{0x12});
}

TEST_F(LzDecoderTest, OutputIsClippedAtUnpackedSize) {
    LzStreamWriter w;
    w.header();
    w.literals("0123456789");
    w.match(200, 10);
    w.endFile(false);
    auto out = decode(w.packed(), 7);
    EXPECT_EQ(out, std::vector<uint8_t>(w.out.begin(), w.out.begin() + 7));
    EXPECT_EQ(io.unpackedWritten, 7u);
    EXPECT_EQ(decoder.writtenSize, int64_t(w.out.size()));
}

// More than one window of output: flushes happen while decoding, the
// window wraps, and a match's source and destination cross its end.
TEST_F(LzDecoderTest, MatchesCrossTheWindowEnd) {
    LzStreamWriter w;
    w.header();
    for (int i = 0; i < 256; i++) w.literal(uint8_t(i));
    while (w.out.size() < 0x400000 - 300) w.match(258, 256 + 3 * (w.out.size() % 7));
    // Up to 140 bytes before the end, then matches that wrap through index 0.
    while (w.out.size() < 0x400000 - 140) w.literal(uint8_t(w.out.size() * 13));
    w.match(200, 1000);  // destination crosses
    w.match(150, 300);   // source crosses
    w.match(257, 3);     // overlapping near index 0
    for (int i = 0; i < 50; i++) w.literal(uint8_t(i ^ 0x5A));
    w.match(100, 0x400000 - 7);  // source far back in the previous cycle
    w.endFile(false);
    auto out = decode(w);
    ASSERT_EQ(out.size(), w.out.size());
    EXPECT_TRUE(out == w.out);
}

// windowWrapped lets an owner that reuses the decoder clear only the part of
// the window below decodePos (the LZ fuzz target does): it must be set by
// every way of running past the window's end.
TEST_F(LzDecoderTest, WindowWrappedOnlyPastTheWindowEnd) {
    struct Case {
        const char* what;
        int tail;        // 0: stays inside, 1: literals across the end, 2: a match across it
        bool wrapped;
    } cases[] = {{"inside", 0, false}, {"literals across", 1, true}, {"match across", 2, true}};
    for (const Case& c : cases) {
        std::memset(decoder.window, 0, zel::WINDOW_SIZE);
        decoder.windowWrapped = false;
        LzStreamWriter w;
        w.header();
        for (int i = 0; i < 256; i++) w.literal(uint8_t(i + 1));
        const size_t fill = c.tail ? 0x400000 - 100 : 0x10000;
        while (w.out.size() + 258 <= fill) w.match(258, 256);
        while (w.out.size() < fill) w.literal(7);
        if (c.tail == 1)
            for (int i = 0; i < 100; i++) w.literal(9);
        if (c.tail == 2) w.match(200, 1000);
        w.endFile(false);
        ASSERT_EQ(decode(w).size(), w.out.size()) << c.what;
        EXPECT_EQ(decoder.windowWrapped, c.wrapped) << c.what;
        if (!c.wrapped) {
            const uint8_t* p = decoder.window;
            EXPECT_TRUE(std::all_of(p + decoder.decodePos, p + zel::WINDOW_SIZE, [](uint8_t b) { return b == 0; }))
                << c.what;
        }
    }
}

// Match copies against the format's rule, one byte at a time with both
// indexes modulo the window, at random places, lengths and distances
// (near the window end, from older window cycles, overlapping, PPM's), for
// the general copy and the LZ run's (which borrows the window's slack).
TEST(LzCopyMatch, EqualsByteRuleEverywhere) {
    for (auto copy : {&LzDecoder::copyInWindow, &LzDecoder::copyInRun}) {
        std::vector<uint8_t> a(zel::WINDOW_SIZE + LzDecoder::WINDOW_SLACK), b;
        std::mt19937 rng(5);
        for (auto& x : a) x = uint8_t(rng());
        b = a;
        for (int i = 0; i < 200000; i++) {
            uint32_t dp = rng() & zel::WINDOW_MASK;
            if (i % 3 == 0) dp = zel::WINDOW_SIZE - 1 - rng() % 400;
            if (i % 7 == 0) dp = rng() % 400;
            uint32_t length = 1 + rng() % 290;
            if (i % 5 == 0) length = 1 + rng() % 12;
            uint32_t distance;
            switch (i % 4) {
            case 0: distance = 1 + rng() % 20; break;
            case 1: distance = rng() % 0x400002; break;
            case 2: distance = zel::WINDOW_SIZE - rng() % 300; break;
            default: distance = rng() % 0x1000002; break;
            }
            uint32_t got = copy(a.data(), dp, length, distance);
            uint32_t src = dp - distance, want = dp;
            for (uint32_t n = 0; n < length; n++) {
                b[want] = b[src & zel::WINDOW_MASK];
                src++;
                want = (want + 1) & zel::WINDOW_MASK;
            }
            ASSERT_EQ(got & zel::WINDOW_MASK, want) << i;
            // The bytes behind the match (as far as the slack reaches) and
            // the slack stay as they were.
            for (uint32_t n = 0; n < length + LzDecoder::WINDOW_SLACK; n++) {
                uint32_t k = (dp + n) & zel::WINDOW_MASK;
                ASSERT_EQ(a[k], b[k]) << "case " << i << " dp " << dp << " length " << length << " distance "
                                      << distance;
            }
            ASSERT_TRUE(std::equal(a.begin() + zel::WINDOW_SIZE, a.end(), b.begin() + zel::WINDOW_SIZE)) << i;
        }
    }
}

TEST_F(LzDecoderTest, SolidFilesKeepTablesAfterEndBits00) {
    LzStreamWriter w;
    w.header();
    w.literals("solid one ");
    w.endFile(false);  // 0, 0: the next file goes on with these tables
    ASSERT_EQ(decode(w), w.out);

    w.nextSolidFile();
    w.literals("two ");
    w.match(6, 14);  // reaches into the first file
    w.endFile(true);  // 0, 1: the next file starts with a table header
    EXPECT_EQ(decode(w, true), w.out);
    EXPECT_EQ(std::string(w.out.begin(), w.out.end()), "two solid ");
    EXPECT_FALSE(decoder.tablesValid);

    w.nextSolidFile();
    w.header(10);
    w.literals("three");
    w.recentMatch(0, 4);
    w.endFile(false);
    EXPECT_EQ(decode(w, true), w.out);
}

TEST_F(LzDecoderTest, NonSolidFileStartsFresh) {
    LzStreamWriter w;
    w.header();
    w.literals("abc");
    w.match(3, 3);
    w.endFile(false);
    ASSERT_EQ(decode(w), w.out);
    // The same data again, not solid: a fresh table header is required and
    // the match history is gone.
    EXPECT_EQ(decode(w), w.out);
    EXPECT_EQ(decoder.recentDistances[1], 0u);
}

TEST_F(LzDecoderTest, TruncatedInputStopsWithoutReadingPastIt) {
    LzStreamWriter w;
    w.header();
    for (int i = 0; i < 3000; i++) w.literal(uint8_t(i));
    w.endFile(false);
    auto packed = w.bits.bytes();
    packed.resize(packed.size() / 2);
    auto out = decode(packed, 3000);
    EXPECT_LT(out.size(), 3000u);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + ptrdiff_t(out.size() / 2), w.out.begin()));
}

// A PPM block coding the given model symbols (escape codes included as
// they stand): header with a new model of the given order and 1 MB.
std::vector<uint8_t> ppmBlock(const std::vector<int>& symbols, int newEscape = -1, int order = 6) {
    std::vector<uint8_t> out;
    out.push_back(uint8_t(0x80 | 0x20 | (newEscape >= 0 ? 0x40 : 0) | (order - 1)));
    out.push_back(0);
    if (newEscape >= 0) out.push_back(uint8_t(newEscape));
    auto model = std::make_unique<zel::PpmModel>();
    zel::PpmRangeEncoder coder;
    coder.start(&out);
    model->startModel(order, 1u << 20);
    for (int s : symbols) EXPECT_EQ(model->codeByte(coder, s), s);
    coder.flush();
    return out;
}

std::vector<uint8_t> join(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    a.resize(a.size() + 8, 0);
    return a;
}

TEST_F(LzDecoderTest, PpmBlockEscapeCodes) {
    auto packed = ppmBlock({'a', 'b', 2, 1, 2, 6, 2, 5, 3, 'c', 2, 4, 0, 0, 3, 2, 'd', 2, 2, 'z'});
    packed.resize(packed.size() + 8, 0);
    auto out = decode(packed, 100);
    // escape+1 and escape+6 give the escape byte; 5: 3+4 bytes at distance
    // 1; 4: 2+32 bytes at distance 3+2; escape+2 ends the file.
    std::string expected = "ab\2\2";
    expected += std::string(7, '\2');
    expected += "c";
    for (int i = 0; i < 34; i++) expected += expected[expected.size() - 5];
    expected += "d";
    EXPECT_EQ(std::string(out.begin(), out.end()), expected);
    EXPECT_FALSE(decoder.ppmFailed);
    EXPECT_EQ(decoder.ppmEscape, 2);

    // A new escape byte from the header; the old one is a plain byte then.
    packed = ppmBlock({2, 'Q', 1, 'Q', 2}, 'Q');
    out = decode(join(packed, {}), 100);
    EXPECT_EQ(std::string(out.begin(), out.end()), "\2Q");
    EXPECT_EQ(decoder.ppmEscape, 'Q');
}

TEST_F(LzDecoderTest, LzAndPpmBlocksShareTheWindow) {
    LzStreamWriter w;
    w.header();
    w.literals("lz one ");
    w.newBlock();
    w.bits.alignToByte();
    auto packed = join(w.bits.bytes(), ppmBlock({'p', 'p', 'm', ' ', 2, 5, 0, 2, 0}));
    packed.resize(packed.size() - 8);
    LzStreamWriter tail;
    tail.header();
    tail.literals("lz");
    tail.endFile(false);
    packed = join(packed, tail.packed());
    auto out = decode(packed, 100);
    EXPECT_EQ(std::string(out.begin(), out.end()), "lz one ppm     lz");
}

TEST_F(LzDecoderTest, DamagedPpmDataEndsTheFileAfterFlushing) {
    auto packed = ppmBlock({'x', 'y', 'z', 'z', 'y'});
    packed.resize(packed.size() - 4);  // the coder's last bytes are missing
    for (int i = 0; i < 64; i++) packed.push_back(uint8_t(0xFF - i * 3));
    auto out = decode(packed, 100);
    EXPECT_LE(out.size(), 100u);
    EXPECT_GE(out.size(), 2u);
    EXPECT_EQ(out[0], 'x');

    // A PPM header that asks for order 1 (no model) ends the file at once.
    std::vector<uint8_t> orderOne = {0xA0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(decode(orderOne, 10).empty());
}

using zel::test::addOneProgram;

void putRecord(LzStreamWriter& w, const zel::FilterRecordFields& f) {
    w.symbol(257);
    for (uint8_t b : zel::writeFilterRecord(f)) w.bits.putByte(b);
}

TEST_F(LzDecoderTest, FilterRecordsRunOnTheirBlocksAtTheFlush) {
    LzStreamWriter w;
    w.header();
    w.literals("0123");
    zel::FilterRecordFields f;
    f.sendNumber = true;
    f.numberField = 0;  // all programs anew; program 0 follows
    f.blockStart = 2;   // output bytes 6..9
    f.sendLength = true;
    f.blockLength = 4;
    f.code = addOneProgram();
    putRecord(w, f);
    zel::FilterRecordFields again;  // same program, block and length
    again.blockStart = 2;
    putRecord(w, again);
    w.literals("456789abcdef");
    w.endFile(false);
    auto out = decode(w);
    EXPECT_EQ(std::string(out.begin(), out.end()), "01234589:;abcdef");
    EXPECT_EQ(decoder.writtenSize, 16);

    // A record naming a program that does not exist ends the file.
    w = LzStreamWriter();
    w.header();
    w.literals("ab");
    f.numberField = 5;
    putRecord(w, f);
    w.literals("cd");
    w.endFile(false);
    out = decode(w.packed(), 4);
    EXPECT_EQ(std::string(out.begin(), out.end()), "ab");
}

}  // namespace
