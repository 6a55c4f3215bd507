// zelpak check-script and the script warnings of zelpak a -z: which lines
// of an installer script are reported, and what the exit codes say.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/programs.h"

namespace zel {
namespace {

using test::runProgram;
using test::toolPath;

struct Warning {
    int line;
    std::string text;
};

// The "NAME:LINE: warning: TEXT" lines of an output.
std::vector<Warning> warningsOf(const std::string& output) {
    std::vector<Warning> out;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        const size_t tag = line.find(": warning: ");
        if (tag == std::string::npos) continue;
        const size_t colon = line.rfind(':', tag - 1);
        out.push_back({std::atoi(line.c_str() + colon + 1), line.substr(tag + 11)});
    }
    return out;
}

std::string listOf(const std::vector<Warning>& warnings) {
    std::string s;
    for (const Warning& w : warnings) s += std::to_string(w.line) + ": " + w.text + "\n";
    return s;
}

class ScriptCheckTest : public ::testing::Test {
protected:
    // Runs check-script on text (lines joined by CR LF) with the given
    // files next to it as the archive's contents.
    std::vector<Warning> check(const std::vector<std::string>& lines, const std::vector<std::string>& files = {},
                               int* exitCode = nullptr, bool strict = false) {
        std::string text;
        for (const std::string& l : lines) text += l + "\r\n";
        test::writeFile(dir / "script.txt", text);
        std::vector<std::string> args = {"check-script"};
        if (strict) args.push_back("--strict");
        args.push_back("script.txt");
        for (const std::string& f : files) {
            test::writeFile(dir / f, "x");
            args.push_back(f);
        }
        const test::RunResult r = runProgram(toolPath("zelpak"), args, "", dir.path());
        if (exitCode) *exitCode = r.exitCode;
        return warningsOf(r.output);
    }

