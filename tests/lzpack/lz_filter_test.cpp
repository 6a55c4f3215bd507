// Filters in the LZ coder: files packed with filter records come back byte
// for byte through the real decoder and through zelpak a / x, solid and
// not, and filters make executable code and samples smaller.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "extract/unpack_io.h"
#include "pack/lz_encoder.h"
#include "support/programs.h"
#include "support/sample_data.h"
#include "support/recording_shell.h"
#include "unpack/lz_decoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// x86-like code: calls and jumps to targets inside the file among other
// bytes, with E8 bytes also as operands, and a few E8s in the last bytes.
Bytes machineCode(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b = zel::test::x86LikeCode(rng, n);
    for (size_t i = n > 4 ? n - 4 : 0; i < n; i++) b[i] = 0xE8;
    return b;
}

Bytes wavFile(size_t frames, int bits) {
    size_t frameBytes = bits / 8 * 2;
    Bytes b(44 + frames * frameBytes);
    std::memcpy(&b[0], "RIFF", 4);
    std::memcpy(&b[8], "WAVEfmt ", 8);
    b[16] = 16;
    b[20] = 1;  // PCM
    b[22] = 2;  // stereo
    b[32] = static_cast<uint8_t>(frameBytes);
    b[34] = static_cast<uint8_t>(bits);
    std::memcpy(&b[36], "data", 4);
    uint32_t dataSize = static_cast<uint32_t>(frames * frameBytes);
    std::memcpy(&b[40], &dataSize, 4);
    for (size_t i = 0; i < frames; i++) {
        double l = std::sin(i * 0.01), r = std::sin(i * 0.013 + 1);
        if (bits == 8) {
            b[44 + 2 * i] = static_cast<uint8_t>(128 + 90 * l);
            b[45 + 2 * i] = static_cast<uint8_t>(128 + 70 * r);
        } else {
            int16_t s[2] = {static_cast<int16_t>(9000 * l), static_cast<int16_t>(7000 * r)};
            std::memcpy(&b[44 + 4 * i], s, 4);
        }
    }
    return b;
}

using zel::test::bmpFile;

// The first executable of a few usual ones, at most limit bytes of it.
Bytes systemProgram(size_t limit) {
    for (const char* path : {"/usr/bin/cmake", "/usr/bin/gdb", "/usr/bin/bash", "/bin/bash", "/usr/bin/ls"}) {
        FILE* f = std::fopen(path, "rb");
        if (!f) continue;
        Bytes b(limit);
        b.resize(std::fread(b.data(), 1, limit, f));
        std::fclose(f);
        if (b.size() > 4 && std::memcmp(b.data(), "\x7F" "ELF", 4) == 0) return b;
    }
    return Bytes();
}

struct Input {
    const char* name;
    Bytes data;
};

const std::vector<Input>& inputs() {
    static const std::vector<Input> all = [] {
        std::vector<Input> v;
        // Longer than one x86 block, so records follow each other and
        // later ones reuse the program.
        v.push_back({"code", machineCode(0x70000, 1)});
        v.push_back({"wav16", wavFile(60000, 16)});
        v.push_back({"wav8", wavFile(50000, 8)});
        v.push_back({"bmp", bmpFile(300, 200)});
        v.push_back({"small code", machineCode(3000, 2)});
        v.push_back({"empty", {}});
        Bytes elf = systemProgram(0x90000);
        if (!elf.empty()) v.push_back({"elf", elf});
        return v;
    }();
    return all;
}

Bytes decode(const Bytes& packed, size_t size, bool solid, zel::LzDecoder* decoder, zel::UnpackIO* io) {
    io->reset();
    Bytes out(size + 1024, 0xEE);
    io->setMemoryOutput(out.data(), uint32_t(out.size()));
    io->setMemoryInput(packed.data(), packed.size());
    decoder->unpackedSize = int64_t(size);
    decoder->decodeFile(29, solid);
    out.resize(io->unpackedWritten);
    return out;
}

class LzFilterRoundTrip : public ::testing::TestWithParam<std::tuple<int, bool>> {};

