/*
 * Tests the 8-bit and wide path helpers: turning archive names into relative paths, splitting
 * names into directory, name and extension, roots and drive letters, name validity, version
 * suffixes, slash conversion and case-blind comparison, then folder creation, attributes, deletion
 * and full-path resolution on real folders from SysTemp.
 */
#include "sys/paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "sys/file_time.h"
#include "sys_temp.h"

namespace {

namespace fs = std::filesystem;

struct SafeCase {
    const char* name;
    const char* result;
};

class SafeRelativePath : public ::testing::TestWithParam<SafeCase> {};

// safeRelativePath writes the result to dest and returns a pointer whose text equals it; the wide
// form gets each case widened byte by byte, exact here because all inputs are ASCII, and must give
// the same text.
TEST_P(SafeRelativePath, BothWidthsAgree) {
    const SafeCase& c = GetParam();
    char dest[1024];
    const char* pos = zel::safeRelativePath(c.name, dest);
    EXPECT_STREQ(pos, c.result);
    EXPECT_STREQ(dest, c.result);
    std::u16string wide(c.name, c.name + std::strlen(c.name));
    char16_t wdest[1024];
    zel::safeRelativePathWide(wide.c_str(), wdest);
    EXPECT_EQ(std::u16string(wdest), std::u16string(c.result, c.result + std::strlen(c.result)));
}

// Roots, drive prefixes, shares and leading or escaping '..' parts are dropped, so a\..\..\b keeps
// only b. "...x" and ".profile" are ordinary names and stay, a trailing '..' after a name, as in
// a\.., is kept, and '..' alone becomes empty.
INSTANTIATE_TEST_SUITE_P(
    Table, SafeRelativePath,
    ::testing::Values(SafeCase{"C:\\Windows\\a.txt", "Windows\\a.txt"}, SafeCase{"\\\\server\\share\\dir\\f", "dir\\f"},
                      SafeCase{"..\\..\\x", "x"}, SafeCase{"a\\..\\..\\b", "b"}, SafeCase{"/abs/x", "abs/x"},
                      SafeCase{".\\x", "x"}, SafeCase{"..", ""}, SafeCase{"...x", "...x"}, SafeCase{"a\\..", "a\\.."},
                      SafeCase{".profile", ".profile"}, SafeCase{"a/..\\../b", "b"}, SafeCase{"C:..\\x", "x"},
                      SafeCase{"\\\\?\\C:\\x", "x"}, SafeCase{"//server/share/x", "server/share/x"},
                      SafeCase{"plain\\name.txt", "plain\\name.txt"}, SafeCase{"", ""}));

TEST(NameParts, NameStartExtensionAndDirectory) {
    const char* p = "dir/sub\\name";
    // nameStart returns the text after the last slash, backslash or drive colon, and the same
    // pointer for an empty string.
    EXPECT_STREQ(zel::nameStart(p), "name");
    EXPECT_STREQ(zel::nameStart("C:name"), "name");
    const char* e = "";
    EXPECT_EQ(zel::nameStart(e), e);
    EXPECT_EQ(std::u16string(zel::nameStartWide(u"a\\b/c")), u"c");
    EXPECT_EQ(std::u16string(zel::nameStartWide(u"C:c")), u"c");
    // getExtension ignores dots in the directory part and points at the last dot of the name: in
    // "arc.part1.exe" that is offset 9. hasExtension compares without case.
    EXPECT_EQ(zel::getExtension("dir.d\\name"), nullptr);
    const char* arc = "arc.part1.exe";
    EXPECT_EQ(zel::getExtension(arc), arc + 9);
    EXPECT_TRUE(zel::hasExtension("x\\setup.EXE", "exe"));
    EXPECT_FALSE(zel::hasExtension("x\\setup", "exe"));
    EXPECT_STREQ(zel::lastCharOf("abc"), "c");
    // copyDirectoryPart keeps the trailing separator.
    char d[64];
    zel::copyDirectoryPart("C:\\dir\\file", d);
    EXPECT_STREQ(d, "C:\\dir\\");
    // When a wide name is given, it alone is checked for '*' or '?', so "a*" with u"plain" is
    // false.
    EXPECT_TRUE(zel::hasWildcards("a*", nullptr));
    EXPECT_FALSE(zel::hasWildcards("a*", u"plain"));
    EXPECT_TRUE(zel::hasWildcards(nullptr, u"a?"));
    EXPECT_FALSE(zel::hasWildcards(nullptr, nullptr));
}

TEST(NameParts, RemoveNamePart) {
    const char* cases[][2] = {{"C:\\dir\\file", "C:\\dir"}, {"C:\\file", "C:\\"}, {"C:file", "C:"},
                              {"dir\\file", "dir"},          {"file", ""},            {"\\tmp", "\\"}};
    for (auto& c : cases) {
        char buf[64];
        std::strcpy(buf, c[0]);
        zel::removeNamePart(buf);
        EXPECT_STREQ(buf, c[1]) << c[0];
    }
}

TEST(NameParts, RootsAndDrives) {
    char d[1024];
    // A share root needs both server and share and ends in a backslash only when one follows the
    // share; a server alone or a relative path gives an empty root.
    zel::getPathRoot("\\\\srv\\share\\d", d);
    EXPECT_STREQ(d, "\\\\srv\\share\\");
    zel::getPathRoot("d:\\x", d);
    EXPECT_STREQ(d, "d:\\");
    zel::getPathRoot("\\\\srv\\share", d);
    EXPECT_STREQ(d, "\\\\srv\\share");
    zel::getPathRoot("\\\\srv", d);
    EXPECT_STREQ(d, "");
    zel::getPathRoot("rel\\x", d);
    EXPECT_STREQ(d, "");
    // Only a letter followed by a colon counts as a drive.
    EXPECT_TRUE(zel::isDriveLetterPath("c:"));
    EXPECT_FALSE(zel::isDriveLetterPath("1:"));
    EXPECT_FALSE(zel::isDriveLetterPath("c"));
}

TEST(Names, ValidAndMadeValid) {
    // A colon is valid only as the second character; empty names, control characters and quotes
    // are invalid.
    EXPECT_TRUE(zel::isValidName("C:\\x"));
    EXPECT_TRUE(zel::isValidName("x:y"));
    EXPECT_FALSE(zel::isValidName("ab:c"));
    EXPECT_FALSE(zel::isValidName(""));
    EXPECT_FALSE(zel::isValidName("a\x01"));
    EXPECT_FALSE(zel::isValidName("a\"b"));
    char a[] = "a<b>|c", b[] = "C:a:b", c[] = "a?b*c<d\x01";
    // makeValidName puts '_' in place of bad characters and keeps a drive colon. With the flag
    // true '<', '>', '|' and later colons are replaced too; with false only '?' and '*' change
    // here, leaving '<' and the control byte.
    zel::makeValidName(a, true);
    zel::makeValidName(b, true);
    zel::makeValidName(c, false);
    EXPECT_STREQ(a, "a_b__c");
    EXPECT_STREQ(b, "C:a_b");
    EXPECT_STREQ(c, "a_b_c<d\x01");
}

TEST(Names, VersionSuffixAndSlashes) {
    char n[] = "file.txt;12";
    // With the last argument true the ';12' suffix is cut from the name. With false and a wide
    // name given, the number comes from the wide name, which is left unchanged.
    EXPECT_EQ(zel::parseVersionSuffix(n, nullptr, true), 12);
    EXPECT_STREQ(n, "file.txt");
    char m[] = "file.txt";
    char16_t w[] = u"file;7";
    EXPECT_EQ(zel::parseVersionSuffix(m, w, false), 7);
    EXPECT_EQ(std::u16string(w), u"file;7");
    char s[] = "a/b\\c/d";
    // With no destination the slashes become backslashes in place; a 4-byte destination is too
    // short for the 7 characters and yields an empty string.
    EXPECT_STREQ(zel::convertSlashes(s, nullptr, 0), "a\\b\\c\\d");
    char small[4];
    EXPECT_STREQ(zel::convertSlashes(s, small, sizeof small), "");
}

TEST(Names, Comparisons) {
    EXPECT_EQ(zel::compareNoCase("Setup.EXE", "setup.exe"), 0);
    EXPECT_LT(zel::compareNoCase("abc", "abd"), 0);
    EXPECT_GT(zel::compareNoCase("b", "A"), 0);
    EXPECT_EQ(zel::compareNoCaseN("abcX", "ABCy", 3), 0);
    // sameText returns 0 for equal text and -1 otherwise and is case-sensitive; sameBytes compares
    // only the first n bytes.
    EXPECT_EQ(zel::sameText("a", "a"), 0);
    EXPECT_EQ(zel::sameText("a", "A"), -1);
    EXPECT_EQ(zel::sameBytes("abc", "abd", 2), 0);
}

TEST(Folders, CreatePathFoldersSkipsTheLastPartOnRequest) {
    zel::test::SysTemp t;
    // With the last argument true the final part is taken as a file and not created; with false
    // every part becomes a folder.
    zel::createPathFolders(t.at("a\\b\\c\\file").c_str(), nullptr, true);
    EXPECT_TRUE(fs::is_directory(t.fs("a/b/c")));
    EXPECT_FALSE(fs::exists(t.fs("a/b/c/file")));
    zel::createPathFolders(t.at("x\\y").c_str(), nullptr, false);
    EXPECT_TRUE(fs::is_directory(t.fs("x/y")));
    // Wide form.
    std::string base = t.at("");
    std::u16string wide(base.begin(), base.end());
    wide += u"\x00FC\\\x00E9\\f";
    // The wide form gets the whole path with an empty 8-bit one; the check names the folders in
    // UTF-8 bytes because t.fs reads them through u8path.
    zel::createPathFolders("", wide.c_str(), true);
    EXPECT_TRUE(fs::is_directory(t.fs("\xC3\xBC/\xC3\xA9")));
}

TEST(Folders, CreateFolderCodesAndAttributes) {
    zel::test::SysTemp t;
    // createFolder returns 0 when it makes the folder, 1 when the folder already exists and 2 when
    // the parent is missing.
    EXPECT_EQ(zel::createFolder(t.at("d").c_str(), nullptr, 0), 0);
    EXPECT_EQ(zel::createFolder(t.at("d").c_str(), nullptr, 0), 1);
    EXPECT_EQ(zel::createFolder(t.at("no\\d").c_str(), nullptr, 0), 2);
    EXPECT_TRUE(zel::isDirectoryAttribute(zel::getAttributes(t.at("d").c_str(), nullptr)));
    EXPECT_TRUE(zel::pathExists(t.at("d").c_str(), nullptr));
    EXPECT_FALSE(zel::pathExists(t.at("e").c_str(), nullptr));
    // A missing path reads as ATTR_INVALID.
    EXPECT_EQ(zel::getAttributes(t.at("e").c_str(), nullptr), zel::ATTR_INVALID);
    EXPECT_FALSE(zel::deleteFile(t.at("d").c_str(), nullptr));  // not a file
    t.put("f", "x");
    std::string f = t.at("f");
    // setAttributes sets read-only and clearAttributes removes it again.
    EXPECT_TRUE(zel::setAttributes(f.c_str(), nullptr, zel::ATTR_READONLY));
    EXPECT_TRUE(zel::getAttributes(f.c_str(), nullptr) & zel::ATTR_READONLY);
    EXPECT_TRUE(zel::clearAttributes(f.c_str(), nullptr));
    EXPECT_FALSE(zel::getAttributes(f.c_str(), nullptr) & zel::ATTR_READONLY);
    EXPECT_TRUE(zel::deleteFile(f.c_str(), nullptr));
}

TEST(Folders, FullPathName) {
    char d[1024];
    // The '.' part is dropped and 'b\..' cancels out, so the result is the current folder in
    // engine form with a trailing backslash, followed by a\c.
    zel::fullPathName("a\\.\\b\\..\\c", d);
    std::string cwd = zel::test::engineForm(fs::current_path().string());
    if (cwd.back() != '\\') cwd += '\\';
    EXPECT_EQ(std::string(d), cwd + "a\\c");
}

}  // namespace
