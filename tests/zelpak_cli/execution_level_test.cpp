// zelpak l names the module of an installer and the execution level its
// manifest resource asks Windows for; the two Windows modules differ only
// in that level.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/programs.h"

namespace zel::test {
namespace {

namespace fs = std::filesystem;

void put16(std::string* s, size_t at, uint32_t v) {
    (*s)[at] = char(v);
    (*s)[at + 1] = char(v >> 8);
}
void put32(std::string* s, size_t at, uint32_t v) {
    put16(s, at, v & 0xFFFF);
    put16(s, at + 2, v >> 16);
}

// A PE32 image with one section, .rsrc, holding a manifest resource (type
// 24, id 1, language 0x409) when manifest is not null. resourceRva moves
// the resource directory's address (to point it outside the image).
std::string peWithManifest(const char* manifest, uint32_t resourceRva = 0x1000) {
    const size_t pe = 0x40, optional = pe + 24, optionalSize = 224, section = optional + optionalSize;
    const size_t raw = 0x200;
    std::string img(raw, '\0');
    img[0] = 'M';
    img[1] = 'Z';
    put32(&img, 0x3C, pe);
    img.replace(pe, 4, std::string("PE\0\0", 4));
    put16(&img, pe + 4, 0x14C);
    put16(&img, pe + 6, 1);  // one section
    put16(&img, pe + 20, optionalSize);
    put16(&img, optional, 0x10B);  // PE32
    put32(&img, optional + 92, 16);  // data directories
    std::string rsrc;
    if (manifest) {
        const std::string text = manifest;
        rsrc.assign(0x58, '\0');
        // Root: one id entry, type 24 -> directory at 0x18.
        put16(&rsrc, 14, 1);
        put32(&rsrc, 16, 24);
        put32(&rsrc, 20, 0x80000018u);
        // Names: id 1 -> directory at 0x30.
        put16(&rsrc, 0x18 + 14, 1);
        put32(&rsrc, 0x18 + 16, 1);
        put32(&rsrc, 0x18 + 20, 0x80000030u);
        // Languages: 0x409 -> data entry at 0x48.
        put16(&rsrc, 0x30 + 14, 1);
        put32(&rsrc, 0x30 + 16, 0x409);
        put32(&rsrc, 0x30 + 20, 0x48);
        put32(&rsrc, 0x48, 0x1000 + 0x58);
        put32(&rsrc, 0x48 + 4, static_cast<uint32_t>(text.size()));
        rsrc += text;
        put32(&img, optional + 96 + 16, resourceRva);
        put32(&img, optional + 96 + 20, static_cast<uint32_t>(rsrc.size()));
    }
    rsrc.resize((rsrc.size() + 0x1FF) & ~size_t(0x1FF));
    img.replace(section, 8, std::string(".rsrc\0\0\0", 8));
    put32(&img, section + 8, static_cast<uint32_t>(rsrc.size()));  // virtual size
    put32(&img, section + 12, 0x1000);
    put32(&img, section + 16, static_cast<uint32_t>(rsrc.size()));
    put32(&img, section + 20, raw);
    return img + rsrc;
}

const char ADMIN_MANIFEST[] =
    "<?xml version=\"1.0\"?><assembly><trustInfo><security><requestedPrivileges>\n"
    "<requestedExecutionLevel level=\"requireAdministrator\" uiAccess=\"false\"/>\n"
    "</requestedPrivileges></security></trustInfo></assembly>";

class ExecutionLevel : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(dir / "f.txt", "payload\n");
        ASSERT_EQ(zelpak({"a", "-m0", "plain.tav", "f.txt"}).exitCode, 0);
    }
    RunResult zelpak(const std::vector<std::string>& args) {
        return runProgram(toolPath("zelpak"), args, "", dir.path());
    }
    // The "Module:" line of zelpak l on an installer made with module.
    std::string moduleLine(const std::string& moduleFile) {
        fs::remove(dir / "setup.exe");
        RunResult joined = zelpak({"sfx", moduleFile, "plain.tav", "setup.exe"});
        EXPECT_EQ(joined.exitCode, 0) << joined.output;
        RunResult l = zelpak({"l", "setup.exe"});
        EXPECT_EQ(l.exitCode, 0) << l.output;
        const size_t at = l.output.find("Module: ");
        if (at == std::string::npos) return "(none) " + l.output;
        std::string line = l.output.substr(at + 8, l.output.find('\n', at) - at - 8);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
    }
    TempDir dir;
};

TEST_F(ExecutionLevel, ListingNamesTheModuleAndItsLevel) {
    struct {
        const char* label;
        std::string module;
        const char* line;
    } cases[] = {
        {"administrator", peWithManifest(ADMIN_MANIFEST), "Windows, execution level requireAdministrator"},
        {"single quotes and spaces",
         peWithManifest("<requestedExecutionLevel uiAccess='false' level = 'asInvoker'/>"),
         "Windows, execution level asInvoker"},
        {"no level attribute", peWithManifest("<requestedExecutionLevel uiAccess=\"false\"/>"),
         "Windows, execution level not given"},
        {"no resources", peWithManifest(nullptr), "Windows, no manifest"},
        {"resources outside the image", peWithManifest(ADMIN_MANIFEST, 0x7FFFF000u), "Windows, no manifest"},
        {"a Linux module", std::string("\x7F" "ELF", 4) + std::string(600, '\0'), "Linux"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        writeFile(dir / "module.bin", c.module);
        EXPECT_EQ(moduleLine(dir / "module.bin"), c.line);
    }
    // A plain archive has no module line.
    EXPECT_EQ(zelpak({"l", "plain.tav"}).output.find("Module:"), std::string::npos);
}

// Every file under root with its contents, by relative path.
std::map<std::string, std::string> treeOf(const fs::path& root) {
    std::map<std::string, std::string> tree;
    for (const auto& e : fs::recursive_directory_iterator(root))
        tree[fs::relative(e.path(), root).generic_string()] = e.is_directory() ? "<dir>" : readFile(e.path().string());
    return tree;
}

// The Windows build's two modules: both are read from their PE resources
// (through zelpak l), and under Wine, which does not enforce the level,
// both install the same archive identically.
TEST_F(ExecutionLevel, BothWindowsModulesAskTheirLevelAndInstallAlike) {
    if (readFile(toolPath("zelsfx")).compare(0, 2, "MZ") != 0) GTEST_SKIP() << "the Windows build has these modules";
    fs::create_directories(dir / "src/sub");
    writeFile(dir / "src/a.txt", "first file\n");
    std::string bytes;
    for (int i = 0; i < 5000; i++) bytes += static_cast<char>(i * 7 % 251);
    writeFile(dir / "src/sub/b.bin", bytes);
    ASSERT_EQ(zelpak({"a", "-m3", "tree.tav", "src/."}).exitCode, 0);
    const struct {
        std::string module;
        const char* level;
    } modules[] = {{toolPath("zelsfx"), "asInvoker"}, {toolPath("zelsfx-admin"), "requireAdministrator"}};
    for (auto& m : modules) {
        SCOPED_TRACE(m.level);
        EXPECT_EQ(moduleLine(m.module), std::string("Windows, execution level ") + m.level);
        const std::string setup = dir / (std::string("setup-") + m.level + ".exe");
        ASSERT_EQ(zelpak({"sfx", m.module, "tree.tav", setup}).exitCode, 0);
        const std::string out = dir / (std::string("out-") + m.level);
        fs::create_directories(out);
        RunResult run = runProgram(setup, {"/s"}, "", out);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(treeOf(out), treeOf(dir / "src"));
    }
}

}  // namespace
}  // namespace zel::test
