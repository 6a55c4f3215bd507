// zelpak a / l / sfx end to end: a tree goes into an archive, and the
// listing and the reader give back every entry with its size, time,
// attributes and CRC.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "sys/error_state.h"
#include "sys/disk_file.h"
#include "sys/file_time.h"
#include "support/programs.h"
#include "support/recording_shell.h"
#include "unpack/crc32.h"

namespace zel {
namespace {

namespace fs = std::filesystem;

// 2021-03-04 05:06:07.1234567 UTC as a file time (100 ns since 1601).
constexpr FileTime KNOWN_TIME = 132593391671234567ull;

// Opens the file for writing through DiskFile, with the UTF-16 path on Windows and the narrow path
// elsewhere, and stamps the time converted to a LocalDateTime. If the open fails, ASSERT_TRUE
// returns from this helper only, so makeTree goes on to the next entry with the failure recorded.
void setModificationTime(const fs::path& path, FileTime t) {
    // Through the system's file object: std::filesystem keeps only whole
    // seconds on some systems.
    DiskFile f;
#ifdef _WIN32
    std::u16string wide = path.u16string();
    ASSERT_TRUE(f.open(nullptr, wide.c_str(), true));
#else
    ASSERT_TRUE(f.open(path.c_str(), nullptr, true));
#endif
    // The full value is converted, including the seven-digit sub-second remainder, and
    // RoundTripOfATree compares against the same fromFileTime result. So a lost remainder shows up
    // as a mismatch.
    const LocalDateTime local = fromFileTime(t);
    f.setTimes(&local);
    f.close();
}

// Usual CRC-32 form: start from all ones, fold the bytes in with crc32Update, and invert the
// result. The archive's dataCrc fields and the listing's hex CRC are compared against this value.
uint32_t crcOf(const std::string& data) { return ~crc32Update(0xFFFFFFFFu, data.data(), data.size()); }

// Used only to make failure messages readable: fs::path converts the UTF-16 name to UTF-8 text.
std::string utf8(const std::u16string& s) { return fs::path(s).u8string(); }

// What one entry must look like after the round trip. data is the file contents and stays empty
// for folders; readOnly marks entries whose write bits makeTree removes.
struct Expected {
    bool directory;
    std::string data;
    bool readOnly;
};

class ZelpakTest : public ::testing::Test {
protected:
    // Clears the records the test support keeps of earlier program runs, so each test starts
    // empty.
    void SetUp() override { test::resetRunRecords(); }

    // Builds five folders (tree, empty, sub, sub\deep and a CJK-named one) and six files under
    // dir/tree. The file sizes are 12 + 0 + 70003 + 6 + 8 + 4, which gives 70033 bytes, the figure
    // the listing check expects. Keys use backslashes, as archive names do. A parent's key is a
    // prefix of its children's keys, so std::map order visits each folder before anything inside
    // it.
    void makeTree() {
        root = fs::path(dir.path()) / "tree";
        files = {
            {u"tree", {true, "", false}},
            {u"tree\\a.txt", {false, "hello world\n", false}},
            {u"tree\\empty", {true, "", false}},
            {u"tree\\empty.dat", {false, "", false}},
            {u"tree\\sub", {true, "", false}},
            {u"tree\\sub\\deep", {true, "", false}},
            {u"tree\\sub\\deep\\locked.bin", {false, std::string(70000, '\x5A') + "end", true}},
            {u"tree\\sub\\\u00e4.txt", {false, "umlaut", false}},
            {u"tree\\sub\\\u0416\u0443\u043a.txt", {false, "cyrillic", false}},
            {u"tree\\\u4e2d\u6587", {true, "", false}},
            {u"tree\\\u4e2d\u6587\\\u20ac.txt", {false, "euro", false}},
        };
        // The first pass creates everything. Backslashes become '/' because on POSIX fs::path
        // would keep '\\' as part of a single name.
        for (const auto& [name, e] : files) {
            std::u16string rel = name;
            for (char16_t& c : rel)
                if (c == u'\\') c = u'/';
            fs::path p = fs::path(dir.path()) / fs::path(rel);
            if (e.directory) {
                fs::create_directories(p);
            } else {
                std::ofstream out(p, std::ios::binary);  // the path object keeps wide names on Windows
                out << e.data;
            }
        }
        // The times are stamped in a second pass, after every ofstream has been closed and
        // flushed. Within one entry the time is set before the write bits are removed, because
        // setModificationTime has to open the file for writing.
        for (const auto& [name, e] : files) {
            std::u16string rel = name;
            for (char16_t& c : rel)
                if (c == u'\\') c = u'/';
            fs::path p = fs::path(dir.path()) / fs::path(rel);
            if (!e.directory) setModificationTime(p, KNOWN_TIME);
            // Only locked.bin has readOnly set. Windows shows this as attribute bit 0x01, and
            // POSIX shows it as a clear 0200 bit; the round-trip test checks both forms.
            if (e.readOnly) fs::permissions(p, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                                            fs::perm_options::remove);
        }
    }
    // Gives owner write back to every path under the temporary folder, so locked.bin can be
    // removed. Errors go into ec instead of throwing, and the walk stops at the first one.
    void TearDown() override {
        // Read-only files must be deletable by the temporary folder's cleanup.
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(dir.path(), ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ec);
    }

