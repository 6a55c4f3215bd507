// Round trips through the encoder and the decoder's model: orders, heaps
// that run out (restarts and merges), the escape byte, solid continuation
// and matches.
#include <gtest/gtest.h>

#include "pack/ppm_encoder.h"
#include "ppm_test_support.h"

namespace zel {
namespace {

using ppmtest::decodeStream;
using ppmtest::StreamEnd;

// Word salad: text-like, with enough variety that long contexts keep
// growing and a small heap runs out.
std::vector<uint8_t> sampleText(size_t size, uint32_t seed) {
    static const char* words[] = {"the ",   "model ",  "context ", "escape ", "weight ", "of ",
                                  "state ", "and ",    "symbol ",  "range ",  "coder ",  "heap\n",
                                  "unit ",  "free ",   "list ",    "order ",  "12345 ",  "{x}; ",
                                  "Zel",    "pak, ",   "SFX. ",    "(a+b) ",  "\t",      "x"};
    std::vector<uint8_t> out;
    uint32_t x = seed;
    while (out.size() < size) {
        x = x * 1103515245 + 12345;
        const char* w = words[(x >> 16) % (sizeof words / sizeof *words)];
        if ((x >> 8 & 15) == 0) out.push_back(uint8_t('A' + (x >> 20) % 26));
        while (*w && out.size() < size) out.push_back(uint8_t(*w++));
    }
    return out;
}

// Words of a random vocabulary: many different contexts, so that a 1 MB
// heap runs out several times (and the free blocks get merged).
std::vector<uint8_t> variedText(size_t size, uint32_t seed) {
    uint32_t x = seed;
    auto next = [&x] {
        x = x * 1103515245 + 12345;
        return x >> 8;
    };
    std::vector<std::vector<uint8_t>> vocabulary;
    for (int i = 0; i < 3000; i++) {
        std::vector<uint8_t> w(2 + next() % 8);
        for (uint8_t& c : w) c = uint8_t('a' + next() % 26);
        vocabulary.push_back(w);
    }
    std::vector<uint8_t> out;
    while (out.size() < size) {
        const std::vector<uint8_t>& w = vocabulary[next() % vocabulary.size()];
        out.insert(out.end(), w.begin(), w.end());
        out.push_back(next() % 9 == 0 ? '\n' : ' ');
    }
    out.resize(size);
    return out;
}

struct Decoded {
    StreamEnd end;
    std::vector<uint8_t> bytes;
};

Decoded decodeAll(PpmModel& model, int& escape, const std::vector<uint8_t>& packed) {
    Decoded d;
    d.end = decodeStream(model, escape, packed, &d.bytes);
    return d;
}

struct OrderCase {
    int order;
    int code;  // the header's order code
};

TEST(PpmRoundTrip, OrdersWithHeapsThatRunOut) {
    // 1 MB heaps on inputs that exhaust them several times at the higher
    // orders: the decoder must restart on exactly the compressor's byte.
    const OrderCase cases[] = {{2, 1}, {4, 3}, {6, 5}, {8, 7}, {16, 15}, {19, 16}, {64, 31}};
    std::vector<uint8_t> data = variedText(400000, 7);
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.order);
        EXPECT_EQ(PpmEncoder::orderCode(c.order), c.code);
        PpmEncoder enc(c.order, 1);
        std::vector<uint8_t> packed;
        ASSERT_TRUE(enc.encodeFile(data.data(), data.size(), false, &packed));
        EXPECT_EQ(packed[0] & 0x1F, c.code);
        EXPECT_EQ(packed[1], 0);  // 1 MB
        PpmModel model;
        int escape = 2;
        Decoded d = decodeAll(model, escape, packed);
        EXPECT_EQ(d.end, StreamEnd::End);
        EXPECT_TRUE(d.bytes == data);
        EXPECT_EQ(model.orderLimit, c.order);
        if (c.order >= 4) {
            EXPECT_GE(model.restartCount, 4u);
            EXPECT_GE(model.alloc.mergeCount, 20u);
        }
    }
}