// Each input alone and all of them as one solid run (twice over, so the
// second round's records name programs the decoder already holds).
TEST_P(LzFilterRoundTrip, FilteredFilesComeBack) {
    zel::test::RecordingShell shell;
    zel::test::resetRunRecords();
    zel::LzEncoderOptions options;
    options.level = std::get<0>(GetParam());
    options.forceRareConstructs = std::get<1>(GetParam());
    options.filters = true;
    for (bool solid : {false, true}) {
        zel::UnpackIO io;
        std::unique_ptr<zel::LzDecoder> decoder(new zel::LzDecoder(io, io));
        decoder->attachWindow();
        zel::LzEncoder encoder(options);
        bool first = true;
        for (int round = 0; round < 2; round++) {
            for (const Input& in : inputs()) {
                bool continuation = solid && !first;
                first = false;
                Bytes packed;
                encoder.encodeFile(in.data.data(), in.data.size(), continuation, &packed);
                Bytes back = decode(packed, in.data.size(), continuation, decoder.get(), &io);
                ASSERT_EQ(back.size(), in.data.size()) << in.name << (solid ? " solid" : "");
                ASSERT_TRUE(back == in.data) << in.name << (solid ? " solid" : "");
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, LzFilterRoundTrip,
                         ::testing::Values(std::make_tuple(1, true), std::make_tuple(3, false),
                                           std::make_tuple(4, true), std::make_tuple(5, false)),
                         [](const ::testing::TestParamInfo<std::tuple<int, bool>>& info) {
                             return "m" + std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "_rare" : "");
                         });

// The filters pay where they are meant to: code, samples and pixels pack
// smaller with them than without.
TEST(LzFilterGain, FilteredIsSmaller) {
    for (const Input& in : inputs()) {
        if (in.data.size() < 100000) continue;
        size_t sizes[2];
        for (int f = 0; f < 2; f++) {
            zel::LzEncoderOptions options;
            options.level = 3;
            options.filters = f == 1;
            zel::LzEncoder encoder(options);
            Bytes packed;
            encoder.encodeFile(in.data.data(), in.data.size(), false, &packed);
            sizes[f] = packed.size();
        }
        EXPECT_LT(sizes[1], sizes[0]) << in.name;
    }
}

// Through the packer's command line: default filters from -m2, -mf- off, -mf on,
// solid and not; every file extracts byte-exact.
TEST(LzFilterArchive, ZelpakRoundTrips) {
    using namespace zel::test;
    TempDir dir;
    std::vector<std::string> names;
    for (const Input& in : inputs()) {
        if (in.data.empty()) continue;
        std::string name = std::string(in.name) + ".bin";
        for (char& c : name)
            if (c == ' ') c = '_';
        writeFile(dir / name, std::string(in.data.begin(), in.data.end()));
        names.push_back(name);
    }
    struct Case {
        std::vector<std::string> switches;
    };
    const Case cases[] = {{{"-m3"}}, {{"-m5", "-s"}}, {{"-m2", "-mf-"}}, {{"-m4", "-s", "-mf-"}}, {{"-m1"}},
                          {{"-m1", "-mf"}}};
    long sizeOn = 0, sizeOff = 0;
    int index = 0;
    for (const Case& c : cases) {
        std::string archive = dir / "t.tav", out = dir / ("out" + std::to_string(index++));
        std::remove(archive.c_str());
        std::vector<std::string> args = {"a"};
        args.insert(args.end(), c.switches.begin(), c.switches.end());
        args.push_back(archive);
        for (const std::string& n : names) args.push_back(dir / n);
        std::string label = c.switches[0] + (c.switches.size() > 1 ? " " + c.switches[1] : "");
        RunResult a = runProgram(toolPath("zelpak"), args);
        ASSERT_EQ(a.exitCode, 0) << label << a.output;
        long size = long(readFile(archive).size());
        if (label == "-m3") sizeOn = size;
        if (label == "-m2 -mf-") sizeOff = size;
        RunResult x = runProgram(toolPath("zelpak"), {"x", "-y", archive, out});
        ASSERT_EQ(x.exitCode, 0) << label << x.output;
        for (const std::string& n : names)
            EXPECT_TRUE(readFile(out + "/" + n) == readFile(dir / n)) << label << " " << n;
    }
    // -m3 with filters against -m2 without: filters win by far more than a level.
    EXPECT_LT(sizeOn, sizeOff);
}

}  // namespace
