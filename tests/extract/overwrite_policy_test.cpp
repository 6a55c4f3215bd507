// The overwrite policy: the answers of the replace question, and an old
// file that survives a failed or cancelled replacement.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "extract_fixture.h"

namespace zel::test {
namespace {

namespace fs = std::filesystem;

// Before each test, out/ holds old a.txt and b.txt. The archive has new versions of both plus
// c.txt, which does not exist yet, so at most two replace questions can come up.
class OverwriteTest : public ExtractTest {
protected:
    void SetUp() override {
        ExtractTest::SetUp();
        fs::create_directories(out(""));
        writeFile(out("a.txt"), "old a");
        writeFile(out("b.txt"), "old b");
        archive = buildArchive({file("a.txt", "new a"), file("b.txt", "new b"), file("c.txt", "new c")});
    }
    std::vector<uint8_t> archive;
};

// answers are fed in order. a and b are the expected contents after the run, and questions is how
// many replace questions were asked.
struct PolicyCase {
    const char* label;
    std::vector<std::string> answers;
    const char* a;
    const char* b;
    size_t questions;
};

TEST_F(OverwriteTest, AnswersDecideEachExistingFile) {
    const PolicyCase cases[] = {
        {"yes, no", {"Y", "N"}, "new a", "old b", 2},
        {"no, yes", {"N", "Y"}, "old a", "new b", 2},
        {"yes to all", {"A"}, "new a", "new b", 1},
        {"no to all", {"L"}, "old a", "old b", 1},
        {"no way to ask keeps the file", {"U", "Y"}, "old a", "new b", 2},
    };
    // Each case restores both old files and removes c.txt, so every case starts from the same
    // state whatever the case before it did. "A" and "L" are asked once, because that answer also
    // covers b.txt.
    for (const PolicyCase& c : cases) {
        SCOPED_TRACE(c.label);
        resetRunRecords();
        shell.lines.clear();
        shell.replaceAsked.clear();
        writeFile(out("a.txt"), "old a");
        writeFile(out("b.txt"), "old b");
        fs::remove(out("c.txt"));
        shell.replaceAnswers = c.answers;
        EXPECT_EQ(extract(archive), 0);
        EXPECT_EQ(readFile(out("a.txt")), c.a);
        EXPECT_EQ(readFile(out("b.txt")), c.b);
        EXPECT_EQ(readFile(out("c.txt")), "new c");
        EXPECT_EQ(shell.replaceAsked.size(), c.questions);
        EXPECT_TRUE(shell.errors().empty());
        EXPECT_EQ(leftovers(), 0);
    }
}

// The "R:" answer carries the new path: a's data goes there, a.txt stays, and "N" keeps b.txt.
TEST_F(OverwriteTest, RenameToANewNameKeepsTheOldFile) {
    shell.replaceAnswers = {"R:" + enginePath(out("renamed.txt")), "N"};
    EXPECT_EQ(extract(archive), 0);
    EXPECT_EQ(readFile(out("a.txt")), "old a");
    EXPECT_EQ(readFile(out("renamed.txt")), "new a");
    EXPECT_EQ(readFile(out("b.txt")), "old b");
}

TEST_F(OverwriteTest, RenameToAnExistingNameAsksAgain) {
    // The second question is about the rename target and is answered "Y". The third, "N", answers
    // the b.txt entry itself.
    shell.replaceAnswers = {"R:" + enginePath(out("b.txt")), "Y", "N"};
    EXPECT_EQ(extract(archive), 0);
    ASSERT_GE(shell.replaceAsked.size(), 2u);
    EXPECT_EQ(shell.replaceAsked[1], enginePath(out("b.txt")));
    EXPECT_EQ(readFile(out("a.txt")), "old a");
    EXPECT_EQ(readFile(out("b.txt")), "new a");  // a's data under b's name, then b was declined
}

TEST_F(OverwriteTest, NeverAskReplacesWithoutAQuestion) {
    // With neverAsk set, both existing files are replaced and no question is recorded.
    EXPECT_EQ(extract(archive, true), 0);
    EXPECT_TRUE(shell.replaceAsked.empty());
    EXPECT_EQ(readFile(out("a.txt")), "new a");
    EXPECT_EQ(readFile(out("b.txt")), "new b");
}

TEST_F(OverwriteTest, ReadOnlyFileIsReplaced) {
    // Removing every write bit makes a.txt read-only. "Y" still replaces it, with no temporary
    // left behind.
    fs::permissions(out("a.txt"), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    shell.replaceAnswers = {"Y", "N"};
    EXPECT_EQ(extract(archive), 0);
    EXPECT_EQ(readFile(out("a.txt")), "new a");
    EXPECT_EQ(leftovers(), 0);
}

TEST_F(OverwriteTest, FailedCrcLeavesTheOldFileUntouched) {
    std::vector<uint8_t> bytes = buildArchive({file("a.txt", "DAMAGE-ME new")});
    damage(&bytes, "DAMAGE-ME");
    // "Y" is ready, yet the CRC failure leaves a.txt as it was and no temporary sibling remains.
    shell.replaceAnswers = {"Y"};
    EXPECT_EQ(extract(bytes), 3);
    EXPECT_TRUE(errorSaid("CRC failed in a.txt"));
    EXPECT_EQ(readFile(out("a.txt")), "old a");
    EXPECT_EQ(leftovers(), 0);
}

TEST_F(OverwriteTest, CancelEndsWith255AndKeepsTheOldFile) {
    // The archive is written here because run() in the death-test child finds it through the
    // shared folder. The checks that follow run in the parent on that same folder.
    writeFile(archivePath(), std::string(archive.begin(), archive.end()));
    shell.replaceAnswers = {"C"};
    expectUserBreak([&] { run(); });
    EXPECT_EQ(readFile(out("a.txt")), "old a");
    EXPECT_EQ(readFile(out("b.txt")), "old b");
    // The cancel comes at the first question, so c.txt, which comes later, is never reached.
    EXPECT_FALSE(fileExists(out("c.txt")));
    EXPECT_EQ(leftovers(), 0);
}

TEST_F(OverwriteTest, CancelAfterAReplacementDeletesOnlyTheUnfinishedOutput) {
    // Yes for a, then cancel at b: a is replaced, b keeps its old content.
    writeFile(archivePath(), std::string(archive.begin(), archive.end()));
    shell.replaceAnswers = {"Y", "C"};
    expectUserBreak([&] { run(); });
    EXPECT_EQ(readFile(out("a.txt")), "new a");
    EXPECT_EQ(readFile(out("b.txt")), "old b");
    EXPECT_EQ(leftovers(), 0);
}

// Each progress call sleeps 15 ms and then raises run state 1. The data is 4 << 20 = 4194304 bytes
// of 'z'.
TEST_F(OverwriteTest, CancelWhileWritingDeletesTheUnfinishedOutput) {
    // The user cancels while a large replacement is being written: the run
    // ends with 255, the half-written output is gone, the old file stays.
    class SlowCancellingShell : public RecordingShell {
    public:
        void showProgress(uint64_t, uint64_t, uint64_t, uint64_t) override {
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
            raiseRunState(1);
        }
    };
    std::string big(4 << 20, 'z');
    writeFile(archivePath(), [&] {
        std::vector<uint8_t> b = buildArchive({file("a.txt", big), file("new.txt", "n")});
        return std::string(b.begin(), b.end());
    }());
    shell.replaceAnswers = {"Y"};
    expectUserBreak([&] {
        SlowCancellingShell slow;
        slow.replaceAnswers = {"Y"};
        run();
    });
    EXPECT_EQ(readFile(out("a.txt")), "old a");
    // new.txt comes after the cancelled entry and is never written.
    EXPECT_FALSE(fileExists(out("new.txt")));
    EXPECT_EQ(leftovers(), 0);
}

TEST_F(OverwriteTest, CancelWithNothingExtractedIsAUserBreakNotAWarning) {
    // The user cancels at the first announcement: the code is 255, not 1.
    class CancellingShell : public RecordingShell {
    public:
        // Raising run state 1 and returning false at the first announcement. Here extract returns
        // 255 instead of the process exiting.
        bool announceFile(const char*, bool) override {
            raiseRunState(1);
            return false;
        }
    } cancelling;
    EXPECT_EQ(extract(archive), 255);
    EXPECT_EQ(readFile(out("a.txt")), "old a");
}

}  // namespace
}  // namespace zel::test
