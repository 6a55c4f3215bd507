// The passes of the installer script with a host that records: which
// command acts in which pass, the settings sequences, Text, License, Path,
// SavePath and TempMode.
#include "script/script_runner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "recording_host.h"
#include "sys/platform_services.h"

namespace {

using zel::ScriptPass;
using zel::ScriptSettings;
using zel::test::RecordingHost;
using V = std::vector<std::string>;

// Pairs a recording host with zero-initialised settings. The destructor frees the two texts the
// runner fills as heap strings. pass clears the events first, so it returns only that run's
// events, while settings carry over between passes on the same Script.
struct Script {
    RecordingHost host;
    ScriptSettings settings{};
    ~Script() {
        std::free(settings.introText);
        std::free(settings.licenseText);
    }
    V pass(const char* script, ScriptPass p) {
        host.events.clear();
        zel::runScript(host, settings, script, p);
        return host.events;
    }
};

// One line per command. The License block's "terms" line is also read as a line of its own, and
// ExtSign produces no event in any of the passes tested.
const char ALL_COMMANDS[] =
    "Delete=old.txt\n"
    "Title=T\n"
    "Path=C:\\P\n"
    "Setup=setup.exe\n"
    "TempMode\n"
    "License=L\n{\nterms\n}\n"
    "Presetup=pre.exe\n"
    "ExtSign=whatever\n"
    "Shortcut=D, a.exe\n";

// Each pass reports only its own commands, and the prescan reports none. Path is absolute here, so
// the destination and the entry are the same "C:\P".
TEST(ScriptPasses, EachCommandActsInItsOwnPass) {
    struct Case {
        ScriptPass pass;
        V want;
    } cases[] = {
        {zel::PASS_PRESCAN, V{}},
        {zel::PASS_DIALOG, V{"title:T", "destination:C:\\P|C:\\P"}},
        {zel::PASS_LICENSE, V{"caption:L"}},
        {zel::PASS_AFTER_LICENSE, V{"temp:T\\TavSFX0"}},
        {zel::PASS_PRESETUP, V{"presetup:pre.exe"}},
        {zel::PASS_BEFORE_EXTRACT, V{"delete:old.txt"}},
        {zel::PASS_AFTER_EXTRACT, V{"shortcut:D|a.exe||||"}},
        {zel::PASS_SETUP, V{"setup:setup.exe"}},
    };
    for (const Case& c : cases) {
        // A fresh Script for each pass keeps settings from one pass out of the next.
        Script r;
        EXPECT_EQ(r.pass(ALL_COMMANDS, c.pass), c.want) << c.pass;
    }
    Script none;
    EXPECT_EQ(none.pass(nullptr, zel::PASS_SETUP), V{});
    EXPECT_EQ(none.pass("", zel::PASS_DIALOG), V{});
}

// Case is ignored, but "Title =c" and " Title=d" carry a space in the keyword and do not match. A
// bare "Title" still sets an empty title.
TEST(ScriptPasses, KeywordsMatchInAnyCaseButNothingIsTrimmed) {
    Script r;
    EXPECT_EQ(r.pass("title=a\nTITLE=b\nTitle =c\n Title=d\nTitlex=e\nTitle\n", zel::PASS_DIALOG),
              (V{"title:a", "title:b", "title:"}));
    EXPECT_EQ(r.pass("Setup=a\nSetup=b\n", zel::PASS_SETUP), (V{"setup:a", "setup:b"}));
}

// Bare or non-numeric Silent gives 2. After Silent=1 a later 0 is ignored, yet after 3 it applies.
// A command-line silent of 1 is not lowered by the script. Overwrite with no number or 1 sets
// overwriteAll, 2 sets skipAll, and 0 clears both.
TEST(ScriptPasses, SilentAndOverwriteFollowTheirSequences) {
    struct Case {
        const char* script;
        bool fromCommandLine;
        int silent;
        bool overwriteAll, skipAll;
    } cases[] = {
        {"Silent", false, 2, false, false},
        {"Silent=1", false, 1, false, false},
        {"Silent=0", false, 0, false, false},
        {"Silent=x", false, 2, false, false},
        {"Silent=7", false, 7, false, false},
        {"Silent=1\nSilent=0", false, 1, false, false},
        {"Silent=3\nSilent=0", false, 0, false, false},
        {"Silent=0", true, 1, false, false},
        {"Overwrite", false, 0, true, false},
        {"Overwrite=", false, 0, true, false},
        {"Overwrite=1", false, 0, true, false},
        {"Overwrite=2", false, 0, false, true},
        {"Overwrite=2\nOverwrite=0", false, 0, false, false},
        {"Overwrite=2\nOverwrite=5", false, 0, false, true},
        {"Overwrite=1\nOverwrite=2", false, 0, false, true},
    };
    for (const Case& c : cases) {
        // Both passes are run with fresh settings, showing these values are set the same way in
        // either.
        for (ScriptPass p : {zel::PASS_PRESCAN, zel::PASS_SETUP}) {
            Script r;
            if (c.fromCommandLine) {
                r.settings.silentMode = 1;
                r.settings.silentFromCommandLine = true;
            }
            r.pass(c.script, p);
            EXPECT_EQ(r.settings.silentMode, c.silent) << c.script;
            EXPECT_EQ(r.settings.overwriteAll, c.overwriteAll) << c.script;
            EXPECT_EQ(r.settings.skipAll, c.skipAll) << c.script;
        }
    }
}

// The same Script runs the prescan and then the dialog pass, so the second result builds on the
// first. In the prescan TempMode raises a zero silent mode to 2, while a nonzero one such as 3
// stays. A later Silent=0 lowers it again.
TEST(ScriptPasses, TempModeMakesThePrescanStartByItself) {
    struct Case {
        const char* script;
        int afterPrescan, afterLater;
    } cases[] = {
        {"TempMode", 2, 2},
        {"Silent=0\nTempMode", 2, 0},
        {"TempMode\nSilent=0", 0, 0},
        {"Silent=3\nTempMode", 3, 3},
    };
    for (const Case& c : cases) {
        Script r;
        r.pass(c.script, zel::PASS_PRESCAN);
        EXPECT_TRUE(r.settings.tempMode);
        EXPECT_EQ(r.settings.silentMode, c.afterPrescan) << c.script;
        r.pass(c.script, zel::PASS_DIALOG);
        EXPECT_EQ(r.settings.silentMode, c.afterLater) << c.script;
    }
}

// Text pieces are joined with "<br>", so an empty "Text=" still adds one. A bare Text takes the
// block that follows.
TEST(ScriptPasses, TextPiecesJoinWithBreaksAndBlocksAreRead) {
    Script r;
    r.pass("Text=A\ntext=B\n", zel::PASS_DIALOG);
    EXPECT_STREQ(r.settings.introText, "A<br>B");

    Script block;
    block.pass("Text\n{\nLine one   \n}\nText=\n", zel::PASS_DIALOG);
    EXPECT_STREQ(block.settings.introText, "Line one\r\n<br>");

    // The block's lines are commands too.
    Script inside;
    EXPECT_EQ(inside.pass("Text\n{\nSetup=x.exe\n}\n", zel::PASS_SETUP), V{"setup:x.exe"});
    EXPECT_EQ(inside.settings.introText, nullptr);
}

// Only "License=Terms" yields a caption event; the bare License sets text but no caption.
TEST(ScriptPasses, LicenseTakesItsBlockAndTheLastOneWins) {
    Script r;
    r.pass("License\n{\nfirst\n}\nLicense=Terms\n{\nsecond\n}\n", zel::PASS_LICENSE);
    EXPECT_STREQ(r.settings.licenseText, "second\r\n");
    EXPECT_EQ(r.host.events, V{"caption:Terms"});

    // Without a block every following line up to a "}" line is the licence.
    Script open;
    open.pass("License\nline a\nline b\n", zel::PASS_LICENSE);
    EXPECT_STREQ(open.settings.licenseText, "line a\r\nline b\r\n");
    Script none;
    none.pass("Text=x\n", zel::PASS_LICENSE);
    EXPECT_EQ(none.settings.licenseText, nullptr);
}

// With saving enabled, the resolved path is looked up under the name savedPathValueName gives it.
// The remembered path becomes the destination, while the resolved one is the entry and
// defaultPath.
TEST(ScriptPasses, PathIsResolvedAndRememberedUnderItsName) {
    Script r;
    r.host.programFiles = "C:\\Program Files";
    r.settings.savePathEnabled = true;
    r.host.remembered = "D:\\Mine";
    EXPECT_EQ(r.pass("Path=App\n", zel::PASS_DIALOG),
              (V{"recall:C%%Program Files%App", "destination:D:\\Mine|C:\\Program Files\\App"}));
    EXPECT_STREQ(r.settings.defaultPath, "C:\\Program Files\\App");

    // Saving is off, so there is no recall. The trailing backslash of the folder is not doubled,
    // and each Path line issues its own destination.
    Script plain;
    plain.host.programFiles = "C:\\PF\\";
    EXPECT_EQ(plain.pass("Path=a\nPath=b\n", zel::PASS_DIALOG),
              (V{"destination:C:\\PF\\a|C:\\PF\\a", "destination:C:\\PF\\b|C:\\PF\\b"}));
}

// A ".\" prefix gives a bare relative path, not one joined to the folder. Drive, UNC and
// root-relative paths are kept. Other relative paths are joined to Program Files when it is known.
// A leading or trailing quote is stripped, but an inner one stays.
TEST(ScriptPaths, ResolutionFollowsTheValuesForm) {
    struct Case {
        const char* value;
        const char* programFiles;
        const char* want;
    } cases[] = {
        {".\\sub", "C:\\PF", "sub"},
        {"D:\\Apps\\X", "C:\\PF", "D:\\Apps\\X"},
        {"\\\\srv\\share\\X", "C:\\PF", "\\\\srv\\share\\X"},
        {"\\opt\\x", "C:\\PF", "\\opt\\x"},
        {"Apps\\X", "C:\\PF", "C:\\PF\\Apps\\X"},
        {"Apps\\X", "C:\\", "C:\\Apps\\X"},
        {"Apps\\X", "", "Apps\\X"},
        {"\"C:\\My Apps\\X\"", "", "C:\\My Apps\\X"},
        {"C:\\My Apps\\X\"", "", "C:\\My Apps\\X"},
        {"\"Apps", "C:\\PF", "C:\\PF\\Apps"},
        {"\"a\"b", "", "a\"b"},
    };
    for (const Case& c : cases) {
        char out[1024];
        ASSERT_TRUE(zel::resolvePathValue(c.value, c.programFiles, out, sizeof out)) << c.value;
        EXPECT_STREQ(out, c.want) << c.value;
    }
    // A result that does not fit is refused, never cut into another folder.
    std::string pf(1000, 'p'), value(30, 'v');
    char out[1024] = "old";
    // 1000 + 1 separator + 30 = 1031 characters cannot fit in 1024 bytes, so resolution fails.
    // With 992 the sum is exactly 1023, which leaves room for the terminator.
    EXPECT_FALSE(zel::resolvePathValue(value.c_str(), pf.c_str(), out, sizeof out));
    EXPECT_TRUE(zel::resolvePathValue(value.c_str(), std::string(992, 'p').c_str(), out, sizeof out));
    EXPECT_EQ(std::strlen(out), 1023u);

    // In the runner, the refused path gives no destination event and leaves defaultPath empty.
    Script r;
    r.host.programFiles = pf;
    EXPECT_EQ(r.pass(("Path=" + value).c_str(), zel::PASS_DIALOG), V{});
    EXPECT_STREQ(r.settings.defaultPath, "");
}

// Each ":" and each slash of either kind becomes "%", so "C:\" turns into "C%%".
TEST(ScriptPaths, SavedPathValueNames) {
    struct Case {
        const char* path;
        const char* want;
    } cases[] = {
        {"C:\\Program Files\\App", "C%%Program Files%App"},
        {"/opt/app", "%opt%app"},
        {"\\\\srv\\s", "%%srv%s"},
        {"plain", "plain"},
    };
    for (const Case& c : cases) {
        char out[1024];
        zel::savedPathValueName(c.path, out, sizeof out);
        EXPECT_STREQ(out, c.want) << c.path;
    }
    // A 5-byte buffer holds four characters and the terminator: "C%%a".
    char small[5];
    zel::savedPathValueName("C:\\abcdef", small, sizeof small);
    EXPECT_STREQ(small, "C%%a");
}

// A comma separates the title ahead of an "@" ("a@b,c"), and a trailing "@" with nothing after it
// stays in the question. "\n" and "\\" are unescaped, while "\x" is kept.
TEST(ScriptTempMode, QuestionForms) {
    struct Case {
        const char* value;
        const char* question;
        const char* title;
    } cases[] = {
        {"Extract now?@Setup", "Extract now?", "Setup"},
        {"Extract now?,Setup", "Extract now?", "Setup"},
        {"\"Now, or later?\",Setup", "Now, or later?", "Setup"},
        {"a@b,c", "a@b", "c"},
        {"Only a question", "Only a question", ""},
        {"Ends in at@", "Ends in at@", ""},
        {"Line one\\nLine two \\\\ \\x@T", "Line one\nLine two \\ \\x", "T"},
    };
    for (const Case& c : cases) {
        char q[zel::SCRIPT_LINE_CAPACITY], t[zel::SCRIPT_LINE_CAPACITY];
        zel::tempModeQuestion(c.value, q, t);
        EXPECT_STREQ(q, c.question) << c.value;
        EXPECT_STREQ(t, c.title) << c.value;
    }
}

// A script-level Silent=1 does not stop the question, but silence from the command line does. A
// TempMode with no value asks nothing.
TEST(ScriptTempMode, AsksUnlessSilentFromTheCommandLineAndStopsWhenDeclined) {
    Script asks;
    EXPECT_EQ(asks.pass("TempMode=Go?@Setup\nSilent=1\n", zel::PASS_AFTER_LICENSE),
              (V{"temp:T\\TavSFX0", "ask:Go?|Setup"}));
    EXPECT_FALSE(asks.settings.tempModeDeclined);

    Script quiet;
    quiet.settings.silentMode = 1;
    quiet.settings.silentFromCommandLine = true;
    EXPECT_EQ(quiet.pass("TempMode=Go?@Setup\n", zel::PASS_AFTER_LICENSE), V{"temp:T\\TavSFX0"});

    Script empty;
    EXPECT_EQ(empty.pass("TempMode\n", zel::PASS_AFTER_LICENSE), V{"temp:T\\TavSFX0"});

    // After the first question is declined nothing else happens in the pass: "Again?" is never
    // asked and no second temp event appears.
    Script declined;
    declined.host.answerTempMode = false;
    EXPECT_EQ(declined.pass("TempMode=Go?\nTempMode=Again?\nTitle=x\n", zel::PASS_AFTER_LICENSE),
              (V{"temp:T\\TavSFX0", "ask:Go?|"}));
    EXPECT_TRUE(declined.settings.tempModeDeclined);
}

TEST(ScriptPasses, FileValuesTakeEitherSlashOnLinux) {
    Script r;
    // When SCRIPT_SLASH_SEPARATES_FOLDERS is true, "/" in file values becomes "\"; otherwise the
    // values keep "/".
    std::string slash = zel::SCRIPT_SLASH_SEPARATES_FOLDERS ? "\\" : "/";
    EXPECT_EQ(r.pass("Delete=sub/old*.txt\n", zel::PASS_BEFORE_EXTRACT), V{"delete:sub" + slash + "old*.txt"});
    // Field 2 (the target) and field 4 (the description) stay as written.
    EXPECT_EQ(r.pass("Shortcut=P, bin/app, Vendor/Tools, a/b, n/m, i/c.png\n", zel::PASS_AFTER_EXTRACT),
              V{"shortcut:P|bin/app|Vendor" + slash + "Tools|a/b|n" + slash + "m|i" + slash + "c.png"});
}

}  // namespace
