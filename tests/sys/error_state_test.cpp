/*
 * Checks how recordErrorCode merges successive codes into errorState.code, that fatalStop and
 * reportSeekError end the process with set codes, and how reportMessage, appendErrorLine and
 * formatMessage show and count errors through a RecordingShell. resetRunRecords runs first in the
 * tests that record, so earlier codes and counts do not carry over.
 */
#include "sys/error_state.h"

#include <gtest/gtest.h>

#include "resources/messages.h"
#include "shell/run_state.h"
#include "support/recording_shell.h"

namespace {

using zel::errorState;
using zel::recordErrorCode;

// A run of codes fed to recordErrorCode in order, and the code expected afterwards.
struct Sequence {
    std::vector<int> codes;
    int result;
};

class CombineCodes : public ::testing::TestWithParam<Sequence> {};

TEST_P(CombineCodes, LaterWarningsNeverHideErrors) {
    zel::test::resetRunRecords();
    for (int c : GetParam().codes) recordErrorCode(c);
    EXPECT_EQ(errorState.code, GetParam().result);
}

// Order matters: {1, 255} keeps 1 while {255, 1} keeps 255, and in this table 3 wins every pair it
// is in.
INSTANTIATE_TEST_SUITE_P(Table, CombineCodes,
                         ::testing::Values(Sequence{{1, 3}, 3}, Sequence{{3, 1}, 3}, Sequence{{1, 2}, 2},
                                           Sequence{{3, 2}, 3}, Sequence{{9, 3}, 3}, Sequence{{255, 3}, 3},
                                           Sequence{{3, 255}, 3}, Sequence{{2, 1}, 2}, Sequence{{1, 255}, 1},
                                           Sequence{{255, 1}, 255}, Sequence{{5, 6, 8}, 8}, Sequence{{2, 9}, 9}));

// The code passed to fatalStop wins over the 3 already recorded, and a call with nothing recorded
// exits with its own 8.
TEST(FatalStop, ExitsWithItsOwnCodeNotTheCombinedOne) {
    EXPECT_EXIT(
        {
            zel::test::resetRunRecords();
            recordErrorCode(3);
            zel::fatalStop(255);
        },
        ::testing::ExitedWithCode(255), "");
    EXPECT_EXIT(zel::fatalStop(8), ::testing::ExitedWithCode(8), "");
}

TEST(FatalStop, SeekErrorShowsNoLineAndExitsTwo) {
    // Only the exit code 2 is checked; an empty pattern matches any stderr.
    EXPECT_EXIT(
        {
            zel::test::resetRunRecords();
            zel::test::RecordingShell sh;
            zel::reportSeekError("a.bin");
            // Not reached.
        },
        ::testing::ExitedWithCode(2), "");
}

TEST(Reporting, CancelSilencesReportErrorButNotAppendErrorLine) {
    zel::test::resetRunRecords();
    zel::test::RecordingShell sh;
    // Message 113 puts the file name into its text. After raiseRunState(1) reportMessage shows
    // nothing and does not count, but appendErrorLine still adds a line, so the count reaches 2.
    zel::reportMessage(113, "a.txt");
    ASSERT_EQ(sh.errors().size(), 1u);
    EXPECT_EQ(sh.errors()[0], "CRC failed in a.txt");
    zel::raiseRunState(1);
    zel::reportMessage(113, "b.txt");
    EXPECT_EQ(sh.errors().size(), 1u);
    zel::shell().appendErrorLine(zel::loadText(115), "c.txt");
    EXPECT_EQ(sh.errors().size(), 2u);
    EXPECT_EQ(zel::runState.errorCount, 2);
}

TEST(Reporting, TextlessIdsShowNothingAndNullOnlyCounts) {
    zel::test::resetRunRecords();
    zel::test::RecordingShell sh;
    // These ids have no text: reporting them adds no line and no count. A null line still counts
    // once.
    for (int id : {516, 835, 996, 1030, 1110, 1135, 1136, 1137}) zel::reportMessage(id, "x");
    EXPECT_TRUE(sh.lines.empty());
    EXPECT_EQ(zel::runState.errorCount, 0);
    zel::shell().appendErrorLine(nullptr, nullptr);
    EXPECT_TRUE(sh.lines.empty());
    EXPECT_EQ(zel::runState.errorCount, 1);
}

TEST(Reporting, FormatNeverReadsMissingArguments) {
    char out[1024];
    // Only one argument is given: the first %s takes it, the later %s and %d stay as written, and
    // %% becomes %.
    zel::formatMessage(out, "%s and %s %d %%", "a");
    EXPECT_STREQ(out, "a and %s %d %");
}

}  // namespace
