#include "shell/start_flow.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "shell/prompts.h"
#include "shell/run_state.h"
#include "script/script_actions.h"
#include "support/programs.h"
#include "support/recording_shell.h"
#include "sys/process.h"

namespace {

namespace fs = std::filesystem;

TEST(StartFlow, PercentOfShiftsLargeValuesFirst) {
    EXPECT_EQ(zel::percentOf(0, 0), 0u);
    EXPECT_EQ(zel::percentOf(5, 4), 100u);
    EXPECT_EQ(zel::percentOf(2560000, 5120000), 50u);
    EXPECT_EQ(zel::percentOf(2000000, 4000000), 49u);
    EXPECT_EQ(zel::percentOf(0xFFFFFFFFu, 0xFFFFFFFFu), 100u);
}

TEST(StartFlow, SummaryFollowsTheExitCode) {
    EXPECT_EQ(zel::summaryMessageId(9), 131);
    EXPECT_EQ(zel::summaryMessageId(3), 132);
    EXPECT_EQ(zel::summaryMessageId(1), 127);
    EXPECT_EQ(zel::summaryMessageId(2), 127);
}

// A face whose dialogs answer from a script.
class ScriptedFace : public zel::PromptingFace {
public:
    std::vector<zel::ReplaceChoice> replies;
    std::vector<const char*> renames;  // null = Cancel in the rename dialog
    std::vector<const char*> passwords;
    int replaceShown = 0, passwordShown = 0;
    // Where the last password dialog typed, and how much room it had.
    char* typedAt = nullptr;
    size_t typedRoom = 0;

