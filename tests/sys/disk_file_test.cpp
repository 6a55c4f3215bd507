/*
 * Exercises DiskFile through real files in a SysTemp folder: creating, writing, reading, seeking,
 * truncating and closing, plus the shared openFileTable that closeAllFiles walks. In these tests a
 * created file that is still unfinished is removed when its object is destroyed or when fatalStop
 * ends the process, unless allowDelete is cleared; opened files are left in place. Checked opens
 * and creates show a line through the active shell and may record an error code. Death tests run
 * their body in a child process, so the parent checks the files only after the child has exited.
 * The last tests use POSIX symlinks and /dev/full and are left out on Windows.
 */
#include "sys/disk_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "sys/error_state.h"
#include "support/recording_shell.h"
#include "sys/paths.h"
#include "sys/process.h"
#include "sys_temp.h"

namespace {

using zel::DiskFile;
using zel::SeekOrigin;
namespace fs = std::filesystem;

TEST(DiskFile, CreateWriteReadSeekAndSize) {
    zel::test::SysTemp t;
    std::string n = t.at("data.bin");
    DiskFile f;
    ASSERT_TRUE(f.create(n.c_str()));
    EXPECT_TRUE(f.createdHere);
    std::vector<uint8_t> bytes(100);
    for (int i = 0; i < 100; ++i) bytes[i] = static_cast<uint8_t>(i);
    f.write(bytes.data(), bytes.size());
    f.write(nullptr, 0);  // nothing
    EXPECT_EQ(f.fileSize(), 100);
    EXPECT_EQ(f.tell(), 100);  // fileSize keeps the position
    // Seeking -10 from the end of 100 bytes lands at 90; getByte returns the byte there, which
    // equals its offset, and moves on to 91, so the seek of -21 from the current position gives
    // 70.
    f.seek(-10, SeekOrigin::END);
    EXPECT_EQ(f.tell(), 90);
    EXPECT_EQ(f.getByte(), 90);
    f.seek(-21, SeekOrigin::CURRENT);
    EXPECT_EQ(f.tell(), 70);
    uint8_t buf[64];
    // Only 30 bytes remain after offset 70, so a 64-byte read returns 30 and stops at the end; a
    // second read returns 0, and getByte at the end returns 0 here.
    EXPECT_EQ(f.read(buf, sizeof buf), 30);
    EXPECT_EQ(buf[0], 70);
    EXPECT_EQ(f.read(buf, sizeof buf), 0);
    EXPECT_EQ(f.getByte(), 0);
    // truncateHere cuts the file at the current position, so the length becomes 50 both through
    // the object and on disk after close.
    f.seek(50, SeekOrigin::START);
    EXPECT_TRUE(f.truncateHere());
    EXPECT_EQ(f.fileSize(), 50);
    EXPECT_TRUE(f.close());
    EXPECT_EQ(fs::file_size(t.fs("data.bin")), 50u);

    DiskFile r;
    // Opening with open rather than create leaves createdHere false, keeps the 8-bit name as given
    // and leaves the wide name empty.
    ASSERT_TRUE(r.open(n.c_str()));
    EXPECT_FALSE(r.createdHere);
    EXPECT_STREQ(r.name, n.c_str());
    EXPECT_EQ(r.wideName[0], 0);
    EXPECT_EQ(r.fileSize(), 50);
}

TEST(DiskFile, ReserveSizeGivesLengthAndRewinds) {
    zel::test::SysTemp t;
    DiskFile f;
    ASSERT_TRUE(f.create(t.at("big.bin").c_str()));
    // reserveSize sets the length to 1000 but leaves the position at 0.
    f.reserveSize(1000);
    EXPECT_EQ(f.tell(), 0);
    EXPECT_EQ(f.fileSize(), 1000);
    f.close();
    EXPECT_EQ(fs::file_size(t.fs("big.bin")), 1000u);
}

TEST(DiskFile, ClosedObjectSeeksNothingAndCountsCloses) {
    DiskFile f;
    // On an object that was never opened, seekRaw still returns true, and each close call succeeds
    // and is counted in closeCount.
    EXPECT_TRUE(f.seekRaw(10, SeekOrigin::START));
    EXPECT_TRUE(f.close());
    EXPECT_TRUE(f.close());
    EXPECT_EQ(f.closeCount, 2u);
    // With reports off, tell and read on the unopened object return -1.
    f.reportErrors = false;
    EXPECT_EQ(f.tell(), -1);
    uint8_t b;
    EXPECT_EQ(f.read(&b, 1), -1);
}

TEST(DiskFile, SavedPositionRestoresUnlessClosedInBetween) {
    zel::test::SysTemp t;
    t.put("a.bin", std::string(64, 'x'));
    DiskFile f;
    ASSERT_TRUE(f.open(t.at("a.bin").c_str()));
    f.seek(5, SeekOrigin::START);
    {
        // SavedPosition records position 5 and seeks back to it when the scope ends.
        zel::SavedPosition saved(&f);
        f.seek(40, SeekOrigin::START);
    }
    EXPECT_EQ(f.tell(), 5);
    {
        // The same guard around a close and reopen must leave the new position alone; 33 differs
        // from both 5 and 40, so a seek to either would show.
        zel::SavedPosition saved(&f);
        f.seek(40, SeekOrigin::START);
        f.close();
        ASSERT_TRUE(f.open(t.at("a.bin").c_str()));
        f.seek(33, SeekOrigin::START);
    }
    EXPECT_EQ(f.tell(), 33);  // reopened in between: no seek back
}

TEST(DiskFile, DestructorDeletesUnfinishedOutputUnlessKept) {
    zel::test::SysTemp t;
    {
        // A created file that is still open when its object goes out of scope is removed by the
        // destructor.
        DiskFile f;
        ASSERT_TRUE(f.create(t.at("gone.bin").c_str()));
        f.write("abc", 3);
    }
    EXPECT_FALSE(fs::exists(t.fs("gone.bin")));
    {
        DiskFile f;
        // Clearing allowDelete before create keeps the 3 written bytes on disk after destruction.
        f.allowDelete = false;
        ASSERT_TRUE(f.create(t.at("kept.bin").c_str()));
        f.write("abc", 3);
    }
    EXPECT_EQ(fs::file_size(t.fs("kept.bin")), 3u);
    {
        DiskFile f;  // opened, not created: never deleted
        ASSERT_TRUE(f.open(t.at("kept.bin").c_str()));
    }
    EXPECT_TRUE(fs::exists(t.fs("kept.bin")));
    DiskFile f;
    f.allowDelete = false;
    ASSERT_TRUE(f.create(t.at("k2.bin").c_str()));
    // closeAndDelete returns false when allowDelete is off and leaves the file in place.
    EXPECT_FALSE(f.closeAndDelete());
    EXPECT_TRUE(fs::exists(t.fs("k2.bin")));
}

TEST(DiskFile, ChecksReportAndRecord) {
    zel::test::resetRunRecords();
    zel::test::RecordingShell sh;
    zel::test::SysTemp t;
    DiskFile f;
    // A missing input is reported but leaves errorState.code at 0, while a create under a folder
    // that does not exist records 9; each failure adds one line to the shell's errors, in call
    // order.
    EXPECT_FALSE(f.openChecked(t.at("missing.bin").c_str()));
    EXPECT_EQ(zel::errorState.code, 0);
    EXPECT_FALSE(f.createChecked(t.at("no\\such\\dir.bin").c_str()));
    EXPECT_EQ(zel::errorState.code, 9);
    ASSERT_EQ(sh.errors().size(), 2u);
    EXPECT_EQ(sh.errors()[0], "Cannot open " + t.at("missing.bin"));
    EXPECT_EQ(sh.errors()[1], "Cannot create " + t.at("no\\such\\dir.bin"));
    // A folder is not a file.
    EXPECT_FALSE(f.open(t.engine.c_str()));
}

TEST(DiskFile, WideNamesReachTheFileSystem) {
    zel::test::SysTemp t;
    std::string dir = t.at("");
    std::u16string wide;
    // Each byte of the engine path is widened unchanged to one char16_t, so non-ASCII bytes in the
    // temp path would not come out as the same characters.
    for (char c : dir) wide += static_cast<char16_t>(static_cast<unsigned char>(c));
    wide += u"\x00E9t\x00E9 \x4E2D.txt";
    DiskFile f;
    // create with a null 8-bit name and a wide name makes the file from the wide one.
    ASSERT_TRUE(f.create(nullptr, wide.c_str()));
    f.write("x", 1);
    EXPECT_NE(f.name[0], 0);  // the 8-bit name is made from the wide one
    f.close();
    // t.fs reads its argument through u8path, so the name is given here as UTF-8 bytes; pathExists
    // and deleteFile then take the same wide name with an empty 8-bit one.
    EXPECT_TRUE(fs::exists(t.fs("\xC3\xA9t\xC3\xA9 \xE4\xB8\xAD.txt")));
    EXPECT_TRUE(zel::pathExists("", wide.c_str()));
    EXPECT_TRUE(zel::deleteFile("", wide.c_str()));
    EXPECT_FALSE(fs::exists(t.fs("\xC3\xA9t\xC3\xA9 \xE4\xB8\xAD.txt")));
}

TEST(DiskFile, TheFileBeyondTheTableIsNotClosedByCloseAll) {
    zel::test::SysTemp t;
    t.put("r.bin", "data");
    std::string n = t.at("r.bin");
    std::vector<std::unique_ptr<DiskFile>> files;
    // One more object than there are slots: the test expects the first OPEN_FILE_SLOTS objects to
    // be in openFileTable and the extra one to be outside it.
    for (int i = 0; i < zel::OPEN_FILE_SLOTS + 1; ++i) {
        files.emplace_back(new DiskFile);
        ASSERT_TRUE(files.back()->open(n.c_str())) << i;
    }
    // closeAllFiles closes only the objects recorded in the table and clears every entry; the
    // extra object stays open at its start and reads 'd', and its unique_ptr releases it at the
    // end.
    EXPECT_TRUE(DiskFile::closeAllFiles());
    for (int i = 0; i < zel::OPEN_FILE_SLOTS; ++i) EXPECT_FALSE(files[i]->isOpen()) << i;
    EXPECT_TRUE(files.back()->isOpen());
    EXPECT_EQ(files.back()->getByte(), 'd');
    for (DiskFile* slot : zel::openFileTable) EXPECT_EQ(slot, nullptr);
}

TEST(DiskFileDeathTest, FatalStopDeletesUnfinishedOutputsAndKeepsReadFiles) {
    zel::test::SysTemp t("fatal");
    t.put("input.bin", "keep me");
    std::string in = t.at("input.bin"), out = t.at("output.bin");
    // reader and writer are made with new and never destroyed, so the removal of output.bin has to
    // come from fatalStop and not from a destructor; exit code 50 marks a setup failure so it
    // cannot pass for the expected 3, and the empty pattern accepts any stderr.
    EXPECT_EXIT(
        {
            DiskFile* reader = new DiskFile;
            DiskFile* writer = new DiskFile;
            if (!reader->open(in.c_str()) || !writer->create(out.c_str())) zel::exitProcess(50);
            writer->write("half", 4);
            zel::fatalStop(3);
        },
        ::testing::ExitedWithCode(3), "");
    EXPECT_TRUE(fs::exists(t.fs("input.bin")));
    EXPECT_FALSE(fs::exists(t.fs("output.bin")));
}

#ifndef _WIN32
// A shell that answers Retry once and tells on stderr when it is asked.
class RetryOnceShell : public zel::test::RecordingShell {
public:
    // Counts the questions; only the first returns true, and each prints its count and the file
    // name to stderr for the death test's pattern.
    int asked = 0;
    bool askRetryWrite(const char* name) override {
        fprintf(stderr, "ask %d %s\n", ++asked, name);
        return asked == 1;
    }
};

// Writing to /dev/full fails each time; the shell answers true once, the second ask gets false and
// the process exits with 5. The pattern needs the name as passed, with its backslashes escaped for
// the regex, followed by a second ask.
TEST(DiskFileDeathTest, WriteFailureAsksRetryThenStopsWithFiveOnCancel) {
    EXPECT_EXIT(
        {
            RetryOnceShell sh;
            DiskFile f;
            if (!f.open("\\dev\\full", nullptr, true)) zel::exitProcess(50);
            f.write("abc", 3);
        },
        ::testing::ExitedWithCode(5), "ask 1 \\\\dev\\\\full\nask 2 ");
}

TEST(DiskFile, CreateReplacesALinkInsteadOfWritingThroughIt) {
    zel::test::SysTemp t;
    t.put("outside.txt", "precious");
    fs::create_directory(t.fs("dest"));
    fs::create_symlink(t.fs("outside.txt"), t.fs("dest/link"));
    DiskFile f;
    // The link's name is given in engine form with a backslash; create replaces the link with a
    // new 3-byte regular file, and the 8-byte target keeps its content.
    ASSERT_TRUE(f.create(t.at("dest\\link").c_str()));
    f.write("new", 3);
    f.close();
    EXPECT_FALSE(fs::is_symlink(t.fs("dest/link")));
    EXPECT_EQ(fs::file_size(t.fs("dest/link")), 3u);
    EXPECT_EQ(fs::file_size(t.fs("outside.txt")), 8u);
    // Attributes are never applied through a link either.
    fs::create_symlink(t.fs("outside.txt"), t.fs("dest/link2"));
    // setAttributes on a link returns false and the target stays writable, while getAttributes on
    // the link itself reports ATTR_REPARSE_POINT.
    EXPECT_FALSE(zel::setAttributes(t.at("dest\\link2").c_str(), nullptr, zel::ATTR_READONLY));
    EXPECT_FALSE(zel::getAttributes(t.at("outside.txt").c_str(), nullptr) & zel::ATTR_READONLY);
    EXPECT_TRUE(zel::getAttributes(t.at("dest\\link2").c_str(), nullptr) & zel::ATTR_REPARSE_POINT);
}

TEST(DiskFile, WriteFailureIsSilentWithoutReports) {
    zel::test::RecordingShell sh;
    DiskFile f;
    ASSERT_TRUE(f.open("/dev/full", nullptr, true));
    // With reportErrors off the failing write adds no shell line; isDevice is true for this
    // character device.
    f.reportErrors = false;
    f.write("abc", 3);
    EXPECT_TRUE(sh.lines.empty());
    EXPECT_TRUE(f.isDevice());
}
#endif

}  // namespace