    test::TempDir dir;
};

// Each faulty line gives one warning that names what is wrong; the correct
// lines around them give none.
TEST_F(ScriptCheckTest, ReportsEachMistakeAtItsLine) {
    const std::vector<std::string> script = {
        "Path =x",                      // 1 blank before "="
        "Setpu=setup.exe",              // 2 two letters swapped
        "Silent = 1",                   // 3 blanks on both sides
        "title=My App",                 // 4 fine: keywords ignore case
        "Overwrite",                    // 5 fine without value
        "Shortcut=D, \"\", , Desc",     // 6 empty target
        "Shortcut=D, app.exe, , Desc",  // 7 fine
        "Setup=missing.exe /q",         // 8 not in the archive
        "Setup=\"app.exe\" /q",         // 9 fine: quoted, in the archive
        "Presetup=tool",                // 10 fine: tool.exe is in the archive
        "Setup=%windir%\\notepad.exe",  // 11 fine: left to the installing system
        "Setup=C:\\Tools\\x.exe",       // 12 fine: absolute
        "Presetup=.\\App.EXE",          // 13 fine: names compare without case
        "TmpMode",                      // 14 one letter missing
        "Text=Thanks for choosing us",  // 15 fine
        "Nothing to see here",          // 16 fine: prose, not a keyword
        "Shortcut=P",                   // 17 no target at all
        "Setup=",                       // 18 no program
    };
    const std::vector<Warning> w = check(script, {"app.exe", "tool.exe"});
    const std::vector<std::pair<int, std::string>> expected = {
        {1, "'Path ' is not the command Path"},
        {2, "did you mean Setup?"},
        {3, "'Silent ' is not the command Silent"},
        {6, "Shortcut without a target"},
        {8, "'missing.exe' is not in the archive"},
        {14, "did you mean TempMode?"},
        {17, "Shortcut without a target"},
        {18, "Setup without a program"},
    };
    ASSERT_EQ(w.size(), expected.size()) << listOf(w);
    for (size_t i = 0; i < expected.size(); i++) {
        EXPECT_EQ(w[i].line, expected[i].first) << listOf(w);
        EXPECT_NE(w[i].text.find(expected[i].second), std::string::npos) << listOf(w);
    }
}

// Text without value and License take a block: "{" lines at its start are
// skipped and a line starting with "}" ends it.
TEST_F(ScriptCheckTest, BlocksOfTextAndLicense) {
    struct Case {
        const char* name;
        std::vector<std::string> script;
        std::vector<std::pair<int, std::string>> expected;
    };
    const std::vector<Case> cases = {
        {"closed blocks, prose inside them is no keyword",
         {"Text", "{", "Next: Tets the Titel", "Setpu=ignored as prose", "}", "License=Terms", "{", "You agree.", "}"},
         {}},
        {"licence as the last line", {"Title=x", "License"}, {{2, "License without a block: nothing follows"}}},
        {"licence without an opening brace",
         {"License", "You agree.", "}", "Path=x"},
         {{1, "License without a block"}}},
        {"block never closed",
         {"Text", "{", "Hello", "Path=C:\\x"},
         {{1, "block of Text is never closed"}}},
        {"licence without braces at all",
         {"License=Terms", "You agree."},
         {{1, "License without a block"}, {1, "block of License is never closed"}}},
        {"Text with a value takes no block", {"Text=Hello", "Title=x"}, {}},
        {"a line longer than the limit", {"Title=" + std::string(4100, 'a')}, {{1, "longer than 4095"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Warning> w = check(c.script);
        ASSERT_EQ(w.size(), c.expected.size()) << listOf(w);
        for (size_t i = 0; i < w.size(); i++) {
            EXPECT_EQ(w[i].line, c.expected[i].first) << listOf(w);
            EXPECT_NE(w[i].text.find(c.expected[i].second), std::string::npos) << listOf(w);
        }
    }
}

TEST_F(ScriptCheckTest, StrictTurnsWarningsIntoExitCodeOne) {
    int code = -1;
    EXPECT_EQ(check({"Path =x"}, {}, &code).size(), 1u);
    EXPECT_EQ(code, 0);
    check({"Path =x"}, {}, &code, true);
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(check({"Path=x"}, {}, &code, true).empty());
    EXPECT_EQ(code, 0);
}

// zelpak a -z warns the same way and still writes the archive with the
// script as its comment; --strict changes only the exit code.
TEST_F(ScriptCheckTest, AddWarnsAndStillWritesTheArchive) {
    const std::string script = "Setpu=app.exe\r\nSetup=app.exe\r\n";
    test::writeFile(dir / "script.txt", script);
    test::writeFile(dir / "app.exe", "x");
    for (bool strict : {false, true}) {
        SCOPED_TRACE(strict ? "--strict" : "plain");
        std::vector<std::string> args = {"a", "-y", "-z", "script.txt", "out.tav", "app.exe"};
        if (strict) args.insert(args.begin() + 1, "--strict");
        const test::RunResult r = runProgram(toolPath("zelpak"), args, "", dir.path());
        EXPECT_EQ(r.exitCode, strict ? 1 : 0) << r.output;
        const std::vector<Warning> w = warningsOf(r.output);
        ASSERT_EQ(w.size(), 1u) << r.output;
        EXPECT_EQ(w[0].line, 1);
        EXPECT_NE(w[0].text.find("did you mean Setup?"), std::string::npos);
        const test::RunResult comment = runProgram(toolPath("zelpak"), {"cw", "out.tav"}, "", dir.path());
        EXPECT_EQ(comment.output, script);
    }
}

// Scripts saved with a byte-order mark (UTF-8, UTF-16) are checked as the
// text the installer gets: the mark is not part of the first keyword.
TEST_F(ScriptCheckTest, ScriptsWithAByteOrderMark) {
    const std::string utf8 = "Silent = 1\r\nTitle=Caf\xC3\xA9\r\nSetpu=x\r\n";
    std::string utf16 = "\xFF\xFE";
    for (char16_t u : std::u16string(u"Silent = 1\r\nTitle=Caf\u00E9\r\nSetpu=x\r\n")) {
        utf16 += static_cast<char>(u & 0xFF);
        utf16 += static_cast<char>(u >> 8);
    }
    for (const std::string& text : {"\xEF\xBB\xBF" + utf8, utf16}) {
        test::writeFile(dir / "script.txt", text);
        const test::RunResult r = runProgram(toolPath("zelpak"), {"check-script", "script.txt"}, "", dir.path());
        const std::vector<Warning> w = warningsOf(r.output);
        ASSERT_EQ(w.size(), 2u) << r.output;
        EXPECT_EQ(w[0].line, 1);
        EXPECT_NE(w[0].text.find("is not the command Silent"), std::string::npos);
        EXPECT_EQ(w[1].line, 3);
        EXPECT_NE(w[1].text.find("did you mean Setup?"), std::string::npos);
    }
}

}  // namespace
}  // namespace zel
