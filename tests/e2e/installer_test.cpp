// Installers built with zelpak, run for real in temporary folders.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>

#include "support/programs.h"

namespace fs = std::filesystem;

namespace {

using zel::test::readFile;
using zel::test::runProgram;
using zel::test::TempDir;
using zel::test::toolPath;
using zel::test::writeFile;

struct Node {
    bool isDir;
    std::string data;
    bool readOnly;
    fs::file_time_type mtime;
};

// Every file and folder under root, by relative path.
std::map<std::string, Node> snapshot(const std::string& root) {
    std::map<std::string, Node> out;
    for (auto& e : fs::recursive_directory_iterator(root)) {
        std::string rel = fs::relative(e.path(), root).generic_string();
        Node n;
        n.isDir = e.is_directory();
        n.data = n.isDir ? "" : readFile(e.path().string());
        n.readOnly = (e.status().permissions() & fs::perms::owner_write) == fs::perms::none;
        n.mtime = e.last_write_time();
        out[rel] = n;
    }
    return out;
}

void expectSameTree(const std::string& want, const std::string& got) {
    auto a = snapshot(want), b = snapshot(got);
    ASSERT_EQ(a.size(), b.size());
    for (auto& [rel, n] : a) {
        auto it = b.find(rel);
        ASSERT_NE(it, b.end()) << rel;
        EXPECT_EQ(n.isDir, it->second.isDir) << rel;
        EXPECT_EQ(n.data, it->second.data) << rel;
        EXPECT_EQ(n.readOnly, it->second.readOnly) << rel;
        if (!n.isDir) {
            // Archives keep times to the 100 ns and DOS times to 2 s; both
            // systems here keep the finer one.
            auto d = n.mtime - it->second.mtime;
            EXPECT_LT(std::chrono::abs(d), std::chrono::microseconds(1)) << rel;
        }
    }
}

// A small tree with the cases installers meet.
void makeSampleTree(const std::string& root) {
    fs::create_directories(root + "/docs/deep/er");
    fs::create_directories(root + "/empty");
    writeFile(root + "/readme.txt", "Read me first.\n");
    writeFile(root + "/empty.dat", "");
    std::string big;
    for (int i = 0; i < 200000; ++i) big += "line " + std::to_string(i * 7919 % 1000) + "\n";
    writeFile(root + "/docs/big.txt", big);
    writeFile(root + "/docs/deep/er/\xC3\xA4nderung.txt", "umlaut\n");
    writeFile(root + "/locked.cfg", "do not touch\n");
    fs::permissions(root + "/locked.cfg", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    auto t = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    fs::last_write_time(root + "/readme.txt", t);
}

std::string buildInstaller(const TempDir& dir, const std::string& method) {
    std::string archive = dir / "payload.tav", setup = dir / "setup.exe";
    auto a = runProgram(toolPath("zelpak"), {"a", method, "-r", archive, dir / "src/."});
    EXPECT_EQ(a.exitCode, 0) << a.output;
    auto s = runProgram(toolPath("zelpak"), {"sfx", toolPath("zelsfx"), archive, setup});
    EXPECT_EQ(s.exitCode, 0) << s.output;
    return setup;
}

class SilentInstall : public ::testing::TestWithParam<const char*> {};

TEST_P(SilentInstall, ExtractsTheWholeTreeWithTimesAndAttributes) {
    TempDir dir;
    makeSampleTree(dir / "src");
    std::string setup = buildInstaller(dir, GetParam());
    fs::create_directories(dir / "out");
    auto r = runProgram(setup, {"/s"}, "", dir / "out");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    expectSameTree(dir / "src", dir / "out");
}

INSTANTIATE_TEST_SUITE_P(Methods, SilentInstall, ::testing::Values("-m0", "-m3"));

// A run with errors ends in the Windows module's window, waiting for Close:
// the dialog tests (tests/gui) drive those cases there.
#ifndef _WIN32
TEST(Installer, BareModuleHasNothingToExtract) {
    TempDir dir;
    auto r = runProgram(toolPath("zelsfx"), {"/s"}, "", dir.path());
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("unknown format or damaged"), std::string::npos) << r.output;
}

TEST(Installer, DamagedDataEndsWithCodeThreeAndNoFile) {
    TempDir dir;
    fs::create_directories(dir / "src");
    writeFile(dir / "src/a.txt", std::string(5000, 'a'));
    std::string setup = buildInstaller(dir, "-m0");
    std::string bytes = readFile(setup);
    size_t at = bytes.rfind(std::string(100, 'a'));
    ASSERT_NE(at, std::string::npos);
    bytes[at] = 'b';
    writeFile(setup, bytes);
    fs::permissions(setup, fs::perms::owner_exec, fs::perm_options::add);
    fs::create_directories(dir / "out");
    auto r = runProgram(setup, {"/s"}, "", dir / "out");
    EXPECT_EQ(r.exitCode, 3) << r.output;
    EXPECT_NE(r.output.find("CRC failed in a.txt"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(dir / "out/a.txt"));
}
#endif

#ifndef _WIN32
// A deployment tool runs the installer twice into the same folder, without
// a terminal: the replace question cannot be asked, so the second run is
// cancelled (255) with one line saying what answers it, and the file stays.
// (Under Windows the replace prompt appears: the dialog tests cover that.)
TEST(Installer, SecondSilentRunWithoutATerminalEndsCancelled) {
    TempDir dir;
    fs::create_directories(dir / "src");
    writeFile(dir / "src/Yes.txt", "new\n");  // a name that starts like an answer
    std::string setup = buildInstaller(dir, "-m3");
    fs::create_directories(dir / "out");
    // setsid: no controlling terminal; timeout: a hang fails instead of blocking.
    std::vector<std::string> args = {"60", "setsid", "-w", setup, "/s"};
    auto first = runProgram("timeout", args, "", dir / "out");
    ASSERT_EQ(first.exitCode, 0) << first.output;
    writeFile(dir / "out/Yes.txt", "old\n");
    auto second = runProgram("timeout", args, "", dir / "out");
    EXPECT_EQ(second.exitCode, 255) << second.output;
    EXPECT_EQ(readFile(dir / "out/Yes.txt"), "old\n");
    size_t at = second.output.find("Overwrite=1");
    ASSERT_NE(at, std::string::npos) << second.output;
    EXPECT_EQ(second.output.find("Overwrite=1", at + 1), std::string::npos) << second.output;
}

// The console installer asks on the terminal: run it on a pseudo-terminal
// (util-linux's script) and answer its prompts.
class ConsoleInstall : public ::testing::Test {
protected:
    void SetUp() override {
        if (runProgram("/bin/sh", {"-c", "command -v script"}).exitCode != 0) GTEST_SKIP() << "no script(1)";
        fs::create_directories(dir / "src");
        writeFile(dir / "src/a.txt", "new a\n");
        writeFile(dir / "src/b.txt", "new b\n");
        setup = buildInstaller(dir, "-m3");
        fs::create_directories(dir / "out");
        writeFile(dir / "out/a.txt", "old a\n");
        writeFile(dir / "out/b.txt", "old b\n");
    }
    zel::test::RunResult runOnTerminal(const std::string& answers) {
        // script copies its input to the terminal it makes for the program.
        return runProgram("script", {"-qec", setup, "/dev/null"}, answers, dir / "out");
    }
    TempDir dir;
    std::string setup;
};

TEST_F(ConsoleInstall, AsksForTheFolderAndEachReplacement) {
    auto r = runOnTerminal("\ny\nn\n");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("Destination folder ["), std::string::npos) << r.output;
    EXPECT_EQ(readFile(dir / "out/a.txt"), "new a\n");
    EXPECT_EQ(readFile(dir / "out/b.txt"), "old b\n");
}

TEST_F(ConsoleInstall, YesToAllAsksOnceAndAnotherFolderIsMade) {
    auto r = runOnTerminal((dir / "out/new place") + "\na\n");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(readFile(dir / "out/new place/a.txt"), "new a\n");
    EXPECT_EQ(readFile(dir / "out/new place/b.txt"), "new b\n");
}

TEST_F(ConsoleInstall, CancelKeepsTheOldFileAndEndsWith255) {
    auto r = runOnTerminal("\nc\n");
    EXPECT_EQ(r.exitCode, 255) << r.output;
    EXPECT_EQ(readFile(dir / "out/a.txt"), "old a\n");
}

TEST_F(ConsoleInstall, PromptsNameFilesInSubFoldersWithSlashes) {
    fs::create_directories(dir / "src/sub");
    fs::create_directories(dir / "out/sub");
    writeFile(dir / "src/sub/c.txt", "new c\n");
    writeFile(dir / "out/sub/c.txt", "old c\n");
    fs::remove(dir / "payload.tav");
    fs::remove(setup);
    setup = buildInstaller(dir, "-m3");
    // Keep a and b; rename sub/c.txt, then go back from the name and keep it.
    auto r = runOnTerminal("\nn\nn\nr\n\nn\n");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("\"sub/c.txt\" already exists"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("New name for \"sub/c.txt\""), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("sub\\c.txt"), std::string::npos) << r.output;
    EXPECT_EQ(readFile(dir / "out/sub/c.txt"), "old c\n");
}

TEST_F(ConsoleInstall, WithoutATerminalItSaysToUseTheSilentSwitch) {
    auto r = runProgram(setup, {}, "", dir / "out");
    EXPECT_EQ(r.exitCode, 255) << r.output;
    EXPECT_NE(r.output.find("/s"), std::string::npos) << r.output;
}
#endif

}  // namespace
