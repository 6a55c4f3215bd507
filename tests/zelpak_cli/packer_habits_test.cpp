// zelpak's command-line habits: what users of other archivers expect of
// folders, compression, names, existing archives, files that are no
// archives, questions without a terminal and the progress line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/programs.h"

namespace zel::test {
namespace {

namespace fs = std::filesystem;

// Builds three levels under src: a.txt, sub/b.txt, sub/d.dat and sub/deep/c.txt.
class PackerHabits : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir / "src/sub/deep");
        writeFile(dir / "src/a.txt", "top text\n");
        writeFile(dir / "src/sub/b.txt", "sub text\n");
        writeFile(dir / "src/sub/deep/c.txt", "deep text\n");
        writeFile(dir / "src/sub/d.dat", "data\n");
    }
    // The input is fed to stdin and defaults to empty, so there is never a terminal to answer
    // questions.
    RunResult zelpak(const std::vector<std::string>& args, const std::string& input = "") {
        return runProgram(toolPath("zelpak"), args, input, dir.path());
    }
    // The names of a listing, sorted, with the system's separator.
    std::vector<std::string> names(const std::string& archive) {
        // Table rows lie between the header line starting with "Attributes" and the summary line
        // containing " files, "; each row's name is taken after its last space, so the name column
        // must come last.
        RunResult r = zelpak({"l", archive});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        std::vector<std::string> out;
        std::istringstream lines(r.output);
        bool inTable = false;
        for (std::string line; std::getline(lines, line);) {
            // Drops the carriage return of Windows line endings before the prefix and suffix
            // checks.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.compare(0, 10, "Attributes") == 0) {
                inTable = true;
            } else if (inTable && line.find(" files, ") != std::string::npos) {
                inTable = false;
            } else if (inTable) {
                out.push_back(line.substr(line.rfind(' ') + 1));
            }
        }
        // Sorted so the comparison does not depend on the order of the listing.
        std::sort(out.begin(), out.end());
        return out;
    }
    static std::string sep() {
#ifdef _WIN32
        return "\\";
#else
        return "/";
#endif
    }
    TempDir dir;
};

TEST_F(PackerHabits, FoldersComeWithTheirTreeAndWildcardsRecurseWithR) {
    const std::string s = sep();
    struct {
        std::vector<std::string> args;
        std::vector<std::string> names;
    } cases[] = {
        {{"src"}, {"src", "src" + s + "a.txt", "src" + s + "sub", "src" + s + "sub" + s + "b.txt",
                   "src" + s + "sub" + s + "d.dat", "src" + s + "sub" + s + "deep",
                   "src" + s + "sub" + s + "deep" + s + "c.txt"}},
        {{"src/sub/."}, {"b.txt", "d.dat", "deep", "deep" + s + "c.txt"}},
        {{"src/*.txt"}, {"a.txt"}},
        {{"-r", "src/*.txt"}, {"a.txt", "sub" + s + "b.txt", "sub" + s + "deep" + s + "c.txt"}},
        {{"src/s*"}, {"sub", "sub" + s + "b.txt", "sub" + s + "d.dat", "sub" + s + "deep",
                      "sub" + s + "deep" + s + "c.txt"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        std::vector<std::string> args = {"a", "-y"};
        // When a case has two arguments, the first is a switch and goes before the archive name;
        // the last is always the path to add.
        if (c.args.size() > 1) args.push_back(c.args[0]);
        args.push_back("x.tav");
        args.push_back(c.args.back());
        RunResult r = zelpak(args);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        std::vector<std::string> expected = c.names;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names("x.tav"), expected);
    }
    RunResult none = zelpak({"a", "-y", "x.tav", "src/*.none", "src/a.txt"});
    EXPECT_EQ(none.exitCode, 1) << none.output;
    EXPECT_NE(none.output.find("nothing matches src/*.none"), std::string::npos) << none.output;
}

TEST_F(PackerHabits, CompressesByDefaultAndM0Stores) {
    std::string text;
    // 4000 lines drawn from 50 repeating forms, so any compressing method shrinks the text, while
    // a stored archive (-m0) is not smaller than its input.
    for (int i = 0; i < 4000; i++) text += "line " + std::to_string(i % 50) + " of a repetitive text\n";
    writeFile(dir / "big.txt", text);
    struct {
        const char* level;  // null: no switch
        const char* method;
        bool smaller;
    } cases[] = {{nullptr, "m3", true}, {"-m0", "m0", false}, {"-m1", "m1", true}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.level ? c.level : "default");
        std::vector<std::string> args = {"a", "-y"};
        if (c.level) args.push_back(c.level);
        args.insert(args.end(), {"x.tav", "big.txt"});
        ASSERT_EQ(zelpak(args).exitCode, 0);
        RunResult l = zelpak({"l", "x.tav"});
        // The method is searched with spaces on both sides, so it cannot match inside a file name.
        EXPECT_NE(l.output.find(std::string(" ") + c.method + " "), std::string::npos) << l.output;
        EXPECT_EQ(fs::file_size(dir / "x.tav") < text.size(), c.smaller);
    }
}