    test::TempDir dir;
    // dir/tree: the folder passed to zelpak a, and the parent whose name starts every archive
    // entry.
    fs::path root;
    // Expected entries keyed by their archive name, with backslash separators, in UTF-16.
    std::map<std::u16string, Expected> files;
};

TEST_F(ZelpakTest, RoundTripOfATree) {
    makeTree();
    const std::string archive = dir / "tree.tav";
    const std::string script = dir / "setup.txt";
    test::writeFile(script, "Title=Setup\nPath=App\n");
    // -m0 stores the data, so the checks below expect method '0' and packSize equal to unpackSize.
    // -z puts the script text into the archive comment, which the listing later prints.
    test::RunResult add = test::runProgram(test::toolPath("zelpak"), {"a", "-m0", "-z", script, archive, root.string()});
    ASSERT_EQ(add.exitCode, 0) << add.output;

    // The reader sees every entry exactly as it is on disk.
    test::RecordingShell shell;
    ArchiveReader reader;
    ASSERT_TRUE(reader.openArchive(archive.c_str(), nullptr));
    EXPECT_TRUE(reader.hasComment);
    // A working copy of the expectations. Each matched entry is erased, so a duplicate entry fails
    // the find, and anything left over at the end was never seen.
    std::map<std::u16string, Expected> left = files;
    const LocalDateTime known = fromFileTime(KNOWN_TIME);
    // Walks the archive block by block until readBlock reports no block or the end block arrives.
    // Non-file blocks, such as the comment, are only skipped over with seekToNextBlock.
    while (reader.readBlock() > 0 && reader.currentType != BLOCK_END) {
        if (reader.currentType == BLOCK_FILE) {
            const EntryHeader& e = reader.file;
            // Prefers the wide name. Otherwise each byte of the narrow name is widened on its own,
            // which is right only for ASCII names; those are the names the ENTRY_UNICODE_NAME
            // check below expects to have no wide form.
            std::u16string name = e.wideName[0] ? std::u16string(e.wideName)
                                                : std::u16string(e.name, e.name + std::strlen(e.name));
            auto it = left.find(name);
            ASSERT_NE(it, left.end()) << utf8(name);
            const Expected& x = it->second;
            EXPECT_EQ(isDirectoryEntry(e), x.directory) << utf8(name);
            // Folders have empty data, so both of their sizes must be 0. Stored files must have
            // both sizes equal to their contents' length, for example 70003 for locked.bin.
            EXPECT_EQ(e.unpackSize64, x.data.size()) << utf8(name);
            EXPECT_EQ(e.packSize64, x.data.size()) << utf8(name);
            EXPECT_EQ(e.method, '0');
            if (!x.directory) {
                EXPECT_EQ(e.dataCrc, crcOf(x.data)) << utf8(name);
                // Only files are checked, because makeTree stamps KNOWN_TIME on files and never on
                // folders.
                EXPECT_TRUE(sameTime(e.modified, known)) << utf8(name) << " " << e.modified.second << "."
                                                          << e.modified.remainder;
            }
#ifdef _WIN32
            EXPECT_EQ(e.hostOs, HOST_WINDOWS);
            // Windows attribute bits: 0x01 is read-only and 0x10 is directory.
            EXPECT_EQ((e.attributes & 0x01) != 0, x.readOnly) << utf8(name);
            EXPECT_EQ((e.attributes & 0x10) != 0, x.directory) << utf8(name);
#else
            EXPECT_EQ(e.hostOs, HOST_UNIX);
            // POSIX mode: the 0170000 mask selects the file type and 0040000 means a directory. A
            // clear owner-write bit, 0200, means read-only.
            EXPECT_EQ((e.attributes & 0170000u) == 0040000u, x.directory) << utf8(name);
            EXPECT_EQ((e.attributes & 0200u) == 0, x.readOnly) << utf8(name);
#endif
            // Plain ASCII names carry no wide form.
            bool ascii = true;
            for (char16_t c : name)
                if (c < 32 || c > 127) ascii = false;
            EXPECT_EQ((e.flags & ENTRY_UNICODE_NAME) == 0, ascii) << utf8(name);
            left.erase(it);
        }
        reader.seekToNextBlock();
    }
    // gtest builds the streamed message only when the check fails, so left.begin() is dereferenced
    // only when left is not empty.
    EXPECT_TRUE(left.empty()) << left.size() << " entries missing, first " << utf8(left.begin()->first);
    EXPECT_FALSE(reader.brokenHeader);
    reader.close();

    // The listing shows the comment, every name, size and CRC.
    test::RunResult list = test::runProgram(test::toolPath("zelpak"), {"l", archive});
    ASSERT_EQ(list.exitCode, 0) << list.output;
    EXPECT_NE(list.output.find("Comment:"), std::string::npos) << list.output;
    EXPECT_NE(list.output.find("Title=Setup"), std::string::npos) << list.output;
    EXPECT_NE(list.output.find("Path=App"), std::string::npos) << list.output;
    // Six files and five folders, as built by makeTree. The files total 12 + 0 + 70003 + 6 + 8 +
    // 4, which is 70033, and packed equals unpacked because the data was stored.
    EXPECT_NE(list.output.find("6 files, 5 folders, 70033 bytes, 70033 packed"), std::string::npos) << list.output;
    char crcText[16];
    // Eight upper-case hex digits of a.txt's CRC; the listing must contain this exact text.
    std::snprintf(crcText, sizeof crcText, "%08X", crcOf(files[u"tree\\a.txt"].data));
    EXPECT_NE(list.output.find(crcText), std::string::npos) << list.output;
#ifndef _WIN32
    // Names come out in the terminal's encoding, UTF-8 on Linux, with "/".
    for (const auto& [name, e] : files) {
        std::string shown = utf8(name);
        for (char& c : shown)
            if (c == '\\') c = '/';
        EXPECT_NE(list.output.find(shown), std::string::npos) << shown;
    }
    // locked.bin: 70000 'Z' bytes plus "end" makes 70003. With every write bit removed its mode
    // shows as r--r--r--, and the spacing must match the listing's column exactly.
    EXPECT_NE(list.output.find("-r--r--r--        70003"), std::string::npos) << list.output;
#endif
    char timeText[40];
    // Seven digits of remainder, so the listing must keep the full sub-second precision that
    // setModificationTime wrote.
    std::snprintf(timeText, sizeof timeText, "%04d-%02d-%02d %02d:%02d:%02d.%07d", known.year, known.month, known.day,
                  known.hour, known.minute, known.second, known.remainder);
    EXPECT_NE(list.output.find(timeText), std::string::npos) << list.output;
}

TEST_F(ZelpakTest, Utf8NamesOfAFolderAndItsTree) {
    makeTree();
    const std::string archive = dir / "flat.tav";
    // Only the sub folder is added, so entry names start at "sub" rather than "tree", and folders
    // and files from the layers below are included.
    test::RunResult add = test::runProgram(test::toolPath("zelpak"), {"a", "--utf8", archive, (root / "sub").string()});
    ASSERT_EQ(add.exitCode, 0) << add.output;
    test::RecordingShell shell;
    ArchiveReader reader;
    ASSERT_TRUE(reader.openArchive(archive.c_str(), nullptr));
    std::vector<std::u16string> names;
    while (reader.readBlock() > 0 && reader.currentType != BLOCK_END) {
        if (reader.currentType == BLOCK_FILE)
            names.push_back(reader.file.wideName[0] ? std::u16string(reader.file.wideName)
                                                    : std::u16string(reader.file.name,
                                                                     reader.file.name + std::strlen(reader.file.name)));
        reader.seekToNextBlock();
    }
    // sub with its whole tree.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"sub", u"sub\\deep", u"sub\\deep\\locked.bin", u"sub\\\u00e4.txt",
                                                  u"sub\\\u0416\u0443\u043a.txt"}));
}

