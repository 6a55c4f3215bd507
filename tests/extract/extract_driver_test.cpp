// The extraction driver on archives built by the writer: selection, the
// failure table, names that try to leave the destination, service blocks.
#include <gtest/gtest.h>

#include <filesystem>

#include "extract_fixture.h"
#include "extract/output_file.h"

namespace zel::test {
namespace {

namespace fs = std::filesystem;

// A method that claims unpack version 20, which the engine does not decode.
class Version20Method : public PackMethod {
public:
    uint8_t methodByte() const override { return '3'; }
    uint8_t unpackVersion() const override { return 20; }
    bool encode(const uint8_t* data, size_t size, bool, std::vector<uint8_t>* out) override {
        out->assign(data, data + (size ? size - 1 : 0));
        return true;
    }
};

// A folder entry, a file inside it, an empty file and a file whose parent folders have no entries
// of their own; deep.txt extracting shows that missing parent directories are created. The first
// normal line is the announcement of the folder entry.
TEST_F(ExtractTest, StoredFilesFoldersAndEmptyFileExtract) {
    int code = extract(buildArchive({folder("docs"), file("docs\\readme.txt", "hello"), file("empty.bin", ""),
                                     file("a\\b\\deep.txt", "deep")}));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(readFile(out("docs/readme.txt")), "hello");
    EXPECT_EQ(readFile(out("a/b/deep.txt")), "deep");
    ASSERT_TRUE(fileExists(out("empty.bin")));
    EXPECT_EQ(fs::file_size(out("empty.bin")), 0u);
    EXPECT_TRUE(shell.errors().empty());
    EXPECT_EQ(shell.normals().front(), "Extracting docs");
    // Times come from the entry (local time 2020-05-17 10:30:44).
    auto t = fs::last_write_time(out("docs/readme.txt"));
    auto t2 = fs::last_write_time(out("empty.bin"));
    // buildArchive gives every entry the same modified time, so equal write times on two different
    // files show that both were set from the entry.
    EXPECT_EQ(t, t2);
    // leftovers counts names starting with "~zel" under out/; zero means no temporary sibling
    // outlived the run.
    EXPECT_EQ(leftovers(), 0);
}

// Both names start with "__tav_" in their last path part, in different case, so nothing is
// selected. The run ends with 1 and prints no line at all, unlike the solid case below, which
// announces its skip.
TEST_F(ExtractTest, OnlyInstallerEntriesExtractNothingAndWarn) {
    int code = extract(buildArchive({file("__tav_setup.dat", "x"), file("sub\\__TAV_more.dat", "y")}));
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(shell.lines.empty());
    EXPECT_FALSE(fileExists(out("__tav_setup.dat")));
    // Not even the parent folder of the unselected entry is created.
    EXPECT_FALSE(fileExists(out("sub")));
}

TEST_F(ExtractTest, SolidArchiveAnnouncesSkippedEntries) {
    WriterOptions solid;
    solid.solid = true;
    // In a solid archive the skipped entry is announced, so there are exactly two normal lines,
    // and skipping still ends with code 0.
    int code = extract(buildArchive({file("__tav_x", "skip me"), file("kept.txt", "kept")}, solid));
    EXPECT_EQ(code, 0);
    ASSERT_EQ(shell.normals().size(), 2u);
    EXPECT_EQ(shell.normals()[0], "Skipping __tav_x");
    EXPECT_EQ(readFile(out("kept.txt")), "kept");
    EXPECT_FALSE(fileExists(out("__tav_x")));
}

TEST_F(ExtractTest, UnknownMethodIsReportedAndLaterEntriesExtract) {
    Version20Method v20;
    std::vector<uint8_t> bytes = buildArchive({
        step([&](ArchiveWriter& w) {
            WriterOptions o;
            o.method = &v20;
            MemorySink sink;
            // The old entry is written by its own writer into a separate sink and then copied in
            // raw. This way only old.bin carries the version 20 method, and the outer archive
            // keeps default options for after.txt.
            ArchiveWriter inner(&sink, o);
            EntryInfo info;
            info.name = u"old.bin";
            info.attributes = 0x20;
            std::string data = "old method data that shrinks";
            MemorySource src(data.data(), data.size());
            // A false return here makes the step fail, and buildArchive then reports the writer's
            // last error.
            if (!inner.addEntry(info, &src)) return false;
            return w.writeRaw(sink.bytes);
        }),
        file("after.txt", "still here"),
    });
    int code = extract(bytes);
    // Only a lower bound is fixed here: the entry is an error, but the exact code is left open.
    EXPECT_GE(code, 1);
    EXPECT_TRUE(errorSaid("Unknown method in old.bin"));
    EXPECT_FALSE(fileExists(out("old.bin")));
    EXPECT_EQ(readFile(out("after.txt")), "still here");
}

TEST_F(ExtractTest, WrongCrcIsReportedTheFileRemovedAndTheRunGoesOn) {
    std::vector<uint8_t> bytes = buildArchive({file("bad.txt", "DAMAGE-ME please"), file("good.txt", "fine")});
    // damage asserts that the text appears verbatim in the archive bytes, which holds here with
    // the default writer options.
    damage(&bytes, "DAMAGE-ME");
    // Code 3 is the CRC failure. bad.txt is removed, good.txt after it still extracts, and no
    // temporary copy of bad.txt is left behind.
    EXPECT_EQ(extract(bytes), 3);
    EXPECT_TRUE(errorSaid("CRC failed in bad.txt"));
    EXPECT_FALSE(fileExists(out("bad.txt")));
    EXPECT_EQ(readFile(out("good.txt")), "fine");
    EXPECT_EQ(leftovers(), 0);
}

// Each name loses whatever would leave out/: ".." parts, a UNC server and share prefix, and a
// drive letter. "a\..\..\b.txt" ends as b.txt directly in out/.
TEST_F(ExtractTest, NamesCannotLeaveTheDestination) {
    int code = extract(buildArchive({file("..\\..\\evil.exe", "evil"), file("\\\\srv\\share\\unc.txt", "unc"),
                                     file("C:\\Windows\\drive.txt", "drive"), file("a\\..\\..\\b.txt", "b")}));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(readFile(out("evil.exe")), "evil");
    EXPECT_EQ(readFile(out("unc.txt")), "unc");
    EXPECT_EQ(readFile(out("Windows/drive.txt")), "drive");
    EXPECT_EQ(readFile(out("b.txt")), "b");
    // base is one level above out/, where the first name would have landed if its ".." parts were
    // kept.
    EXPECT_FALSE(fileExists(base + "/evil.exe"));
}

// The "AV" service block is no error: the run still ends with 0. Every file after the block is
// left out.
TEST_F(ExtractTest, AuthenticityServiceBlockEndsTheArchiveAtTheNextFile) {
    int code = extract(buildArchive({file("before.txt", "1"),
                                     step([](ArchiveWriter& w) { return w.addService("AV", {1, 2, 3}); }),
                                     file("after.txt", "2")}));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(readFile(out("before.txt")), "1");
    EXPECT_FALSE(fileExists(out("after.txt")));
}

// A plain file named tools stands where the folder entry goes. After one replace question answered
// "Y", the file becomes a directory and x.txt is extracted into it.
TEST_F(ExtractTest, DirectoryOverAnExistingFileAsksAndReplacesOnYes) {
    fs::create_directories(out(""));
    writeFile(out("tools"), "a file in the way");
    shell.replaceAnswers = {"Y"};
    int code = extract(buildArchive({folder("tools"), file("tools\\x.txt", "x")}));
    EXPECT_EQ(code, 0);
    ASSERT_EQ(shell.replaceAsked.size(), 1u);
    EXPECT_TRUE(fs::is_directory(out("tools")));
    EXPECT_EQ(readFile(out("tools/x.txt")), "x");
}

TEST_F(ExtractTest, DirectoryOverAnExistingFileKeepsItOnNo) {
    fs::create_directories(out(""));
    writeFile(out("tools"), "keep");
    shell.replaceAnswers = {"N"};
    // Declining keeps the file. No entry in this archive needs the tools directory, so no error
    // follows.
    int code = extract(buildArchive({folder("tools"), file("other.txt", "o")}));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(readFile(out("tools")), "keep");
    EXPECT_TRUE(shell.errors().empty());
}

TEST_F(ExtractTest, OutputNameThatDoesNotFitIsReportedNotCut) {
    // destination + name beyond 1023 bytes: "Cannot create", code 9, and no
    // shorter name is written in its place.
    std::string longName = std::string(200, 'd') + "\\" + std::string(200, 'e') + "\\" + std::string(200, 'f') +
                           "\\" + std::string(200, 'g') + "\\" + std::string(200, 'h') + "\\tail.txt";
    // The name alone is 1013 bytes (five runs of 200, four backslashes and "\tail.txt"), which is
    // under the limit. It is the destination prefix that pushes the full path past 1023.
    ASSERT_LT(longName.size(), 1024u);
    int code = extract(buildArchive({file(longName, "long"), file("short.txt", "s")}));
    EXPECT_EQ(code, 9);
    ASSERT_EQ(shell.errors().size(), 1u);
    // rfind at position 0 is a starts-with check on the one and only error line.
    EXPECT_EQ(shell.errors()[0].rfind("Cannot create ", 0), 0u);
    EXPECT_EQ(readFile(out("short.txt")), "s");
    // Not even the first directory of the long path is created.
    EXPECT_FALSE(fileExists(out(std::string(200, 'd'))));
}

TEST_F(ExtractTest, TestModeChecksEverythingAndWritesNothing) {
    std::vector<uint8_t> bytes = buildArchive({folder("d"), file("d\\ok.txt", "ok"), file("bad.txt", "DAMAGE-ME")});
    // The first run is on the intact archive. Between the runs, the records and shell lines are
    // reset, so the second run's code and errors are judged on their own.
    EXPECT_EQ(extract(bytes, false, true), 0);
    damage(&bytes, "DAMAGE-ME");
    resetRunRecords();
    shell.lines.clear();
    EXPECT_EQ(extract(bytes, false, true), 3);
    EXPECT_TRUE(errorSaid("CRC failed in bad.txt"));
    // In both runs, test mode creates neither the folder entry nor the file inside it.
    EXPECT_FALSE(fileExists(out("d")));
    EXPECT_FALSE(fileExists(out("d/ok.txt")));
}

TEST_F(ExtractTest, MissingArchiveGivesCodeSix) {
    // No archive was written, so the open fails with 6, and the message names the path with
    // backslashes.
    EXPECT_EQ(run(), 6);
    EXPECT_TRUE(errorSaid("Cannot open " + enginePath(archivePath())));
}

TEST_F(ExtractTest, NotAnArchiveNamedTavWarns) {
    writeFile(archivePath(), "this is no archive at all");
    // A file that exists but is no archive is only a warning (1), not the 6 of a missing file.
    EXPECT_EQ(run(), 1);
}

TEST_F(ExtractTest, ExtractAllWritesIntoTheCurrentFolder) {
    std::vector<uint8_t> bytes = buildArchive({file("here\\x.txt", "x")});
    writeFile(archivePath(), std::string(bytes.begin(), bytes.end()));
    fs::create_directories(out(""));
    fs::path previous = fs::current_path();
    // extractAll takes no destination and writes relative to the current folder. The folder is
    // switched to out/ and restored before any check runs.
    fs::current_path(out(""));
    // Preset so that an ending 0 proves extractAll cleared it.
    errorState.code = 7;  // reset by the entry operation
    extractAll(enginePath(archivePath()).c_str());
    fs::current_path(previous);
    EXPECT_EQ(errorState.code, 0);
    EXPECT_EQ(readFile(out("here/x.txt")), "x");
}

TEST_F(ExtractTest, CommentOfAnArchiveWithoutOneIsNone) {
    writeFile(archivePath(), [] {
        std::vector<uint8_t> b = buildArchive({file("a", "a")});
        return std::string(b.begin(), b.end());
    }());
    // Sentinel values: after a false return, both must still hold them, which shows the outputs
    // were not touched.
    char* text = reinterpret_cast<char*>(1);
    int length = -5;
    EXPECT_FALSE(getArchiveComment(enginePath(archivePath()).c_str(), &text, &length));
    EXPECT_EQ(text, reinterpret_cast<char*>(1));
    EXPECT_EQ(length, -5);
    EXPECT_EQ(errorState.code, 0);
    // A file that is no archive also returns false, but unlike the archive without a comment it
    // reports a format error.
    writeFile(archivePath(), "no archive");
    EXPECT_FALSE(getArchiveComment(enginePath(archivePath()).c_str(), &text, &length));
    EXPECT_TRUE(errorSaid("The archive is either in unknown format or damaged"));
}

TEST(ExtractSelection, InstallerEntriesAndVersionedEntriesAreNotSelected) {
    // The "__tav_" prefix is matched without regard to case on the part after the backslash.
    // "__tav" without the trailing underscore, and "x__tav_" with the prefix not at the start, are
    // selected. The 0x0800 attribute bit alone rules out an ordinary name.
    EXPECT_FALSE(isSelectedEntry("__tav_setup.dat", 0));
    EXPECT_FALSE(isSelectedEntry("dir\\__TaV_x", 0));
    EXPECT_TRUE(isSelectedEntry("__tav", 0));
    EXPECT_TRUE(isSelectedEntry("x__tav_", 0));
    EXPECT_FALSE(isSelectedEntry("file.txt", 0x0800));
    EXPECT_TRUE(isSelectedEntry("file.txt", 0));
}

// Names come back in insertion order. An empty wide twin reads back as null, the same as a missing
// one. next stays false at the end until rewind, and 500 further adds give 503 in all.
TEST(ExtractNameList, KeepsOrderAndWideTwins) {
    NameList list;
    list.add("one");
    list.add("two", u"TWO");
    list.add("three", u"");
    const char* n;
    const char16_t* w;
    ASSERT_TRUE(list.next(&n, &w));
    EXPECT_STREQ(n, "one");
    EXPECT_EQ(w, nullptr);
    ASSERT_TRUE(list.next(&n, &w));
    EXPECT_STREQ(n, "two");
    EXPECT_EQ(std::u16string(w), u"TWO");
    ASSERT_TRUE(list.next(&n, &w));
    EXPECT_STREQ(n, "three");
    EXPECT_EQ(w, nullptr);
    EXPECT_FALSE(list.next(&n, &w));
    list.rewind();
    ASSERT_TRUE(list.next(&n, &w));
    EXPECT_STREQ(n, "one");
    for (int i = 0; i < 500; i++) list.add("grow", u"grow");
    EXPECT_EQ(list.count(), 503u);
}

}  // namespace
}  // namespace zel::test
