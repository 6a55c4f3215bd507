// PPM in zelpak: -mp archives at several orders and heaps, solid and not,
// extracted byte for byte; -m5's choice; a stream that switches from a PPM
// block to an LZ block inside one file; an installer of a PPM archive.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "pack/archive_writer.h"
#include "pack/ppm_pack_method.h"
#include "support/programs.h"

namespace zel {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::runProgram;
using test::TempDir;
using test::toolPath;
using test::writeFile;

// Text of words and numbers, different per seed.
std::string text(size_t size, uint32_t seed) {
    static const char* words[] = {"install ", "the ",     "files ", "into ",  "folder ", "setup ", "of ",
                                  "version ", "license ", "run\n",  "path ",  "= ",      "0x1F ",  "{ };\n"};
    std::string out;
    uint32_t x = seed;
    while (out.size() < size) {
        x = x * 1103515245 + 12345;
        out += words[(x >> 16) % (sizeof words / sizeof *words)];
        if ((x >> 8 & 31) == 0) out += std::to_string(x >> 20) + "\n";
    }
    out.resize(size);
    return out;
}

// Data that LZ packs far better than PPM: one random block said four times.
std::string repeatedNoise(size_t blockSize, uint32_t seed) {
    std::string block;
    uint32_t x = seed;
    for (size_t i = 0; i < blockSize; i++) {
        x = x * 1664525 + 1013904223;
        block += static_cast<char>(x >> 24);
    }
    return block + block + block + block;
}

// A tree: a large text (exhausts a 1 MB heap at high orders), a smaller
// one, a noisy binary, a file full of one byte, an empty file.
void makeTree(const std::string& root) {
    fs::create_directories(root + "/docs");
    writeFile(root + "/docs/manual.txt", text(400000, 1));
    writeFile(root + "/readme.txt", text(3000, 2));
    writeFile(root + "/data.bin", repeatedNoise(8192, 3));
    writeFile(root + "/zeros.bin", std::string(70000, '\0'));
    writeFile(root + "/empty.txt", "");
}

void expectSameFiles(const std::string& want, const std::string& got, const std::string& what) {
    size_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(want)) {
        if (!e.is_regular_file()) continue;
        const fs::path rel = fs::relative(e.path(), want);
        EXPECT_EQ(readFile((fs::path(got) / rel).string()), readFile(e.path().string())) << what << " " << rel;
        n++;
    }
    EXPECT_EQ(n, 5u) << what;
}

TEST(PpmZelpak, OrdersHeapsSolidAndMixedExtractByteForByte) {
    TempDir dir;
    makeTree(dir / "src");
    const std::vector<std::vector<std::string>> cases = {
        {"-mp2:1"},  {"-mp6:1"},  {"-mp16:1"},  {"-mp2:16"},       {"-mp6:16"},        {"-mp16:16"},
        {"-mp2:1", "-s"}, {"-mp6:1", "-s"}, {"-mp16:1", "-s"}, {"-mp6:16", "-s"}, {"-mp16:16", "-s"},
        {"-mp"},     {"-m3"},     {"-m3", "-s"}, {"-m5"},          {"-m5", "-s"},
    };
    int n = 0;
    for (const auto& sw : cases) {
        const std::string name = sw[0] + (sw.size() > 1 ? sw[1] : "");
        const std::string archive = dir / ("a" + std::to_string(n) + ".tav");
        const std::string out = dir / ("out" + std::to_string(n++));
        std::vector<std::string> args = {"a", "-r"};
        args.insert(args.end(), sw.begin(), sw.end());
        args.push_back(archive);
        args.push_back(dir / "src/.");
        auto a = runProgram(toolPath("zelpak"), args);
        ASSERT_EQ(a.exitCode, 0) << name << a.output;
        fs::create_directories(out);
        auto x = runProgram(toolPath("zelpak"), {"x", "-y", archive, out});
        ASSERT_EQ(x.exitCode, 0) << name << x.output;
        expectSameFiles(dir / "src", out, name);
    }
}