TEST_F(ZelpakTest, InstallerIsModulePlusArchive) {
    makeTree();
    const std::string archive = dir / "a.tav";
    const std::string module = dir / "module.bin";
    test::writeFile(module, std::string(4000, 'M'));
    // A plain archive of a.txt alone. It is the input to the separate sfx step and the reference
    // for the --sfx add below.
    ASSERT_EQ(test::runProgram(test::toolPath("zelpak"), {"a", archive, (root / "a.txt").string()}).exitCode, 0);
    const std::string joined = dir / "setup.bin";
    test::RunResult sfx = test::runProgram(test::toolPath("zelpak"), {"sfx", module, archive, joined});
    ASSERT_EQ(sfx.exitCode, 0) << sfx.output;
    const std::string direct = dir / "direct.bin";
    test::RunResult add = test::runProgram(test::toolPath("zelpak"),
                                           {"a", "--sfx=" + module, direct, (root / "a.txt").string()});
    ASSERT_EQ(add.exitCode, 0) << add.output;
    // The joined file must be the module's 4000 bytes followed directly by the archive, with
    // nothing between them.
    EXPECT_EQ(test::readFile(joined), test::readFile(module) + test::readFile(archive));
    // Adding with --sfx=module must give the same bytes as a separate add followed by sfx, so both
    // ways of building an installer have to agree byte for byte.
    EXPECT_EQ(test::readFile(direct), test::readFile(joined));
#ifndef _WIN32
    // On POSIX both outputs must be executable by their owner.
    EXPECT_NE(fs::status(joined).permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_NE(fs::status(direct).permissions() & fs::perms::owner_exec, fs::perms::none);
#endif
    test::RecordingShell shell;
    ArchiveReader reader;
    ASSERT_TRUE(reader.openArchive(joined.c_str(), nullptr));
    // The reader finds the archive marker after the module, at 4000, the module's size.
    EXPECT_EQ(reader.sfxOffset, 4000u);
    // The default module is zelsfx next to zelpak.
    test::RunResult byDefault = test::runProgram(test::toolPath("zelpak"),
                                                 {"a", "--sfx", dir / "d.bin", (root / "a.txt").string()});
    EXPECT_EQ(byDefault.exitCode, 0) << byDefault.output;
}

// Compression, solid archives and encryption, checked by extracting with
// zelpak x.
TEST_F(ZelpakTest, MethodsAndEncryptionExtractBack) {
    makeTree();
    // Five archives, m0 to m4, one for each switch set, each extracted into its own out0 to out4.
    // -s and the password switches are combined with different methods.
    const std::vector<std::vector<std::string>> switches = {
        {"-m3"}, {"-m5", "-s"}, {"-m1", "-s", "-hpsecret"}, {"-psecret"}, {"-m2", "-psecret"}};
    int n = 0;
    for (const std::vector<std::string>& sw : switches) {
        const std::string archive = dir / ("m" + std::to_string(n) + ".tav");
        const std::string dest = dir / ("out" + std::to_string(n));
        n++;
        // -r is given on every run, and the switches of the current set follow it.
        std::vector<std::string> args = {"a", "-r"};
        args.insert(args.end(), sw.begin(), sw.end());
        args.push_back(archive);
        args.push_back(root.string());
        test::RunResult add = test::runProgram(test::toolPath("zelpak"), args);
        ASSERT_EQ(add.exitCode, 0) << sw[0] << add.output;
        fs::create_directories(dest);
        // The same -psecret is given for every archive, including those packed without a password,
        // and extraction must succeed in each case.
        test::RunResult x = test::runProgram(test::toolPath("zelpak"), {"x", "-y", "-psecret", archive, dest});
        ASSERT_EQ(x.exitCode, 0) << sw[0] << x.output;
        // Every expected entry must come back: folders as directories, files with exactly their
        // original bytes, including the empty file and the 70003-byte one.
        for (const auto& [name, e] : files) {
            std::u16string rel = name;
            for (char16_t& c : rel)
                if (c == u'\\') c = u'/';
            const fs::path p = fs::path(dest) / fs::path(rel);
            if (e.directory) {
                EXPECT_TRUE(fs::is_directory(p)) << utf8(name);
                continue;
            }
            std::ifstream in(p, std::ios::binary);
            std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ(got, e.data) << sw[0] << " " << utf8(name);
        }
        // Listing also has to succeed with the password for every switch set. Only the -m3 archive
        // is further checked, for the method shown as " m3 ".
        test::RunResult list = test::runProgram(test::toolPath("zelpak"), {"l", "-psecret", archive});
        EXPECT_EQ(list.exitCode, 0) << list.output;
        if (sw[0] == "-m3") {
            EXPECT_NE(list.output.find(" m3 "), std::string::npos) << list.output;
        }
    }
}

TEST_F(ZelpakTest, ExitCodes) {
    const std::string notArchive = dir / "x.bin";
    test::writeFile(notArchive, "just text, no marker");
    // One command line, the exit code it must end with, and text the output must contain. 7 is
    // used for usage errors and 6 for files that cannot be opened or read as archives.
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* saying;
    } cases[] = {
        {{}, 7, "Usage"},
        {{"q"}, 7, "unknown command"},
        {{"a", dir / "x.tav"}, 7, "needs an archive name"},
        {{"a", "-k", dir / "x.tav", notArchive}, 7, "unknown switch"},
        {{"a", dir / "x.tav", dir / "missing"}, 6, "not found"},
        {{"l"}, 7, "exactly one archive"},
        {{"l", dir / "missing.tav"}, 6, "Cannot open"},
        {{"l", notArchive}, 6, "x.bin is not an archive"},
        {{"sfx", notArchive, notArchive, dir / "o.bin"}, 6, "not an archive"},
    };
    for (const Case& c : cases) {
        test::RunResult r = test::runProgram(test::toolPath("zelpak"), c.args);
        EXPECT_EQ(r.exitCode, c.code) << r.output;
        EXPECT_NE(r.output.find(c.saying), std::string::npos) << r.output;
    }
    // A damaged entry header: listed, with the warning code.
    const std::string archive = dir / "d.tav";
    const std::string file = dir / "f.txt";
    test::writeFile(file, "data");
    ASSERT_EQ(test::runProgram(test::toolPath("zelpak"), {"a", archive, file}).exitCode, 0);
    std::string bytes = test::readFile(archive);
    // Flipping one bit makes the stored header no longer match. The listing must still finish,
    // name the file and exit with 1.
    bytes[20 + 16] ^= 1;  // the first entry's dataCrc
    test::writeFile(archive, bytes);
    test::RunResult r = test::runProgram(test::toolPath("zelpak"), {"l", archive});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("The file \"f.txt\" header is corrupt"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace zel
