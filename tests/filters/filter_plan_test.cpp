// The packer's filter plan, its records and the decoder's filter steps
// together: planned streams come back byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "filters/filter_harness.h"
#include "pack/filter_chooser.h"
#include "support/sample_data.h"
#include "unpack/standard_filters.h"

namespace zel {
namespace {

using test::bmpFile;

// x86-like code: calls and jumps to targets inside the file among other bytes.
Bytes machineCode(std::mt19937& rng, size_t n) { return test::x86LikeCode(rng, n); }

Bytes wavFile(size_t frames, bool eightBit = false) {
    if (eightBit) {
        Bytes b(44 + frames * 2);
        std::memcpy(&b[0], "RIFF", 4);
        std::memcpy(&b[8], "WAVEfmt ", 8);
        b[16] = 16;
        b[20] = 1;
        b[22] = 2;
        b[32] = 2;  // block align: two 8-bit channels
        b[34] = 8;
        std::memcpy(&b[36], "data", 4);
        uint32_t dataSize = static_cast<uint32_t>(frames * 2);
        std::memcpy(&b[40], &dataSize, 4);
        for (size_t i = 0; i < frames; i++) {
            b[44 + 2 * i] = static_cast<uint8_t>(128 + 90 * std::sin(i * 0.02));
            b[45 + 2 * i] = static_cast<uint8_t>(128 + 70 * std::sin(i * 0.031));
        }
        return b;
    }
    return test::wavStereo16(frames);
}

// Decodes a planned stream as the LZ decoder would: bytes enter the window,
// records are read at their positions, the window is flushed when little
// room is left and at the end of the file.
struct StreamDecoder {
    Decoder d;
    FilterRecordEncoder encoder;