TEST(PpmRoundTrip, LargestHeap) {
    std::vector<uint8_t> data = sampleText(50000, 3);
    PpmEncoder enc(8, 256);
    std::vector<uint8_t> packed;
    ASSERT_TRUE(enc.encodeFile(data.data(), data.size(), false, &packed));
    EXPECT_EQ(packed[1], 255);
    PpmModel model;
    int escape = 2;
    Decoded d = decodeAll(model, escape, packed);
    EXPECT_EQ(d.end, StreamEnd::End);
    EXPECT_TRUE(d.bytes == data);
    EXPECT_EQ(model.alloc.heapSize, 256u << 20);
    EXPECT_EQ(model.restartCount, 1u);
}

TEST(PpmRoundTrip, OrdersBetweenStoredStepsRoundDown) {
    EXPECT_EQ(PpmEncoder::storableOrder(17), 16);
    EXPECT_EQ(PpmEncoder::storableOrder(18), 16);
    EXPECT_EQ(PpmEncoder::storableOrder(21), 19);
    EXPECT_EQ(PpmEncoder::storableOrder(1), 2);
    EXPECT_EQ(PpmEncoder::storableOrder(100), 64);
}

TEST(PpmRoundTrip, EscapeByteInTheData) {
    // Every byte value occurs equally often: the escape stays 2, and each 2
    // of the data goes out as escape + code 1.
    // The escape is followed by bytes that are escape codes themselves.
    std::vector<uint8_t> data;
    const int follow[] = {0, 1, 3, 4, 5, 6};
    for (int r = 0; r < 42; r++) {
        int c = follow[r % 6];
        data.push_back(2);
        data.push_back(uint8_t(c));
        for (int b = 0; b < 256; b++)
            if (b != 2 && b != c) data.push_back(uint8_t(b));
    }
    PpmEncoder enc(4, 1);
    std::vector<uint8_t> packed;
    ASSERT_TRUE(enc.encodeFile(data.data(), data.size(), false, &packed));
    EXPECT_EQ(enc.escapeByte(), 2);
    EXPECT_EQ(packed[0] & 0x40, 0);  // no new escape byte in the header
    PpmModel model;
    int escape = 2;
    Decoded d = decodeAll(model, escape, packed);
    EXPECT_EQ(d.end, StreamEnd::End);
    EXPECT_TRUE(d.bytes == data);
}

// The LZ decoder's source: a buffer read directly up to a limit, the rest
// through nextByte.
class BufferSource : public PpmByteSource {
public:
    BufferSource(const std::vector<uint8_t>& bytes, int32_t direct) : data(bytes) {
        buffer = data.data();
        position = &pos;
        directLimit = direct;
    }
    int nextByte() override { return size_t(pos) < data.size() ? data[size_t(pos++)] : -1; }
    const std::vector<uint8_t>& data;
    int32_t pos = 0;
};

TEST(PpmRoundTrip, RunsStoppedAnywhereGoOnAsOneStream) {
    // Runs of every length, stopped by room, by the input position or by
    // the escape byte, with direct input up to half the stream: each run
    // hands the coder and the model back where the next one takes them up,
    // through restarts of a 1 MB heap.
    std::vector<uint8_t> data = variedText(400000, 5);
    for (size_t i = 0; i < data.size(); i += 997) data[i] = uint8_t(i / 997);  // every value, the escape too
    PpmEncoder enc(8, 1);
    std::vector<uint8_t> packed;
    ASSERT_TRUE(enc.encodeFile(data.data(), data.size(), false, &packed));
    BufferSource source(packed, int32_t(packed.size() / 2));
    PpmModel model;
    int escape = 2;
    ASSERT_TRUE(model.startPpmBlock(source, escape));
    std::vector<uint8_t> out;
    uint8_t piece[300];
    uint32_t x = 7;
    for (;;) {
        x = x * 1103515245 + 12345;
        const int room = int(x >> 8) % 300;
        const int32_t stopAfter = source.pos + int32_t(x >> 20) % 64;
        PpmModel::RunEnd end;
        const int n = model.decodeRun(piece, room, escape, stopAfter, &end);
        ASSERT_NE(end, PpmModel::RunEnd::Corrupt);
        const int most = room > 1 ? room : 1;
        ASSERT_TRUE(n <= most);
        if (end == PpmModel::RunEnd::More) {
            ASSERT_TRUE(n == most || source.pos > stopAfter);
        }
        out.insert(out.end(), piece, piece + n);
        if (end == PpmModel::RunEnd::Escape) {
            const int code = model.decodeByte();
            if (code == 2) break;
            ASSERT_TRUE(code == 1 || code == 6);
            out.push_back(uint8_t(escape));
        }
    }
    EXPECT_GT(model.restartCount, 1u);
    EXPECT_TRUE(out == data);
}

