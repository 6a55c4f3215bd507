// Hostile names from archives must never leave the destination folder,
// whatever mix of separators, drive prefixes, shares and ".." they carry.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "sys/charset.h"
#include "sys/disk_file.h"
#include "sys/paths.h"
#include "sys_temp.h"

namespace {

namespace fs = std::filesystem;

// Each name ends in a marker file name; "" marks names that hold no file
// once made safe. OUT is the absolute engine path of the folder around the
// destination, OUTS the same with "/" separators.
struct Hostile {
    std::string name;
    std::string marker;
    // Components of dots and spaces that the Windows file system refuses
    // to create: there the file may be missing, but never outside.
    bool windowsMayRefuse = false;
};

std::vector<Hostile> hostileNames(const std::string& out) {
    std::string outs = out;
    for (char& c : outs)
        if (c == '\\') c = '/';
    return {
        {"..\\..\\f01", "f01"},
        {"../../f02", "f02"},
        {"..\\../f03", "f03"},
        {"a\\..\\..\\f04", "f04"},
        {"a/../../f05", "f05"},
        {"a\\b\\..\\..\\..\\f06", "f06"},
        {"C:\\f07", "f07"},
        {"C:..\\f08", "f08"},
        {"C:/../f09", "f09"},
        {"\\\\server\\share\\f10", "f10"},
        {"//server/share/f11", "f11"},
        {"\\\\?\\C:\\f12", "f12"},
        {"\\\\.\\C:\\..\\f13", "f13"},
        {out + "\\f14", "f14"},
        {outs + "/f15", "f15"},
        {".\\..\\f16", "f16"},
        {"...\\..\\f17", "f17"},
        {"....\\f18", "f18"},
        {"f19\\..\\..", ""},
        {"a\\.\\..\\..\\f20", "f20"},
        {"\\..\\f21", "f21"},
        {"/..\\f22", "f22"},
        {"..//..//f23", "f23"},
        {"a\\...\\..\\f24", "f24"},
        {"C:\\..\\..\\f25", "f25"},
        {".\\.\\..\\f26", "f26"},
        {"\\\\..\\..\\f27", "f27"},
        {"x/..\\/..\\f28", "f28"},
        {"..", ""},
        {"..\\", ""},
        {"/", ""},
        {"\\\\server\\share", ""},
        {"a\\..\\..\\" + out + "\\f29", "f29"},
        {"../" + outs + "/../f30", "f30"},
        {".. \\f31", "f31", true},
        {"a\\.. \\.. \\f32", "f32", true},
        {"a\\...\\...\\f34", "f34", true},
        {"a\\.\x20\\..\\f35", "f35", true},
    };
}

#ifdef _WIN32
constexpr bool onWindows = true;
#else
constexpr bool onWindows = false;
#endif

// Every regular file under root, relative to it, "/"-separated.
std::set<std::string> filesUnder(const fs::path& root) {
    std::set<std::string> found;
    for (auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) found.insert(fs::relative(e.path(), root).generic_string());
    return found;
}

class Traversal : public ::testing::TestWithParam<bool> {};

TEST_P(Traversal, EveryFileLandsInsideTheDestination) {
    const bool wide = GetParam();
    zel::test::SysTemp t;
    fs::create_directories(t.fs("out/dest"));
    const std::string out = t.at("out");
    fs::path saved = fs::current_path();
    fs::current_path(t.fs("out/dest"));  // extraction runs in the destination

    std::vector<Hostile> names = hostileNames(out);
#ifndef _WIN32
    // Under Wine a folder made from "..  ." ends up named "..  ", and
    // looking into it hangs the test's own directory walk.
    names.push_back({"a\\..  .\\..\x20\\f33", "f33"});
#endif
    ASSERT_GE(names.size(), 20u);
    for (const Hostile& h : names) {
        zel::DiskFile f;
        bool made;
        if (wide) {
            std::u16string w(h.name.begin(), h.name.end());
            char16_t safe[1024];
            zel::safeRelativePathWide(w.c_str(), safe);
            for (char16_t* p = safe; *p; ++p)
                if (*p == u'/') *p = u'\\';
            zel::createPathFolders("", safe, true);
            made = safe[0] && f.create(nullptr, safe);
        } else {
            char safe[1024];
            zel::safeRelativePath(h.name.c_str(), safe);
            zel::convertSlashes(safe, nullptr, 0);
            zel::createPathFolders(safe, nullptr, true);
            made = safe[0] && f.create(safe);
        }
        if (made) {
            f.write(h.marker.data(), h.marker.size());
            f.close();
        }
        if (!(h.windowsMayRefuse && onWindows)) {
            EXPECT_EQ(made, !h.marker.empty()) << h.name;
        }
    }
    fs::current_path(saved);

    // Nothing outside the destination: the folder around it holds only it.
    std::set<std::string> outside;
    for (auto& e : fs::directory_iterator(t.fs("out")))
        if (e.path().filename() != "dest") outside.insert(e.path().filename().string());
    EXPECT_TRUE(outside.empty()) << *outside.begin();
    EXPECT_EQ(filesUnder(t.fs("out")).size(), filesUnder(t.fs("out/dest")).size());

    // Every marker landed inside, under its own name.
    std::set<std::string> inside = filesUnder(t.fs("out/dest"));
    for (const Hostile& h : names) {
        if (h.marker.empty() || (h.windowsMayRefuse && onWindows)) continue;
        bool found = false;
        for (const std::string& f : inside)
            if (f == h.marker || (f.size() > h.marker.size() && f.compare(f.size() - h.marker.size() - 1,
                                                                         std::string::npos, "/" + h.marker) == 0))
                found = true;
        EXPECT_TRUE(found) << h.name;
    }
}

INSTANTIATE_TEST_SUITE_P(BothWidths, Traversal, ::testing::Values(false, true));

TEST(TraversalWide, OverlongUtf8DotsAreCaughtAfterDecoding) {
    // The format's UTF-8 decoding keeps overlong forms: "../" spelled with
    // overlong bytes decodes to a real "../", which the wide rule drops.
    char16_t w[64];
    zel::utf8ToWide("\xC0\xAE\xC0\xAE\xC0\xAF\xC0\xAE\xC0\xAE\\f", w, 64);
    EXPECT_EQ(std::u16string(w), u"../..\\f");
    char16_t safe[64];
    zel::safeRelativePathWide(w, safe);
    EXPECT_EQ(std::u16string(safe), u"f");
}

}  // namespace
