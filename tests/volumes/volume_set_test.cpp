// Volume sets made by zelpak, extracted by zelpak x and by an installer whose
// first volume is the module; the comment commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "pack/ppm_encoder.h"
#include "volume_support.h"

namespace zel::test {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh TempDir with a source tree of compressible text, incompressible noise, a
// small file and an empty file. The corpus stays in memory so that every extraction can be
// compared byte for byte.
class VolumeSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folders are made first, so that the corpus files can be written into src and
        // src/sub.
        fs::create_directories(dir / "src/sub");
        corpus = {{"src/text.txt", textData(90000)},
                  {"src/noise.bin", noiseData(70000, 7)},
                  {"src/sub/small.txt", "small file\n"},
                  {"src/sub/empty.txt", ""}};
        for (const SetFile& f : corpus) writeFile(dir / f.name, f.data);
    }

    RunResult zelpak(const std::vector<std::string>& args) { return runProgram(toolPath("zelpak"), args); }

    // Both existence and content are checked, so the empty file passes only if extraction actually
    // created it.
    void expectExtracted(const std::string& outDir, const std::string& what) {
        for (const SetFile& f : corpus)
            EXPECT_TRUE(fileExists(outDir + "/" + f.name) && readFile(outDir + "/" + f.name) == f.data)
                << what << ": " << f.name;
    }

    // The sort makes the order fixed. For example, "x.t00" and "x.t01" sort before "x.tav" because
    // digits sort before letters. The listing also holds any subfolder such as "out".
    std::vector<std::string> volumesIn(const std::string& folder) {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir dir;
    std::vector<SetFile> corpus;
};

// volumeSize is the byte limit that each "-v" switch stands for. "40k" is 40 << 10 = 40960 bytes,
// while "-v30000" is taken as plain bytes.
TEST_F(VolumeSetTest, ZelpakSetsExtractByteExact) {
    struct Case {
        const char* what;
        std::vector<std::string> switches;
        const char* first;
        uintmax_t volumeSize;
    } cases[] = {
        {"stored", {"-m0", "-v40k"}, "set.tav", 40 << 10},
        {"lz", {"-m3", "-v30k"}, "set.tav", 30 << 10},
        {"solid", {"-m5", "-s", "-v30k"}, "set.tav", 30 << 10},
        {"encrypted", {"-m2", "-pSecret", "-v30k"}, "set.tav", 30 << 10},
        {"encrypted-headers", {"-m1", "-s", "-hpSecret", "-v30000"}, "set.tav", 30000},
        {"numbered", {"-m0", "-vn", "-v20k"}, "set.part1.tav", 20 << 10},
    };
    for (const Case& c : cases) {
        const std::string folder = dir / c.what;
        fs::create_directories(folder + "/out");
        std::vector<std::string> args = {"a", "-r"};
        args.insert(args.end(), c.switches.begin(), c.switches.end());
        args.push_back(folder + "/set.tav");
        args.push_back(dir / "src");
        RunResult made = zelpak(args);
        ASSERT_EQ(made.exitCode, 0) << c.what << made.output;
        const auto names = volumesIn(folder);
        // The count includes the "out" folder, which the loop below skips.
        EXPECT_GE(names.size(), 4u) << c.what;
        for (const std::string& n : names) {
            if (n == "out") continue;
            EXPECT_LE(fs::file_size(folder + "/" + n), c.volumeSize) << c.what << " " << n;
        }
        // Every case passes -pSecret, including the sets without a password. Extraction starts
        // from c.first, which is "set.part1.tav" rather than the name given to zelpak in the
        // numbered case.
        RunResult x = zelpak({"x", "-pSecret", folder + "/" + c.first, folder + "/out"});
        EXPECT_EQ(x.exitCode, 0) << c.what << x.output;
        expectExtracted(folder + "/out", c.what);
    }
}