    Bytes decodeFile(const FilterPlan& plan, bool solid) {
        if (!solid) {
            d.filters.dropAllFilters();
            encoder.reset();
            d.decodePos = d.flushedPos = 0;
        }
        d.sink.out.clear();
        d.sink.written = 0;
        size_t next = 0;
        for (size_t p = 0; p <= plan.stream.size(); p++) {
            while (next < plan.blocks.size() && plan.blocks[next].start == p) {
                ArraySource src;
                src.bytes = encoder.record(plan.blocks[next], p);
                EXPECT_TRUE(d.filters.readFilterRecord(src, d.decodePos, d.flushedPos));
                next++;
            }
            if (p == plan.stream.size()) break;
            if (d.flushedPos != d.decodePos && ((d.flushedPos - d.decodePos) & FILTER_WINDOW_MASK) < 260) d.flush();
            d.window[d.decodePos] = plan.stream[p];
            d.decodePos = (d.decodePos + 1) & FILTER_WINDOW_MASK;
        }
        d.flush();
        return d.sink.out;
    }
};

TEST(FilterPlan, ChoosesByContent) {
    std::mt19937 rng(5);
    Bytes code = machineCode(rng, 500000);
    FilterPlan x86 = planFilters(code.data(), code.size(), FilterOptions{});
    ASSERT_FALSE(x86.blocks.empty());
    EXPECT_EQ(x86.blocks[0].type, X86_CALLS_JUMPS);
    EXPECT_EQ(x86.blocks[0].length, X86_BLOCK);

    Bytes wav = wavFile(100000);
    FilterPlan audio = planFilters(wav.data(), wav.size(), FilterOptions{});
    ASSERT_FALSE(audio.blocks.empty());
    EXPECT_EQ(audio.blocks[0].type, DELTA_CHANNELS);
    EXPECT_EQ(audio.blocks[0].parameter, 4u);
    EXPECT_EQ(audio.blocks[0].start, 44u);

    Bytes wav8 = wavFile(100000, true);
    FilterPlan audio8 = planFilters(wav8.data(), wav8.size(), FilterOptions{});
    ASSERT_FALSE(audio8.blocks.empty());
    EXPECT_EQ(audio8.blocks[0].type, AUDIO_PREDICT);
    EXPECT_EQ(audio8.blocks[0].parameter, 2u);

    Bytes image = bmpFile(256, 300);
    FilterPlan pixels = planFilters(image.data(), image.size(), FilterOptions{});
    ASSERT_FALSE(pixels.blocks.empty());
    EXPECT_EQ(pixels.blocks[0].type, RGB_PREDICT);
    EXPECT_EQ(pixels.blocks[0].parameter, 768u);
    Bytes oddRows = bmpFile(255, 100);  // rows of 768 bytes with padding: 765 + 3
    EXPECT_EQ(planFilters(oddRows.data(), oddRows.size(), FilterOptions{}).blocks[0].type, RGB_PREDICT);
    Bytes padded = bmpFile(101, 100);  // rows of 304 bytes: not whole pixels
    EXPECT_EQ(planFilters(padded.data(), padded.size(), FilterOptions{}).blocks[0].type, DELTA_CHANNELS);

    // Two-byte counters without a header: found by statistics.
    Bytes table(200000);
    for (size_t i = 0; i + 1 < table.size(); i += 2) {
        uint16_t v = static_cast<uint16_t>(i * 3 + rng() % 5);
        std::memcpy(&table[i], &v, 2);
    }
    FilterPlan records = planFilters(table.data(), table.size(), FilterOptions{});
    ASSERT_FALSE(records.blocks.empty());
    EXPECT_EQ(records.blocks[0].type, DELTA_CHANNELS);

    Bytes noise(300000);
    for (uint8_t& x : noise) x = static_cast<uint8_t>(rng());
    EXPECT_TRUE(planFilters(noise.data(), noise.size(), FilterOptions{}).blocks.empty());
    FilterOptions off;
    off.enabled = false;
    FilterPlan none = planFilters(code.data(), code.size(), off);
    EXPECT_TRUE(none.blocks.empty());
    EXPECT_EQ(none.stream, code);
}

TEST(FilterPlan, PlannedFilesComeBackThroughTheRecords) {
    std::mt19937 rng(11);
    StreamDecoder dec;
    // A solid run: the second file keeps the window and the programs, and
    // fills the window past its end.
    Bytes first = machineCode(rng, 2500000);
    Bytes second = wavFile(600000);
    Bytes third = machineCode(rng, 700000);
    FilterPlan p1 = planFilters(first.data(), first.size(), FilterOptions{});
    FilterPlan p2 = planFilters(second.data(), second.size(), FilterOptions{});
    FilterPlan p3 = planFilters(third.data(), third.size(), FilterOptions{});
    ASSERT_GT(p1.blocks.size(), 5u);
    ASSERT_GT(p2.blocks.size(), 5u);
    EXPECT_NE(p1.stream, first);
    EXPECT_TRUE(dec.decodeFile(p1, false) == first);
    EXPECT_TRUE(dec.decodeFile(p2, true) == second);
    EXPECT_TRUE(dec.decodeFile(p3, true) == third);
    EXPECT_EQ(dec.d.filters.programCount(), 2u);  // one x86 program, one delta program
    EXPECT_TRUE(dec.decodeFile(p2, false) == second);
    EXPECT_EQ(dec.d.filters.programCount(), 1u);
    Bytes image = bmpFile(640, 480);
    FilterPlan p4 = planFilters(image.data(), image.size(), FilterOptions{});
    ASSERT_GT(p4.blocks.size(), 5u);
    EXPECT_TRUE(dec.decodeFile(p4, true) == image);
    Bytes wav8 = wavFile(300000, true);
    FilterPlan p5 = planFilters(wav8.data(), wav8.size(), FilterOptions{});
    ASSERT_GT(p5.blocks.size(), 3u);
    EXPECT_TRUE(dec.decodeFile(p5, true) == wav8);
}

}  // namespace
}  // namespace zel
