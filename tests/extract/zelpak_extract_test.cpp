// zelpak x and zelpak t: the same engine behind a command line.
#include <gtest/gtest.h>

#include <filesystem>

#include "extract_fixture.h"

namespace zel::test {
namespace {

namespace fs = std::filesystem;

// Each test works in its own temporary folder. The archive is always t.tav, and out() builds paths
// under out/ with forward slashes.
class ZelpakExtractTest : public ::testing::Test {
protected:
    std::string writeArchive(const std::vector<uint8_t>& bytes) {
        std::string path = dir / "t.tav";
        writeFile(path, std::string(bytes.begin(), bytes.end()));
        return path;
    }
    // Runs the zelpak program with args; input is what the replace questions read.
    RunResult zelpak(const std::vector<std::string>& args, const std::string& input = "") {
        return runProgram(toolPath("zelpak"), args, input);
    }
    std::string out(const std::string& name) const { return (dir / "out") + "/" + name; }

    TempDir dir;
};

// files pairs a path under out/ with its expected content, where null means the file must not
// exist.
struct CommandCase {
    const char* label;
    std::vector<Item> items;
    const char* damaged;  // text to damage, or null
    int exitCode;
    std::vector<std::pair<const char*, const char*>> files;  // expected out/ files (null: absent)
};

// The exit codes are the same as the engine codes checked in ExtractTest: 0, 1 when only installer
// entries are present, and 3 for a CRC failure.
TEST_F(ZelpakExtractTest, ExtractCasesGiveTheEngineCodes) {
    const CommandCase cases[] = {
        {"plain", {folder("d"), file("d\\f.txt", "f"), file("empty", "")}, nullptr, 0, {{"d/f.txt", "f"}, {"empty", ""}}},
        {"only installer entries", {file("__tav_a", "a")}, nullptr, 1, {{"__tav_a", nullptr}}},
        {"escaping name", {file("..\\..\\evil.exe", "e")}, nullptr, 0, {{"evil.exe", "e"}}},
        {"damaged entry", {file("bad", "DAMAGE-ME"), file("good", "g")}, "DAMAGE-ME", 3,
         {{"bad", nullptr}, {"good", "g"}}},
        {"authenticity block",
         {file("one", "1"), step([](ArchiveWriter& w) { return w.addService("AV", {0}); }), file("two", "2")},
         nullptr, 0, {{"one", "1"}, {"two", nullptr}}},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.label);
        // out/ is removed between cases so a file left by one case cannot satisfy the next one's
        // check.
        fs::remove_all(dir / "out");
        std::vector<uint8_t> bytes = buildArchive(c.items);
        if (c.damaged) damage(&bytes, c.damaged);
        std::string archive = writeArchive(bytes);
        RunResult r = zelpak({"x", archive, dir / "out"});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
        for (auto& f : c.files) {
            if (f.second)
                EXPECT_EQ(readFile(out(f.first)), f.second) << f.first;
            else
                EXPECT_FALSE(fileExists(out(f.first))) << f.first;
        }
    }
}

TEST_F(ZelpakExtractTest, ReplaceQuestionsReadTheInput) {
    std::string archive = writeArchive(buildArchive({file("a", "new a"), file("b", "new b")}));
    fs::create_directories(dir / "out");
    // The "r" answer is followed by the new path on its own line, then "n" for b.
    const std::string renameTo = "r\n" + out("renamed") + "\nn\n";
    struct {
        std::string input;
        int exitCode;
        const char* a;
        const char* b;
    } cases[] = {
        {"y\nn\n", 0, "new a", "old b"},
        {"a\n", 0, "new a", "new b"},
        {"o\n", 1, "old a", "old b"},  // nothing extracted: a warning
        {renameTo, 0, "old a", "old b"},
        {"c\n", 255, "old a", "old b"},
        {"", 255, "old a", "old b"},  // no answer counts as cancel
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.input);
        // The old files are rewritten before each case. renamed is checked only after the loop
        // because only the rename case writes it and nothing removes it.
        writeFile(out("a"), "old a");
        writeFile(out("b"), "old b");
        RunResult r = zelpak({"x", archive, dir / "out"}, c.input);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
        EXPECT_EQ(readFile(out("a")), c.a);
        EXPECT_EQ(readFile(out("b")), c.b);
    }
    EXPECT_EQ(readFile(out("renamed")), "new a");
    // -y replaces both files without reading any input.
    RunResult r = zelpak({"x", "-y", archive, dir / "out"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(readFile(out("a")), "new a");
    EXPECT_EQ(readFile(out("b")), "new b");
}

TEST_F(ZelpakExtractTest, TestCommandChecksAndWritesNothing) {
    std::vector<uint8_t> bytes = buildArchive({folder("d"), file("d\\ok", "ok"), file("bad", "DAMAGE-ME")});
    std::string archive = writeArchive(bytes);
    RunResult good = zelpak({"t", archive});
    EXPECT_EQ(good.exitCode, 0) << good.output;
    damage(&bytes, "DAMAGE-ME");
    // Written again to the same path, so t.tav now holds the damaged bytes.
    writeArchive(bytes);
    RunResult bad = zelpak({"t", archive});
    EXPECT_EQ(bad.exitCode, 3) << bad.output;
    EXPECT_NE(bad.output.find("CRC failed in bad"), std::string::npos);
    // Nothing was written next to the archive nor in the current folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    // Relative names, checked against the current folder.
    EXPECT_FALSE(fileExists("bad"));
    EXPECT_FALSE(fileExists("d"));
}

TEST_F(ZelpakExtractTest, BadCommandLinesAndMissingArchives) {
    // Too few arguments, and a command line with -q, both end with 7. A missing archive ends with
    // 6, as it does in the engine.
    EXPECT_EQ(zelpak({"x"}).exitCode, 7);
    EXPECT_EQ(zelpak({"t", "-q", "a.tav"}).exitCode, 7);
    EXPECT_EQ(zelpak({"x", dir / "missing.tav", dir / "out"}).exitCode, 6);
}

}  // namespace
}  // namespace zel::test
