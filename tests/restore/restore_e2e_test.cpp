// Security descriptors and alternate streams stored behind a file, restored
// by zelpak x and by an installer (the same engine). Windows restores them;
// Linux has neither and must leave the files alone (never a "host:stream"
// file). Under Wine a stream is a file of its own named "host:stream", and
// descriptors are accepted without effect: what shows there is the name
// building, the refusals, the codes and the host's attributes and times.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "pack/archive_writer.h"
#include "support/programs.h"
#include "support/sample_data.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace {

using zel::test::readFile;
using zel::test::runProgram;
using zel::test::TempDir;
using zel::test::toolPath;
using zel::test::utf16leBytes;
using zel::test::writeFile;

#ifdef _WIN32
constexpr bool RESTORES = true;
#else
constexpr bool RESTORES = false;
#endif

const zel::LocalDateTime ENTRY_TIME{2020, 5, 17, 10, 30, 44, 0, 0, 0};

// A self-relative descriptor: owner and group S-1-5-32-544, an empty DACL.
std::vector<uint8_t> descriptor() {
    std::vector<uint8_t> d = {1, 0, 0x04, 0x80, 20, 0, 0, 0, 36, 0, 0, 0, 0, 0, 0, 0, 52, 0, 0, 0};
    const uint8_t sid[16] = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 2, 0, 0};
    d.insert(d.end(), sid, sid + 16);
    d.insert(d.end(), sid, sid + 16);
    const uint8_t acl[8] = {2, 0, 8, 0, 0, 0, 0, 0};
    d.insert(d.end(), acl, acl + 8);
    return d;
}

struct Host {
    std::string name;
    uint32_t attributes;
    // Service blocks behind it: "ACL" or "STM" with data and stream name.
    struct Block {
        const char* type;
        std::vector<uint8_t> data;
        std::u16string stream;
    };
    std::vector<Block> blocks;
};

std::vector<uint8_t> archiveOf(const std::vector<Host>& hosts) {
    zel::MemorySink sink;
    zel::ArchiveWriter w(&sink, zel::WriterOptions{});
    EXPECT_TRUE(w.begin());
    for (const Host& h : hosts) {
        zel::EntryInfo info;
        info.name = std::u16string(h.name.begin(), h.name.end());
        info.attributes = h.attributes;
        info.modified = ENTRY_TIME;
        const std::string data = "main data of " + h.name;
        zel::MemorySource src(data.data(), data.size());
        EXPECT_TRUE(w.addEntry(info, &src));
        for (const Host::Block& b : h.blocks) EXPECT_TRUE(w.addService(b.type, b.data, 0, utf16leBytes(b.stream)));
    }
    EXPECT_TRUE(w.finish());
    return sink.bytes;
}

// Under Wine a restored stream is a file named "host:stream", which
// std::filesystem reads as a drive-relative path: removed here by name
// before the folder is (real NTFS streams go with their host).
void removeStreamFiles(const std::string& folder) {
#ifdef _WIN32
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        if (std::strchr(fd.cFileName, ':')) DeleteFileA((folder + "\\" + fd.cFileName).c_str());
    } while (FindNextFileA(h, &fd));
    FindClose(h);
#else
    (void)folder;
#endif
}

// Extracts with zelpak x and with an installer (/s) into fresh folders;
// calls check(folder, exit code) for each.
template <class Check>
void extractBothWays(const std::vector<Host>& hosts, Check check) {
    TempDir dir;
    const std::vector<uint8_t> bytes = archiveOf(hosts);
    const std::string archive = dir / "a.tav";
    writeFile(archive, std::string(bytes.begin(), bytes.end()));
    fs::create_directories(dir / "x/out");
    auto x = runProgram(toolPath("zelpak"), {"x", "-y", archive, dir / "x/out"});
    check(dir / "x/out", x.exitCode, "zelpak x: " + x.output);
    removeStreamFiles(dir / "x/out");

#ifdef _WIN32
    const std::string setup = dir / "setup.exe";
#else
    const std::string setup = dir / "setup";
#endif
    auto s = runProgram(toolPath("zelpak"), {"sfx", toolPath("zelsfx"), archive, setup});
    ASSERT_EQ(s.exitCode, 0) << s.output;
    fs::create_directories(dir / "i/out");
    auto r = runProgram(setup, {"/s"}, "", dir / "i/out");
    check(dir / "i/out", r.exitCode, "installer: " + r.output);
    removeStreamFiles(dir / "i/out");
}

