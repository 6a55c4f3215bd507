// Round trips of the LZ encoder through the real decoder: every level,
// solid and not, plain and with the rare constructs forced.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "extract/unpack_io.h"
#include "pack/lz_encoder.h"
#include "support/recording_shell.h"
#include "unpack/lz_decoder.h"

namespace {

struct Random {
    uint32_t s;
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
};

std::vector<uint8_t> randomBytes(size_t n, uint32_t seed) {
    Random r{seed};
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v) b = uint8_t(r.next() >> 24);
    return v;
}

std::vector<uint8_t> text(size_t n) {
    static const char* words[] = {"the ",   "window ", "match ",  "distance ", "table ", "of ",
                                  "code ",  "length ", "block, ", "and ",      "a ",     "bits.\n"};
    Random r{7};
    std::vector<uint8_t> v;
    while (v.size() < n) {
        const char* w = words[r.next() % 12];
        v.insert(v.end(), w, w + std::strlen(w));
    }
    v.resize(n);
    return v;
}

// Fixed-size records with a changed byte each (many new matches at the
// same distances, so low-distance digits repeat), then copies of a random
// block from past both length-bonus distances.
std::vector<uint8_t> records() {
    Random r{11};
    std::vector<uint8_t> rec = randomBytes(48, 3), v;
    for (int i = 0; i < 4000; i++) {
        std::vector<uint8_t> x = rec;
        x[r.next() % 48] = uint8_t(r.next());
        v.insert(v.end(), x.begin(), x.end());
    }
    std::vector<uint8_t> block = randomBytes(20000, 5);
    v.insert(v.end(), block.begin(), block.end());
    std::vector<uint8_t> gap = randomBytes(0x40000, 9);
    v.insert(v.end(), gap.begin(), gap.end());
    v.insert(v.end(), block.begin(), block.end());
    v.insert(v.end(), gap.begin() + 0x30000, gap.begin() + 0x31000);
    return v;
}

// More than the window: the decoder's window position wraps, and the end
// repeats data from almost a window back.
std::vector<uint8_t> beyondWindow() {
    std::vector<uint8_t> a = randomBytes(0x10000, 21), v;
    Random r{23};
    while (v.size() < 0x440000) {
        std::vector<uint8_t> x = a;
        for (int k = 0; k < 8; k++) x[r.next() % x.size()] = uint8_t(r.next());
        v.insert(v.end(), x.begin(), x.end());
        v.push_back(uint8_t(v.size() >> 16));
    }
    return v;
}

struct Input {
    const char* name;
    std::vector<uint8_t> data;
};

const std::vector<Input>& inputs() {
    static const std::vector<Input> all = [] {
        std::vector<Input> v;
        v.push_back({"empty", {}});
        v.push_back({"one byte", {0x41}});
        std::vector<uint8_t> run(5000, 'a');
        run.push_back('b');
        run.insert(run.end(), 300, 'a');
        v.push_back({"runs", run});
        v.push_back({"text", text(120000)});
        v.push_back({"random", randomBytes(40000, 1)});
        v.push_back({"records", records()});
        v.push_back({"beyond window", beyondWindow()});
        return v;
    }();
    return all;
}

class LzRoundTrip : public ::testing::TestWithParam<std::tuple<int, bool>> {
protected:
    LzRoundTrip() : decoder(io, io) {
        zel::test::resetRunRecords();
        decoder.attachWindow();
    }

    std::vector<uint8_t> decode(const std::vector<uint8_t>& packed, size_t size, bool solid) {
        io.reset();
        output.assign(size + 1024, 0xEE);
        io.setMemoryOutput(output.data(), uint32_t(output.size()));
        io.setMemoryInput(packed.data(), packed.size());
        decoder.unpackedSize = int64_t(size);
        decoder.decodeFile(29, solid);
        return std::vector<uint8_t>(output.begin(), output.begin() + ptrdiff_t(io.unpackedWritten));
    }

    zel::test::RecordingShell shell;
    zel::UnpackIO io;
    zel::LzDecoder decoder;
    std::vector<uint8_t> output;
};