    void runStartDialog() override {}

protected:
    zel::ReplaceChoice replaceDialog(const char*, uint32_t, uint32_t) override {
        ++replaceShown;
        auto c = replies.front();
        replies.erase(replies.begin());
        return c;
    }
    bool renameDialog(char* newName, size_t capacity) override {
        const char* r = renames.front();
        renames.erase(renames.begin());
        if (!r) return false;
        zel::copyTextBounded(newName, capacity, r);
        return true;
    }
    bool passwordDialog(const char*, char* out, size_t capacity) override {
        ++passwordShown;
        typedAt = out;
        typedRoom = capacity;
        const char* p = passwords.front();
        passwords.erase(passwords.begin());
        if (!p) {
            zel::copyTextBounded(out, capacity, "half typed");
            return false;
        }
        zel::copyTextBounded(out, capacity, p);
        return true;
    }
};

// The answer as the letter the engine acts on ("?" for no answer).
std::string ask(ScriptedFace& f, char* name) {
    switch (f.askReplaceFile(name, 1024, 0, 0)) {
    case zel::ReplaceChoice::Yes: return "Y";
    case zel::ReplaceChoice::No: return "N";
    case zel::ReplaceChoice::Rename: return "R";
    case zel::ReplaceChoice::Cancel: return "C";
    case zel::ReplaceChoice::Unavailable: return "?";
    default: return "all";  // never handed to the engine
    }
}

TEST(Prompts, AllAnswersAreRememberedForTheRun) {
    zel::test::resetRunRecords();
    ScriptedFace f;
    char name[1024] = "a.txt";
    f.replies = {zel::ReplaceChoice::Yes, zel::ReplaceChoice::YesToAll};
    EXPECT_EQ(ask(f, name), "Y");
    EXPECT_EQ(ask(f, name), "Y");
    EXPECT_EQ(ask(f, name), "Y");
    EXPECT_EQ(f.replaceShown, 2);

    zel::test::resetRunRecords();
    f.replaceShown = 0;
    f.replies = {zel::ReplaceChoice::No, zel::ReplaceChoice::NoToAll};
    EXPECT_EQ(ask(f, name), "N");
    EXPECT_EQ(ask(f, name), "N");
    EXPECT_EQ(ask(f, name), "N");
    EXPECT_EQ(f.replaceShown, 2);
}

TEST(Prompts, RenameCancelAsksAgainAndLongNamesAreCut) {
    zel::test::resetRunRecords();
    ScriptedFace f;
    char name[1024] = "a.txt";
    std::string longName(100, 'n');
    f.replies = {zel::ReplaceChoice::Rename, zel::ReplaceChoice::Rename};
    f.renames = {nullptr, longName.c_str()};
    EXPECT_EQ(ask(f, name), "R");
    EXPECT_EQ(f.replaceShown, 2);
    EXPECT_EQ(std::string(name), std::string(79, 'n'));
}

// A face that cannot show the question (no window, no terminal) stops the
// run like Cancel: nobody said to replace or to keep the file (an earlier
// engine even asked again forever).
TEST(Prompts, CancelAndAnUnshownQuestionBothStopTheRun) {
    for (auto reply : {zel::ReplaceChoice::Cancel, zel::ReplaceChoice::Unavailable}) {
        zel::test::resetRunRecords();
        ScriptedFace f;
        char name[1024] = "Yes.txt";
        f.replies = {reply};
        EXPECT_EQ(ask(f, name), "C");
        EXPECT_EQ(zel::runState.runState, 1);
        EXPECT_STREQ(name, "Yes.txt");
    }
}

TEST(Prompts, FirstPasswordServesTheRestOfTheRun) {
    zel::test::resetRunRecords();
    ScriptedFace f;
    char out[128];
    f.passwords = {"", "secret"};
    EXPECT_FALSE(f.askPassword(1, "a", out, 128));  // empty: not remembered
    EXPECT_TRUE(f.askPassword(1, "a", out, 128));
    EXPECT_STREQ(out, "secret");
    EXPECT_TRUE(f.askPassword(1, "b", out, 128));
    EXPECT_EQ(f.passwordShown, 2);
    EXPECT_EQ(zel::runState.runState, 0);

    zel::test::resetRunRecords();
    f.passwords = {nullptr};
    EXPECT_FALSE(f.askPassword(1, "a", out, 128));
    EXPECT_EQ(zel::runState.runState, 1);
}

// The dialog's buffer is the prompt's own and dies with it: the wipe of it
// must be one the optimiser keeps. It is read back here without a call in
// between, through a volatile pointer the optimiser cannot see through.
TEST(Prompts, TypedPasswordIsWipedWhetherGivenOrRefused) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "ASan lays out and marks the frames of its own build";
#endif
    for (const char* typed : {"secret", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(typed ? "given" : "refused");
        zel::test::resetRunRecords();
        ScriptedFace f;
        f.passwords = {typed};
        char out[128];
        f.askPassword(1, "a", out, sizeof out);
        ASSERT_NE(f.typedAt, nullptr);
        const volatile char* left = f.typedAt;
        size_t nonZero = 0;
        for (size_t i = 0; i < f.typedRoom; i++) nonZero += left[i] != 0;
        EXPECT_EQ(nonZero, 0u);
    }
}

// Answers are cut to the room the caller gives, and always terminated.
TEST(Prompts, AnswersStayInsideTheCallersBuffer) {
    zel::test::resetRunRecords();
    ScriptedFace f;
    std::string longName(60, 'n');
    f.replies = {zel::ReplaceChoice::Rename};
    f.renames = {longName.c_str()};
    f.passwords = {"a long password"};
    struct Guarded {
        char bytes[24];
        Guarded() { std::memset(bytes, 'X', sizeof bytes); }
        bool untouchedFrom(size_t n) const {
            for (size_t i = n; i < sizeof bytes; i++)
                if (bytes[i] != 'X') return false;
            return true;
        }
    };
    Guarded name;
    std::strcpy(name.bytes, "a.txt");
    EXPECT_EQ(f.askReplaceFile(name.bytes, 8, 0, 0), zel::ReplaceChoice::Rename);
    EXPECT_STREQ(name.bytes, "nnnnnnn");
    EXPECT_TRUE(name.untouchedFrom(8));

    Guarded password;
    EXPECT_TRUE(f.askPassword(1, "a", password.bytes, 5));
    EXPECT_STREQ(password.bytes, "a lo");
    EXPECT_TRUE(password.untouchedFrom(5));
    // The remembered password is whole: a caller with more room gets it all.
    char whole[128];
    EXPECT_TRUE(f.askPassword(1, "a", whole, sizeof whole));
    EXPECT_STREQ(whole, "a long password");
}

TEST(StartFlow, AFatalStopRemovesTheTemporaryFolderThisRunMade) {
    zel::test::resetRunRecords();
    zel::test::TempDir tmp;
    for (const char* name : {"TMPDIR", "TMP", "TEMP"}) zel::setEnvironmentVariable(name, tmp.path().c_str());
    fs::create_directory(tmp / "TavSFX0");
    char made[1024];
    ASSERT_TRUE(zel::createTempFolder(made, sizeof made));
    ASSERT_TRUE(fs::exists(tmp / "TavSFX1"));
    zel::sfxSettings.tempMode = true;
    ScriptedFace f;
    f.finishFatal();
    EXPECT_TRUE(zel::runState.stoppedByFatal);
    EXPECT_FALSE(fs::exists(tmp / "TavSFX1"));
    EXPECT_TRUE(fs::exists(tmp / "TavSFX0"));
    zel::sfxSettings.tempMode = false;
    fs::current_path(fs::temp_directory_path());
}

}  // namespace