TEST(PpmZelpak, BadPpmSwitchesAreUsageErrors) {
    TempDir dir;
    writeFile(dir / "f.txt", "x");
    for (const char* sw : {"-mp1", "-mp65", "-mp6:0", "-mp6:257", "-mpx", "-mp6:", "-mp:16", "-mp6:16:1"}) {
        auto a = runProgram(toolPath("zelpak"), {"a", sw, dir / "a.tav", dir / "f.txt"});
        EXPECT_EQ(a.exitCode, 7) << sw << a.output;
    }
    auto ok = runProgram(toolPath("zelpak"), {"a", "-mp64:256", dir / "a.tav", dir / "f.txt"});
    EXPECT_EQ(ok.exitCode, 0) << ok.output;
}

// The listing's method column of the entry whose name ends in name:
// "... CRC32 Meth Flags Name", the third field from the end.
std::string methodOf(const std::string& listing, const std::string& name) {
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        // zelpak.exe writes its listing with text-mode line ends.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() < name.size() || line.compare(line.size() - name.size(), name.size(), name) != 0) continue;
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string w; fields >> w;) f.push_back(w);
        return f.size() >= 3 ? f[f.size() - 3] : "?";
    }
    return "?";
}

TEST(PpmZelpak, LevelFiveChoosesPpmForTextAndLzForBinary) {
    TempDir dir;
    makeTree(dir / "src");
    for (const char* solid : {"", "-s"}) {
        const std::string archive = dir / (std::string("m5") + solid + ".tav");
        std::vector<std::string> args = {"a", "-m5", "-r"};
        if (*solid) args.push_back(solid);
        args.push_back(archive);
        args.push_back(dir / "src/.");
        ASSERT_EQ(runProgram(toolPath("zelpak"), args).exitCode, 0);
        auto l = runProgram(toolPath("zelpak"), {"l", archive});
        ASSERT_EQ(l.exitCode, 0) << l.output;
        if (*solid) {
            // One coder per solid group, chosen on its first file.
            const std::string first = methodOf(l.output, "data.bin");
            for (const char* f : {"manual.txt", "readme.txt", "zeros.bin"})
                EXPECT_EQ(methodOf(l.output, f), first) << f << "\n" << l.output;
        } else {
            EXPECT_EQ(methodOf(l.output, "manual.txt"), "mp") << l.output;
            EXPECT_EQ(methodOf(l.output, "readme.txt"), "mp") << l.output;
            EXPECT_EQ(methodOf(l.output, "data.bin"), "m5") << l.output;
        }
    }
    AutoPackMethod method(false);
    const std::string t = text(100000, 9), b = repeatedNoise(16384, 9);
    EXPECT_TRUE(method.prefersPpm(reinterpret_cast<const uint8_t*>(t.data()), t.size()));
    EXPECT_FALSE(method.prefersPpm(reinterpret_cast<const uint8_t*>(b.data()), b.size()));
    EXPECT_FALSE(method.prefersPpm(reinterpret_cast<const uint8_t*>(t.data()), 100));  // too small to try
}

// The 64 KB sample prefers PPM, but the file repeats itself farther apart
// than the sample shows: LZ's window finds the repeats, so LZ is kept.
TEST(PpmZelpak, LevelFiveJudgesTheWholeFileNotTheSample) {
    const std::string block = text(100000, 3);
    std::string data;
    for (int i = 0; i < 8; i++) data += block;
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    AutoPackMethod method(false);
    EXPECT_TRUE(method.prefersPpm(bytes, data.size()));
    std::vector<uint8_t> packed, lz;
    ASSERT_TRUE(method.encode(bytes, data.size(), false, &packed));
    EXPECT_FALSE(method.lastWasPpm());
    LzPackMethod(5, false).encode(bytes, data.size(), false, &lz);
    EXPECT_EQ(packed, lz);
}

// A method that packs the first part of each file with PPM and the rest as
// an LZ block in the same stream.
class PpmThenLzMethod : public PackMethod {
public:
    uint8_t methodByte() const override { return '5'; }
    uint8_t unpackVersion() const override { return 29; }
    bool encode(const uint8_t* data, size_t size, bool, std::vector<uint8_t>* out) override {
        return encodePpmThenLz(data, size, size / 2, 6, 4, 3, out);
    }
};