bool isReadOnly(const std::string& path) {
    return (fs::status(path).permissions() & fs::perms::owner_write) == fs::perms::none;
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(StreamRestore, StreamsLandOnTheirHost) {
    std::vector<Host> hosts = {
        {"doc.txt", 0x20, {{"STM", {'s', 'i', 'd', 'e'}, u":extra:$DATA"}}},
        {"a", 0x20, {{"STM", {'o', 'n', 'e'}, u":s"}}},  // written as .\a:s, not as drive a:
        {"ro.txt", 0x21, {{"STM", {'r', 'o'}, u":zone"}}},
    };
    extractBothWays(hosts, [](const std::string& out, int code, const std::string& what) {
        EXPECT_EQ(code, 0) << what;
        EXPECT_EQ(readFile(out + "/doc.txt"), "main data of doc.txt") << what;
        // The read-only host keeps its bit and the entry's time after the
        // stream was written.
        EXPECT_TRUE(isReadOnly(out + "/ro.txt")) << what;
        const auto want = fs::last_write_time(out + "/doc.txt");
        EXPECT_EQ(fs::last_write_time(out + "/ro.txt"), want) << what;
        if (RESTORES) {
            EXPECT_EQ(readFile(out + "/doc.txt:extra"), "side") << what;
            EXPECT_EQ(readFile(out + "/a:s"), "one") << what;
            EXPECT_EQ(readFile(out + "/ro.txt:zone"), "ro") << what;
        } else {
            EXPECT_EQ(namesIn(out), (std::vector<std::string>{"a", "doc.txt", "ro.txt"})) << what;
        }
    });
}

TEST(StreamRestore, UnsafeStreamNamesAreSkippedWithCode3) {
    for (const std::u16string& name : {std::u16string(u":..\\..\\evil"), std::u16string(u":a/evil"),
                                       std::u16string(u"::$DATA"), std::u16string(u"evil")}) {
        std::vector<Host> hosts = {{"doc.txt", 0x20, {{"STM", {'b', 'a', 'd'}, name}}}};
        extractBothWays(hosts, [](const std::string& out, int code, const std::string& what) {
            EXPECT_EQ(code, RESTORES ? 3 : 0) << what;
            EXPECT_EQ(readFile(out + "/doc.txt"), "main data of doc.txt") << what;
            EXPECT_EQ(namesIn(out), std::vector<std::string>{"doc.txt"}) << what;
            EXPECT_FALSE(fs::exists(out + "/../evil")) << what;
            EXPECT_FALSE(fs::exists(out + "/../../evil")) << what;
        });
    }
}

TEST(SecurityRestore, ValidAppliedInvalidSkippedWithCode1) {
    std::vector<uint8_t> bad = descriptor();
    bad[4] = 200;  // owner outside the descriptor
    std::vector<uint8_t> absolute = descriptor();
    absolute[3] = 0;  // not self-relative: its offsets would be pointers
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        int code;
    } cases[] = {{"valid", descriptor(), 0}, {"owner outside", bad, 1}, {"absolute form", absolute, 1},
                 {"too short", {1, 0, 4, 0x80}, 1}};
    for (const Case& c : cases) {
        std::vector<Host> hosts = {{"doc.txt", 0x20, {{"ACL", c.data, u""}}}};
        extractBothWays(hosts, [&](const std::string& out, int code, const std::string& what) {
            EXPECT_EQ(code, RESTORES ? c.code : 0) << c.what << " " << what;
            EXPECT_EQ(readFile(out + "/doc.txt"), "main data of doc.txt") << what;
        });
    }
}

// zelpak a --acl --streams reads what the system gives (Windows only).
TEST(NtfsPacking, AclAndStreamSwitches) {
    TempDir dir;
    writeFile(dir / "f.txt", "data");
    auto a = runProgram(toolPath("zelpak"), {"a", "--acl", "--streams", dir / "f.tav", dir / "f.txt"});
    if (!RESTORES) {
        EXPECT_EQ(a.exitCode, 7) << a.output;
        return;
    }
    ASSERT_EQ(a.exitCode, 0) << a.output;
    EXPECT_EQ(runProgram(toolPath("zelpak"), {"l", dir / "f.tav"}).exitCode, 0);
    fs::create_directories(dir / "out");
    auto x = runProgram(toolPath("zelpak"), {"x", "-y", dir / "f.tav", dir / "out"});
    EXPECT_EQ(x.exitCode, 0) << x.output;
    EXPECT_EQ(readFile(dir / "out/f.txt"), "data");
}

}  // namespace
