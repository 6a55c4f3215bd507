// Which module an installer starts with (--sfx=win, --sfx=linux, a file,
// the administrator variant), and the PE checksum of the joined file.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/programs.h"

namespace zel::test {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
// Suffix for the copied tool's file name, so that the layout built in SetUp holds the program
// under the name this platform runs it by.
const char EXE[] = ".exe";
#else
const char EXE[] = "";
#endif

// Reads four bytes at `at` as a little-endian value; each byte goes through uint8_t first so that
// a char above 0x7F cannot sign-extend into the upper bits (bytes 40 00 00 00 give 0x40). There is
// no bounds check, so the caller must keep at + 3 inside the string.
uint32_t le32(const std::string& s, size_t at) {
    return uint8_t(s[at]) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
           uint32_t(uint8_t(s[at + 3])) << 24;
}

// The checksum as the PE format defines it: 16-bit words (the last odd
// byte padded), the field itself as zero, carries folded in, plus the size.
uint32_t expectedChecksum(std::string image) {
    // The optional header starts after the e_lfanew offset, the 4-byte signature and the 20-byte
    // file header, and its checksum sits 64 bytes in; for syntheticPe that is 0x40 + 4 + 20 + 64 =
    // 0x98. The image is a by-value copy, so zeroing the field leaves the caller's string as read.
    const size_t field = le32(image, 0x3C) + 4 + 20 + 64;
    for (size_t k = 0; k < 4; k++) image[field + k] = 0;
    // The length is taken before padding, so the pad byte added for an odd length is not counted
    // in the size added at the end.
    const uint32_t size = static_cast<uint32_t>(image.size());
    if (image.size() % 2) image.push_back(0);
    uint32_t sum = 0;
    for (size_t i = 0; i < image.size(); i += 2) {
        sum += uint8_t(image[i]) | uint32_t(uint8_t(image[i + 1])) << 8;
        // Folds the carry back in after every word, so the sum stays within 16 bits plus one
        // carry; 0x1FFFE becomes 0xFFFF.
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    // The folded 16-bit sum plus the file length; for syntheticPe's 349 bytes that adds 349.
    return sum + size;
}

// A small PE image: DOS header pointing at "PE\0\0", a file header and an
// optional header with a wrong checksum; odd length on purpose.
std::string syntheticPe() {
    // 0x40 + 4 + 20 + 224 + 37 = 349 bytes, an odd length that exercises the padding; the 0x11
    // fill leaves the checksum field holding 0x11111111, which is non-zero and does not match.
    std::string pe(0x40 + 4 + 20 + 224 + 37, '\x11');
    pe[0] = 'M';
    pe[1] = 'Z';
    // e_lfanew = 0x40, so the signature follows the DOS header directly.
    pe[0x3C] = 0x40;
    pe[0x3D] = pe[0x3E] = pe[0x3F] = 0;
    pe.replace(0x40, 4, std::string("PE\0\0", 4));
    return pe;
}

class InstallerModule : public ::testing::Test {
protected:
    // Each module is only a short marker text, so which module an installer starts with can be
    // read from the first bytes of the joined file.
    void SetUp() override {
        // An installed layout with stand-in modules: bin/zelpak and
        // lib/zelpak-sfx/ beside it.
        fs::create_directories(dir / "bin");
        fs::create_directories(dir / "lib/zelpak-sfx");
        fs::copy_file(toolPath("zelpak"), dir / (std::string("bin/zelpak") + EXE));
        writeFile(dir / "lib/zelpak-sfx/zelsfx", "LINUX-MODULE|");
        writeFile(dir / "lib/zelpak-sfx/zelsfx.exe", "WINDOWS-MODULE|");
        writeFile(dir / "lib/zelpak-sfx/zelsfx-admin.exe", "WINDOWS-ADMIN-MODULE|");
        writeFile(dir / "own.mod", "OWN-MODULE|");
        fs::create_directories(dir / "src");
        writeFile(dir / "src/f.txt", "payload\n");
    }
    // Runs the copied zelpak with dir as working folder, so relative names such as own.mod, setup
    // and src resolve inside it.
    RunResult installedZelpak(const std::vector<std::string>& args) {
        return runProgram(dir / (std::string("bin/zelpak") + EXE), args, "", dir.path());
    }
    TempDir dir;
};

TEST_F(InstallerModule, SfxValuesPickTheirModule) {
#ifdef _WIN32
    const char* native = "WINDOWS-MODULE|";
#else
    const char* native = "LINUX-MODULE|";
#endif
    struct {
        std::vector<std::string> switches;
        const char* module;  // null: refused
        // 7 is expected when --admin comes with a non-Windows module or a module file, and 6 when
        // the module file is missing.
        int exitCode;
    } cases[] = {
        {{"--sfx"}, native, 0},
        {{"--sfx=win"}, "WINDOWS-MODULE|", 0},
        {{"--sfx=linux"}, "LINUX-MODULE|", 0},
        {{"--sfx=own.mod"}, "OWN-MODULE|", 0},
        {{"--sfx=win", "--admin"}, "WINDOWS-ADMIN-MODULE|", 0},
        {{"--admin", "--sfx=win"}, "WINDOWS-ADMIN-MODULE|", 0},
        {{"--sfx=linux", "--admin"}, nullptr, 7},
        {{"--sfx=own.mod", "--admin"}, nullptr, 7},
        {{"--admin"}, nullptr, 7},
        {{"--sfx=missing.mod"}, nullptr, 6},
    };
    for (auto& c : cases) {
        std::string label;
        for (auto& s : c.switches) label += s + " ";
        SCOPED_TRACE(label);
        // Cleared before every case, so a refused case cannot pass on an installer left by an
        // earlier one.
        fs::remove(dir / "setup");
        std::vector<std::string> args = {"a"};
        args.insert(args.end(), c.switches.begin(), c.switches.end());
        args.insert(args.end(), {"setup", "src"});
        RunResult r = installedZelpak(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
        if (c.module) {
            // Only the prefix is compared, because the archive follows the module bytes.
            EXPECT_EQ(readFile(dir / "setup").compare(0, std::string(c.module).size(), c.module), 0);
        } else {
            EXPECT_FALSE(fs::exists(dir / "setup"));
            if (c.exitCode == 7) {
                EXPECT_NE(r.output.find("--admin"), std::string::npos) << r.output;
            }
        }
    }
    // zelpak sfx takes the same names, --admin before them.
    ASSERT_EQ(installedZelpak({"a", "plain.tav", "src"}).exitCode, 0);
    // The sfx command takes --admin, then the module name, then the archive and the output.
    RunResult admin = installedZelpak({"sfx", "--admin", "win", "plain.tav", "setup2"});
    EXPECT_EQ(admin.exitCode, 0) << admin.output;
    EXPECT_EQ(readFile(dir / "setup2").compare(0, 21, "WINDOWS-ADMIN-MODULE|"), 0);
    EXPECT_EQ(installedZelpak({"sfx", "--admin", "linux", "plain.tav", "setup3"}).exitCode, 7);
    EXPECT_EQ(installedZelpak({"sfx", "--admin", "own.mod", "plain.tav", "setup3"}).exitCode, 7);
    // Listing the joined file must still find f.txt behind the module bytes.
    RunResult listed = installedZelpak({"l", "setup2"});
    EXPECT_EQ(listed.exitCode, 0) << listed.output;
    EXPECT_NE(listed.output.find("f.txt"), std::string::npos) << listed.output;
}

TEST_F(InstallerModule, JoinedPeFileCarriesItsChecksum) {
    writeFile(dir / "pe.mod", syntheticPe());
    std::vector<std::string> modules = {dir / "pe.mod"};
    // The built zelsfx is checked as well, but only when it starts with MZ, that is, in a Windows
    // build.
    if (readFile(toolPath("zelsfx")).compare(0, 2, "MZ") == 0) modules.push_back(toolPath("zelsfx"));
    ASSERT_EQ(installedZelpak({"a", "-m0", "plain.tav", "src"}).exitCode, 0);
    for (const std::string& module : modules) {
        SCOPED_TRACE(module);
        struct {
            std::vector<std::string> args;
            std::string output;
        } joins[] = {
            {{"a", "-y", "--sfx=" + module, "setup.exe", "src"}, "setup.exe"},
            {{"sfx", module, "plain.tav", "joined.exe"}, "joined.exe"},
            {{"a", "-y", "-v400k", "--sfx=" + module, "vol.exe", "src"}, "vol.exe"},
        };
        // Three ways of joining: adding with --sfx, joining an existing archive with sfx, and a
        // multi-volume add whose first volume carries the module.
        for (auto& j : joins) {
            SCOPED_TRACE(j.output);
            RunResult r = installedZelpak(j.args);
            ASSERT_EQ(r.exitCode, 0) << r.output;
            const std::string image = readFile(dir / j.output);
            // Uses the same field offset as expectedChecksum; the stored value must equal the sum
            // over the file with that field zeroed, and must not be left at zero.
            const size_t field = le32(image, 0x3C) + 4 + 20 + 64;
            EXPECT_EQ(le32(image, field), expectedChecksum(image));
            EXPECT_NE(le32(image, field), 0u);
        }
    }
}

}  // namespace
}  // namespace zel::test