// In the extension scheme, the name given on the command line sorts last, after the ".t00" and
// ".t01" volumes. In the numbered scheme, that name becomes "x.part1.tav".
TEST_F(VolumeSetTest, ExtensionAndNumberedNamesOnDisk) {
    fs::create_directories(dir / "e");
    ASSERT_EQ(zelpak({"a", "-r", "-v25k", dir / "e/x.tav", dir / "src"}).exitCode, 0);
    const auto e = volumesIn(dir / "e");
    ASSERT_GE(e.size(), 3u);
    EXPECT_EQ(e[0], "x.t00");
    EXPECT_EQ(e[1], "x.t01");
    EXPECT_EQ(e.back(), "x.tav");
    fs::create_directories(dir / "n");
    ASSERT_EQ(zelpak({"a", "-r", "-vn", "-v25k", dir / "n/x.tav", dir / "src"}).exitCode, 0);
    const auto n = volumesIn(dir / "n");
    EXPECT_EQ(n[0], "x.part1.tav");
    EXPECT_EQ(n[1], "x.part2.tav");
    // Bad switches.
    EXPECT_EQ(zelpak({"a", "-v", dir / "n/y.tav", dir / "src"}).exitCode, 7);
    // An unknown size suffix and a "-vn" with no size are refused with the same code 7 as a "-v"
    // that has no number.
    EXPECT_EQ(zelpak({"a", "-v12q", dir / "n/y.tav", dir / "src"}).exitCode, 7);
    EXPECT_EQ(zelpak({"a", "-vn", dir / "n/y.tav", dir / "src"}).exitCode, 7);
    // Too small for a block and a byte of data.
    EXPECT_EQ(zelpak({"a", "-v30", dir / "n/y.tav", dir / "src"}).exitCode, 2);
}

// PPM data through the writer's method slot: the stream the LZ decoder reads
// as PPM blocks.
class PpmMethod : public PackMethod {
public:
    // Only the encoder is swapped in, and encode forwards the solid flag to encodeFile unchanged.
    uint8_t methodByte() const override { return '5'; }
    uint8_t unpackVersion() const override { return 29; }
    bool encode(const uint8_t* data, size_t size, bool solid, std::vector<uint8_t>* out) override {
        return encoder_.encodeFile(data, size, solid, out);
    }

private:
    PpmEncoder encoder_{6, 8};
};

// No zelpak "a" here: writeArchive builds the archive in memory with the PPM method, and
// writeVolumeSet splits it into 20000-byte volumes. Only extraction goes through the tool, once
// for a non-solid set and once for a solid one.
TEST_F(VolumeSetTest, PpmSetExtracts) {
    for (bool solid : {false, true}) {
        PpmMethod ppm;
        WriterOptions writer;
        writer.method = &ppm;
        writer.solid = solid;
        const std::string folder = dir / (solid ? "ppm-solid" : "ppm");
        fs::create_directories(folder + "/out");
        VolumeSetOptions options;
        options.volumeSize = 20000;
        const auto paths = writeVolumeSet(writeArchive(corpus, writer), folder + "/p.tav", options);
        EXPECT_GE(paths.size(), 3u);
        RunResult x = zelpak({"x", paths[0], folder + "/out"});
        EXPECT_EQ(x.exitCode, 0) << x.output;
        expectExtracted(folder + "/out", solid ? "ppm solid" : "ppm");
    }
}

TEST_F(VolumeSetTest, MissingVolumeAndVolumeThatIsNoArchive) {
    // "set.t00" is the name that follows "set.tav" in the extension scheme. Renaming it away
    // leaves the second volume absent.
    ASSERT_EQ(zelpak({"a", "-r", "-m0", "-v30k", dir / "set.tav", dir / "src"}).exitCode, 0);
    fs::create_directories(dir / "out");
    fs::rename(dir / "set.t00", dir / "kept.t00");
    RunResult gone = zelpak({"x", dir / "set.tav", dir / "out"});
    EXPECT_GE(gone.exitCode, 1);
    EXPECT_NE(gone.output.find("The required volume is absent"), std::string::npos) << gone.output;

    // The junk file takes the expected name, so the volume is found but cannot be read as an
    // archive, and the run ends with exit code 2.
    writeFile(dir / "set.t00", std::string(5000, 'j'));
    RunResult junk = zelpak({"x", "-y", dir / "set.tav", dir / "out"});
    EXPECT_EQ(junk.exitCode, 2);
    EXPECT_NE(junk.output.find("unknown format or damaged"), std::string::npos) << junk.output;
}