TEST(PpmZelpak, PpmBlockSwitchesToLzBlockInOneFile) {
    TempDir dir;
    // Text, then binary that repeats text from the first half (the LZ part
    // refers only to its own bytes), an escape byte among the text.
    const std::string head = text(60000, 4) + "\x02\x02";
    const std::string files[] = {head + repeatedNoise(4000, 5) + head.substr(0, 9000), "ab", ""};
    MemorySink sink;
    PpmThenLzMethod method;
    WriterOptions options;
    options.method = &method;
    ArchiveWriter writer(&sink, options);
    ASSERT_TRUE(writer.begin());
    for (int i = 0; i < 3; i++) {
        EntryInfo info;
        info.name = u"f" + std::u16string(1, char16_t(u'0' + i));
        info.size = files[i].size();
        info.modified.year = 2024;
        info.modified.month = info.modified.day = 1;
        MemorySource source(files[i].data(), files[i].size());
        ASSERT_TRUE(writer.addEntry(info, &source)) << writer.lastError();
    }
    ASSERT_TRUE(writer.finish());
    writeFile(dir / "mixed.tav", std::string(sink.bytes.begin(), sink.bytes.end()));
    fs::create_directories(dir / "out");
    auto x = runProgram(toolPath("zelpak"), {"x", "-y", dir / "mixed.tav", dir / "out"});
    ASSERT_EQ(x.exitCode, 0) << x.output;
    for (int i = 0; i < 3; i++) EXPECT_EQ(readFile(dir / ("out/f" + std::to_string(i))), files[i]) << i;
}

TEST(PpmZelpak, LevelFiveSwitchesFromPpmToLzWhereTextTurnsBinary) {
    TempDir dir;
    // Text, then noise blocks said four times: too many contexts for a
    // 16 MB model to keep, a plain repeat for LZ. Packed whole, LZ loses on
    // the text and PPM on the noise; the switch wins by more than 3 %.
    const size_t textSize = 5 * AutoPackMethod::AUTO_SAMPLE_SIZE;
    const std::string mixed = text(textSize, 6) + repeatedNoise(200000, 7);
    AutoPackMethod probe(false);
    std::vector<uint8_t> packed, lz, ppm;
    ASSERT_TRUE(probe.encode(reinterpret_cast<const uint8_t*>(mixed.data()), mixed.size(), false, &packed));
    EXPECT_TRUE(probe.lastWasPpm());
    EXPECT_EQ(probe.lastSwitch(), textSize);
    LzPackMethod(5, false).encode(reinterpret_cast<const uint8_t*>(mixed.data()), mixed.size(), false, &lz);
    PpmEncoder(PPM_DEFAULT_ORDER, PPM_DEFAULT_MEMORY_MB)
        .encodeFile(reinterpret_cast<const uint8_t*>(mixed.data()), mixed.size(), false, &ppm);
    EXPECT_LE(packed.size() * 100, lz.size() * AutoPackMethod::AUTO_PPM_SHARE);
    EXPECT_LT(packed.size(), ppm.size());

    // In a solid archive the group's coder is one of the two, never the switch.
    AutoPackMethod solid(false);
    solid.setSolid(true);
    ASSERT_TRUE(solid.encode(reinterpret_cast<const uint8_t*>(mixed.data()), mixed.size(), false, &packed));
    EXPECT_EQ(solid.lastSwitch(), 0u);

    writeFile(dir / "mixed.dat", mixed);
    const std::string archive = dir / "m.tav";
    auto a = runProgram(toolPath("zelpak"), {"a", "-m5", archive, dir / "mixed.dat"});
    ASSERT_EQ(a.exitCode, 0) << a.output;
    fs::create_directories(dir / "out");
    auto x = runProgram(toolPath("zelpak"), {"x", "-y", archive, dir / "out"});
    ASSERT_EQ(x.exitCode, 0) << x.output;
    EXPECT_EQ(readFile(dir / "out/mixed.dat"), mixed);
}

TEST(PpmZelpak, InstallerOfPpmArchiveExtractsByteForByte) {
    TempDir dir;
    makeTree(dir / "src");
    const std::string archive = dir / "payload.tav", setup = dir / "setup.exe";
    auto a = runProgram(toolPath("zelpak"), {"a", "-mp8:4", "-s", "-r", archive, dir / "src/."});
    ASSERT_EQ(a.exitCode, 0) << a.output;
    auto s = runProgram(toolPath("zelpak"), {"sfx", toolPath("zelsfx"), archive, setup});
    ASSERT_EQ(s.exitCode, 0) << s.output;
    fs::create_directories(dir / "out");
    auto r = runProgram(setup, {"/s"}, "", dir / "out");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    expectSameFiles(dir / "src", dir / "out", "installer");
}

}  // namespace
}  // namespace zel
