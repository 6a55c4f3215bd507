/*
 * Tests DirScanner and findFile against real folders inside a SysTemp directory. scan() drains a
 * scanner for one mask and sorts the names, which include the folder prefix, so results compare
 * regardless of the order the system returns them. The cases cover empty and missing folders,
 * wildcard matching, wide non-ASCII names, and times written back by name or through an open file.
 */
#include "sys/dir_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "sys/disk_file.h"
#include "sys_temp.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> scan(const std::string& mask) {
    zel::DirScanner s;
    s.setMask(mask.c_str());
    std::vector<std::string> found;
    zel::FindData d;
    while (s.next(&d)) found.push_back(d.name);
    std::sort(found.begin(), found.end());
    return found;
}

TEST(DirScanner, EmptyFolderYieldsNothing) {
    zel::test::SysTemp t;
    fs::create_directory(t.fs("empty"));
    EXPECT_TRUE(scan(t.at("empty\\*")).empty());
    EXPECT_TRUE(scan(t.at("empty\\*.*")).empty());
    EXPECT_TRUE(scan(t.at("missing\\*")).empty());
    zel::DirScanner s;
    zel::FindData d;
    EXPECT_FALSE(s.next(&d));  // no mask
}

TEST(DirScanner, MasksMatchTheWindowsWay) {
    zel::test::SysTemp t;
    t.put("a.tmp", "1");
    t.put("B.TMP", "22");
    t.put("c.txt", "333");
    t.put("noext", "");
    fs::create_directory(t.fs("sub.tmp"));
    std::string dir = t.at("");
    // The mask matches regardless of case and finds folders as well as files, since sub.tmp is a
    // directory. Upper-case names sort first in byte order.
    EXPECT_EQ(scan(t.at("*.tmp")), (std::vector<std::string>{dir + "B.TMP", dir + "a.tmp", dir + "sub.tmp"}));
    // *.* matches all five entries, including noext, which has no dot.
    EXPECT_EQ(scan(t.at("*.*")).size(), 5u);
    EXPECT_EQ(scan(t.at("?.t?t")), (std::vector<std::string>{dir + "c.txt"}));
    EXPECT_EQ(scan(t.at("noext")), (std::vector<std::string>{dir + "noext"}));
#ifdef _WIN32
    EXPECT_EQ(scan(t.at("NOEXT")), (std::vector<std::string>{dir + "noext"}));
#endif

    zel::DirScanner s;
    s.setMask(t.at("c.*").c_str());
    zel::FindData d;
    ASSERT_TRUE(s.next(&d));
    EXPECT_EQ(d.size, 3u);
    EXPECT_FALSE(d.isDirectory);
    EXPECT_EQ(d.wideName[0], 0);  // plain ASCII
    EXPECT_FALSE(s.next(&d));
}

TEST(FindFile, RefusesWildcardsAndFillsOneEntry) {
    zel::test::SysTemp t;
    zel::FindData d;
    // A wildcard in either the narrow or the wide name is refused, as is a missing file.
    EXPECT_FALSE(zel::findFile(t.at("*").c_str(), nullptr, &d));
    EXPECT_FALSE(zel::findFile("", u"a?", &d));
    EXPECT_FALSE(zel::findFile(t.at("missing").c_str(), nullptr, &d));

    fs::create_directory(t.fs("dir"));
    ASSERT_TRUE(zel::findFile(t.at("dir").c_str(), nullptr, &d));
    EXPECT_TRUE(d.isDirectory);
    EXPECT_STREQ(d.name, t.at("dir").c_str());
    EXPECT_NE(d.modified.year, 0);
    EXPECT_NE(d.created.year, 0);
    EXPECT_NE(d.accessed.year, 0);
    EXPECT_NE(d.rawModified, 0u);
    // dosTime is derived from the modified time, so the two must agree.
    EXPECT_EQ(d.dosTime, zel::toDosTime(d.modified));
}

TEST(FindFile, NonAsciiNamesKeepBothForms) {
    zel::test::SysTemp t;
    std::string base = t.at("");
    std::u16string wide(base.begin(), base.end());
    wide += u"\x00E9\x4E2D.txt";
    {
        zel::DiskFile f;
        ASSERT_TRUE(f.create(nullptr, wide.c_str()));
        f.write("12345", 5);
        // The file has to outlive this scope for the findFile below, so allowDelete is cleared
        // before the DiskFile is destroyed.
        f.allowDelete = false;
    }
    zel::FindData d;
    ASSERT_TRUE(zel::findFile(nullptr, wide.c_str(), &d));
    EXPECT_EQ(std::u16string(d.wideName), wide);
    // A non-ASCII file still gets a non-empty narrow name alongside the wide one.
    EXPECT_NE(d.name[0], 0);
    EXPECT_EQ(d.size, 5u);
    std::u16string mask(base.begin(), base.end());
    mask += u"*.txt";
    zel::DirScanner s;
    // The same file is reached through a wide mask, with an empty narrow one.
    s.setMaskWide("", mask.c_str());
    ASSERT_TRUE(s.next(&d));
    EXPECT_EQ(std::u16string(d.wideName), wide);
}

TEST(FindFile, TimesSetByNameAreFound) {
    zel::test::SysTemp t;
    fs::create_directory(t.fs("d"));
    zel::LocalDateTime m{};
    m.year = 2015, m.month = 7, m.day = 4, m.hour = 13, m.minute = 14, m.second = 16;
    zel::setTimesByName(t.at("d").c_str(), &m, nullptr, nullptr);
    zel::FindData d;
    ASSERT_TRUE(zel::findFile(t.at("d").c_str(), nullptr, &d));
    EXPECT_TRUE(zel::sameTime(d.modified, m));

    zel::DiskFile f;
    ASSERT_TRUE(f.create(t.at("f").c_str()));
    // The second check adds a sub-second remainder and sets the times through the open file rather
    // than by name.
    m.remainder = 1234500;
    f.setTimes(&m, nullptr, nullptr);
    f.close();
    ASSERT_TRUE(zel::findFile(t.at("f").c_str(), nullptr, &d));
    EXPECT_TRUE(zel::sameTime(d.modified, m));
}

}  // namespace