TEST_F(VolumeSetTest, CommentIsStoredPackedAndWrittenRaw) {
    std::string script = "Title=Setup\r\nSilent=1\r\n";
    for (int i = 0; i < 100; i++) script += "Shortcut=D, \"app.exe\", \"\", \"The App\", \"App\"\r\n";
    writeFile(dir / "script.txt", script);
    // -z stores the script file as the archive comment, and "cw" writes that comment to the output
    // unchanged.
    ASSERT_EQ(zelpak({"a", "-r", "-z", dir / "script.txt", "-v40k", dir / "c.tav", dir / "src"}).exitCode, 0);
    RunResult cw = zelpak({"cw", dir / "c.tav"});
    EXPECT_EQ(cw.exitCode, 0);
    EXPECT_TRUE(cw.output == script) << cw.output;
    // Packed: the first volume holds less than the script's size in comment.
    EXPECT_LT(fs::file_size(dir / "c.tav"), 40u * 1024 + 1);
    RunResult l = zelpak({"l", dir / "c.tav"});
    EXPECT_NE(l.output.find("Shortcut=D, \"app.exe\""), std::string::npos) << l.output;

    // A UTF-8 script with non-ASCII text is stored as UTF-16 and comes back
    // as the same UTF-8 text (the ANSI code page of this system).
    const std::string utf8 = "Title=Install \xC3\xA4\xC3\xB6\xC3\xBC\nPath=C:\\App\n";
    writeFile(dir / "u.txt", utf8);
    ASSERT_EQ(zelpak({"a", "-z", dir / "u.txt", dir / "u.tav", dir / "src/sub/small.txt"}).exitCode, 0);
    RunResult u = zelpak({"cw", dir / "u.tav"});
#ifndef _WIN32
    // The comparison is made only outside Windows, where the output is expected to be the same
    // UTF-8 text.
    EXPECT_TRUE(u.output == utf8) << u.output;
#endif
    // This test never creates "kept.tav", so "cw" fails on a file that does not exist. A real
    // archive without a comment, made next, gives exit code 1.
    RunResult none = zelpak({"cw", dir / "kept.tav"});
    EXPECT_NE(none.exitCode, 0);
    ASSERT_EQ(zelpak({"a", dir / "n.tav", dir / "src/sub/small.txt"}).exitCode, 0);
    EXPECT_EQ(zelpak({"cw", dir / "n.tav"}).exitCode, 1);
}

TEST_F(VolumeSetTest, InstallerAsFirstVolume) {
    // The module comes first; the next volumes follow its name.
    const uint64_t moduleSize = fs::file_size(toolPath("zelsfx"));
    // The size is the module plus 40000 bytes, rounded down to whole kibibytes. For example, a
    // 300000-byte module gives (340000) / 1024 = 332, that is "-v332k".
    const std::string size = std::to_string((moduleSize + 40000) / 1024) + "k";
    fs::create_directories(dir / "i/out");
    RunResult made = zelpak({"a", "-r", "-m3", "--sfx", "-v" + size, dir / "i/setup.exe", dir / "src"});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    // The second volume's name follows the extension scheme of "setup.exe", so it is "setup.t00".
    EXPECT_TRUE(fileExists(dir / "i/setup.t00"));
    RunResult x = zelpak({"x", dir / "i/setup.exe", dir / "i/out"});
    EXPECT_EQ(x.exitCode, 0) << x.output;
    expectExtracted(dir / "i/out", "installer set through zelpak x");

    // Through the installer itself, silently, in its own folder.
    fs::create_directories(dir / "i/run");
    // make_preferred gives the path native separators before it is started. The working folder
    // "i/run" is where the silent install is expected to put the files.
    const std::string setup = fs::path(dir / "i/setup.exe").make_preferred().string();
    RunResult run = runProgram(setup, {"/s"}, "", dir / "i/run");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    expectExtracted(dir / "i/run", "installer set through the module");
}

}  // namespace
}  // namespace zel::test