TEST_P(LzRoundTrip, SeparateAndSolidFiles) {
    zel::LzEncoderOptions options;
    options.level = std::get<0>(GetParam());
    options.forceRareConstructs = std::get<1>(GetParam());
    for (bool solid : {false, true}) {
        zel::LzEncoder encoder(options);
        bool first = true;
        // Each input, then the small ones again so a solid run also reuses
        // history and tables across files.
        std::vector<const Input*> order;
        for (const Input& in : inputs()) order.push_back(&in);
        for (size_t i = 0; i < 5; i++) order.push_back(&inputs()[i]);
        for (const Input* in : order) {
            bool continuation = solid && !first;
            first = false;
            std::vector<uint8_t> packed;
            encoder.encodeFile(in->data.data(), in->data.size(), continuation, &packed);
            std::vector<uint8_t> back = decode(packed, in->data.size(), continuation);
            ASSERT_EQ(back.size(), in->data.size()) << in->name << (solid ? " solid" : "");
            ASSERT_TRUE(back == in->data) << in->name << (solid ? " solid" : "");
            if (in->data.size() > 1000 && !options.forceRareConstructs) {
                EXPECT_LT(packed.size(), in->data.size() + in->data.size() / 50) << in->name;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, LzRoundTrip,
                         ::testing::Combine(::testing::Values(1, 2, 3, 4, 5), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<int, bool>>& info) {
                             return "m" + std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "_rare" : "");
                         });

// A copy the decoder's output may land on unflushed bytes if longer than 259.
// Long runs at every distance kind must come out whole with the decoder's
// own flush points, including a stretch that ends exactly at the window end.
TEST(LzEncoderLimits, LongRunsAcrossTheWindowEnd) {
    std::vector<uint8_t> data(0x400000 - 3, 'z');
    std::vector<uint8_t> tail = randomBytes(5000, 77);
    data.insert(data.end(), tail.begin(), tail.end());
    data.insert(data.end(), 70000, 'q');
    for (int level : {1, 5}) {
        zel::test::RecordingShell shell;
        zel::test::resetRunRecords();
        zel::UnpackIO io;
        std::unique_ptr<zel::LzDecoder> decoder(new zel::LzDecoder(io, io));
        decoder->attachWindow();
        zel::LzEncoderOptions options;
        options.level = level;
        zel::LzEncoder encoder(options);
        std::vector<uint8_t> packed;
        encoder.encodeFile(data.data(), data.size(), false, &packed);
        EXPECT_LT(packed.size(), 40000u);
        std::vector<uint8_t> out(data.size() + 1024);
        io.setMemoryOutput(out.data(), uint32_t(out.size()));
        io.setMemoryInput(packed.data(), packed.size());
        decoder->unpackedSize = int64_t(data.size());
        decoder->decodeFile(36, false);
        ASSERT_EQ(io.unpackedWritten, data.size()) << "level " << level;
        out.resize(data.size());
        EXPECT_TRUE(out == data) << "level " << level;
    }
}

// Inputs longer than the encoder's history buffer make it slide its
// buffer and match structures; matches found after that must still be true.
TEST(LzEncoderLimits, InputsLongerThanTheHistoryBuffer) {
    // A block repeated with a few bytes changed each time, then words of a
    // random vocabulary: long and short matches before and after the slides.
    std::vector<uint8_t> block = randomBytes(100000, 31), data;
    Random r{37};
    while (data.size() < (12u << 20)) {
        for (int k = 0; k < 20; k++) block[r.next() % block.size()] = uint8_t(r.next());
        data.insert(data.end(), block.begin(), block.end());
    }
    std::vector<uint8_t> vocabulary = randomBytes(256 * 40, 41);
    while (data.size() < (13u << 20)) {
        size_t w = r.next() % 256;
        data.insert(data.end(), vocabulary.begin() + ptrdiff_t(w * 40), vocabulary.begin() + ptrdiff_t(w * 40 + 40));
    }
    for (int level : {2, 5}) {
        zel::test::RecordingShell shell;
        zel::test::resetRunRecords();
        zel::UnpackIO io;
        std::unique_ptr<zel::LzDecoder> decoder(new zel::LzDecoder(io, io));
        decoder->attachWindow();
        zel::LzEncoderOptions options;
        options.level = level;
        zel::LzEncoder encoder(options);
        std::vector<uint8_t> packed;
        encoder.encodeFile(data.data(), data.size(), false, &packed);
        EXPECT_LT(packed.size(), data.size() / 8) << "level " << level;
        std::vector<uint8_t> out(data.size() + 1024);
        io.setMemoryOutput(out.data(), uint32_t(out.size()));
        io.setMemoryInput(packed.data(), packed.size());
        decoder->unpackedSize = int64_t(data.size());
        decoder->decodeFile(29, false);
        ASSERT_EQ(io.unpackedWritten, data.size()) << "level " << level;
        out.resize(data.size());
        EXPECT_TRUE(out == data) << "level " << level;
    }
}

}  // namespace