TEST_F(PackerHabits, ExistingArchiveIsReplacedOnlyWithYOrF) {
    writeFile(dir / "x.tav", "precious");
    // Without -y or -f the add stops with exit 7, names the archive, and leaves its bytes
    // untouched.
    RunResult refused = zelpak({"a", "x.tav", "src"});
    EXPECT_EQ(refused.exitCode, 7) << refused.output;
    EXPECT_NE(refused.output.find("x.tav exists; give -y"), std::string::npos) << refused.output;
    EXPECT_EQ(readFile(dir / "x.tav"), "precious");
    // A volume set is checked by its first volume's name.
    writeFile(dir / "v.tav", "precious");
    // With -v1k the existing-file check is made on v.tav, the first volume's name.
    EXPECT_EQ(zelpak({"a", "-v1k", "v.tav", "src"}).exitCode, 7);
    EXPECT_EQ(readFile(dir / "v.tav"), "precious");
    for (const char* yes : {"-y", "-f"}) {
        writeFile(dir / "x.tav", "precious");
        RunResult r = zelpak({"a", yes, "x.tav", "src"});
        EXPECT_EQ(r.exitCode, 0) << yes << r.output;
        EXPECT_NE(readFile(dir / "x.tav"), "precious");
    }
}

TEST_F(PackerHabits, NamesUseTheSystemSeparatorInListExtractAndTest) {
    ASSERT_EQ(zelpak({"a", "x.tav", "src"}).exitCode, 0);
    // The deep path is built with the platform separator and must appear in the output of list,
    // extract and test.
    const std::string deep = "src" + sep() + "sub" + sep() + "deep" + sep() + "c.txt";
    RunResult l = zelpak({"l", "x.tav"});
    RunResult x = zelpak({"x", "x.tav", "out"});
    RunResult t = zelpak({"t", "x.tav"});
    for (const RunResult* r : {&l, &x, &t}) {
        EXPECT_EQ(r->exitCode, 0) << r->output;
        EXPECT_NE(r->output.find(deep), std::string::npos) << r->output;
    }
    // Extraction keeps the stored relative path under the target folder.
    EXPECT_EQ(readFile(dir / "out/src/sub/deep/c.txt"), "deep text\n");
}

TEST_F(PackerHabits, NotAnArchiveIsSaidInOneLineNamingTheFile) {
    writeFile(dir / "junk.bin", std::string(3000, 'j'));
    writeFile(dir / "empty.bin", "");
    // A 3000-byte file of one letter and an empty file must both give exit 6 and exactly one line,
    // with carriage returns removed so Windows output compares equal.
    for (const char* name : {"junk.bin", "empty.bin"}) {
        for (const char* command : {"x", "l", "t"}) {
            SCOPED_TRACE(std::string(command) + " " + name);
            RunResult r = zelpak({command, name});
            EXPECT_EQ(r.exitCode, 6);
            std::string out = r.output;
            out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
            EXPECT_EQ(out, std::string("zelpak: ") + name + " is not an archive\n");
        }
    }
}

