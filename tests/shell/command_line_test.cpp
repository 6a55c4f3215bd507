/*
 * Checks zel::parseCommandLine on raw command lines. Each table case gives the raw line, whether
 * silent must be set, and the exact switch text that must be passed through. A last test feeds an
 * over-long switch part to see where it is cut.
 */
#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    const char* raw;
    bool silent;
    const char* switches;
};

class CommandLineCases : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLineCases, SplitsSwitchesAndFindsSilent) {
    const Case& c = GetParam();
    zel::CommandLine cl;
    zel::parseCommandLine(c.raw, &cl);
    EXPECT_EQ(cl.silent, c.silent) << c.raw;
    EXPECT_EQ(std::string(cl.passThroughSwitches), c.switches) << c.raw;
}

// The switch text starts at the first " /" outside quotes and keeps its leading blank. A silent
// switch must stand alone: "/sx" and "-sx" do not count, while "/a/s" and a later "-s" do.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineCases,
    ::testing::Values(
        Case{"\"C:\\Program Files\\setup.exe\" /s", true, " /s"},
        // Without " /" the silent switch is never looked for.
        Case{"\"C:\\dl\\setup.exe\" -s", false, ""},
        Case{"setup.exe /x -s", true, " /x -s"},
        // The "-s" lies inside quotes.
        Case{"setup.exe /d \"a -s b\"", false, " /d \"a -s b\""},
        Case{"setup.exe /sx", false, " /sx"},
        Case{"setup.exe /S", true, " /S"},
        Case{"\"setup.exe /s", false, ""},
        // A " /" inside the quoted program path does not count.
        Case{"\"C:\\a /s\\setup.exe\" /q", false, " /q"},
        Case{"setup.exe", false, ""},
        Case{"setup.exe /", false, " /"},
        Case{"setup.exe /a/s", true, " /a/s"},
        Case{"setup.exe /a -sx -s", true, " /a -sx -s"}));

// 3000 letters behind " /" outrun the switch buffer, which then holds 1023 characters.
TEST(CommandLine, LongSwitchPartIsCutToTheBuffer) {
    std::string raw = "setup.exe /" + std::string(3000, 'x');
    zel::CommandLine cl;
    zel::parseCommandLine(raw.c_str(), &cl);
    EXPECT_EQ(std::string(cl.passThroughSwitches).size(), 1023u);
}

}  // namespace