TEST(PpmRoundTrip, CustomEscapeByte) {
    // Text has no byte 0 but some bytes 2: 0 becomes the escape, announced
    // by bit 6.
    std::vector<uint8_t> data = sampleText(30000, 11);
    data[100] = data[200] = 2;
    PpmEncoder enc(6, 1);
    std::vector<uint8_t> packed;
    ASSERT_TRUE(enc.encodeFile(data.data(), data.size(), false, &packed));
    EXPECT_EQ(packed[0], 0x80 | 0x40 | 0x20 | 5);
    EXPECT_EQ(packed[2], 0);
    PpmModel model;
    int escape = 2;
    Decoded d = decodeAll(model, escape, packed);
    EXPECT_EQ(escape, 0);
    EXPECT_TRUE(d.bytes == data);
}

TEST(PpmRoundTrip, SolidContinuationKeepsModelAndEscape) {
    std::vector<uint8_t> first = sampleText(40000, 5);
    std::vector<uint8_t> second = sampleText(20000, 5);  // same start: the model knows it
    std::vector<uint8_t> third = {2, 2, 0, 0, 1};        // escape changes again
    PpmEncoder enc(6, 2);
    std::vector<uint8_t> p1, p2, p3, alone;
    ASSERT_TRUE(enc.encodeFile(first.data(), first.size(), false, &p1));
    ASSERT_TRUE(enc.encodeFile(second.data(), second.size(), true, &p2));
    ASSERT_TRUE(enc.encodeFile(third.data(), third.size(), true, &p3));
    EXPECT_EQ(p2[0], 0x80 | 5);  // bit 5 clear: the model goes on, escape kept
    EXPECT_EQ(p3[0], 0x80 | 0x40 | 5);
    PpmEncoder fresh(6, 2);
    ASSERT_TRUE(fresh.encodeFile(second.data(), second.size(), false, &alone));
    EXPECT_LT(p2.size() * 10, alone.size() * 9);

    PpmModel model;
    int escape = 2;
    Decoded d1 = decodeAll(model, escape, p1);
    Decoded d2 = decodeAll(model, escape, p2);
    Decoded d3 = decodeAll(model, escape, p3);
    EXPECT_TRUE(d1.bytes == first);
    EXPECT_TRUE(d2.bytes == second);
    EXPECT_TRUE(d3.bytes == third);
    EXPECT_EQ(d3.end, StreamEnd::End);
}

TEST(PpmRoundTrip, RunsAndLongMatches) {
    std::vector<uint8_t> data = sampleText(30000, 9);
    data.insert(data.end(), 1000, 'z');                        // runs of 259 and the rest
    data.insert(data.end(), data.begin() + 100, data.begin() + 5000);  // long repeats
    data.insert(data.end(), 3, 'q');
    PpmEncoder plain(6, 1), matching(6, 1);
    matching.setMatches(16, 64);
    std::vector<uint8_t> p1, p2;
    ASSERT_TRUE(plain.encodeFile(data.data(), data.size(), false, &p1));
    ASSERT_TRUE(matching.encodeFile(data.data(), data.size(), false, &p2));
    for (const std::vector<uint8_t>* packed : {&p1, &p2}) {
        PpmModel model;
        int escape = 2;
        Decoded d = decodeAll(model, escape, *packed);
        EXPECT_EQ(d.end, StreamEnd::End);
        EXPECT_TRUE(d.bytes == data);
    }
}

TEST(PpmRoundTrip, EmptyFile) {
    PpmEncoder enc(6, 1);
    std::vector<uint8_t> packed;
    ASSERT_TRUE(enc.encodeFile(nullptr, 0, false, &packed));
    PpmModel model;
    int escape = 2;
    Decoded d = decodeAll(model, escape, packed);
    EXPECT_EQ(d.end, StreamEnd::End);
    EXPECT_TRUE(d.bytes.empty());
}

}  // namespace
}  // namespace zel