TEST_F(PackerHabits, ReplaceQuestionWithoutATerminalSaysToUseY) {
    ASSERT_EQ(zelpak({"a", "x.tav", "src/a.txt"}).exitCode, 0);
    fs::create_directories(dir / "out");
    writeFile(dir / "out/a.txt", "old");
    // stdin is empty, so instead of asking, extraction fails with 255, says to give -y, prints no
    // "Replace it?" prompt and keeps the old file.
    RunResult r = zelpak({"x", "x.tav", "out"});
    EXPECT_EQ(r.exitCode, 255) << r.output;
    EXPECT_NE(r.output.find("give -y to replace existing files"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Replace it?"), std::string::npos) << r.output;
    EXPECT_EQ(readFile(dir / "out/a.txt"), "old");
}

TEST_F(PackerHabits, VersionAndHelp) {
    RunResult v = zelpak({"--version"});
    EXPECT_EQ(v.exitCode, 0);
    // The version line starts with "zelpak " and holds at least one digit.
    EXPECT_EQ(v.output.compare(0, 7, "zelpak "), 0) << v.output;
    EXPECT_NE(v.output.find_first_of("0123456789"), std::string::npos) << v.output;
    RunResult h = zelpak({"--help"});
    EXPECT_EQ(h.exitCode, 0);
    // Each listed help topic must appear in the --help text.
    for (const char* topic : {"--sfx[=MOD]", "--admin", "-y, -f", "-m3 is the default", "Exit codes"})
        EXPECT_NE(h.output.find(topic), std::string::npos) << topic;
}

#ifndef _WIN32
// The progress line needs a terminal: util-linux's script gives one.
TEST_F(PackerHabits, ProgressLineOnlyOnATerminalAndOnlyForLargeInputs) {
    // Skipped when the script program is not on the PATH.
    if (runProgram("/bin/sh", {"-c", "command -v script"}).exitCode != 0) GTEST_SKIP() << "no script(1)";
    // 12 << 20 = 12582912 bytes, an input large enough for the progress line; the src tree used
    // further down is only a few bytes.
    writeFile(dir / "large.bin", std::string(12 << 20, 'L'));
    const std::string command = toolPath("zelpak") + " a -y -m1 big.tav large.bin";
    // script -q -e -c runs the command on a pseudo-terminal, returns its exit code and writes the
    // typescript to /dev/null.
    RunResult onTerminal = runProgram("script", {"-qec", command, "/dev/null"}, "", dir.path());
    EXPECT_EQ(onTerminal.exitCode, 0) << onTerminal.output;
    // The line is redrawn in place after a carriage return and ends at 100%, followed by the rate
    // and the file name.
    EXPECT_NE(onTerminal.output.find("\r100%"), std::string::npos) << onTerminal.output;
    EXPECT_NE(onTerminal.output.find("MB/s  large.bin"), std::string::npos) << onTerminal.output;
    // Not a terminal: no progress at all.
    RunResult piped = zelpak({"a", "-y", "-m1", "big.tav", "large.bin"});
    EXPECT_EQ(piped.exitCode, 0);
    // Without a terminal, no percent sign may appear anywhere in the output.
    EXPECT_EQ(piped.output.find('%'), std::string::npos) << piped.output;
    // A small input on a terminal: none either.
    RunResult small = runProgram("script", {"-qec", toolPath("zelpak") + " a -y small.tav src", "/dev/null"}, "",
                                 dir.path());
    // Only the absence of the rate is checked for the small input.
    EXPECT_EQ(small.output.find("MB/s"), std::string::npos) << small.output;
}
#endif

}  // namespace
}  // namespace zel::test
