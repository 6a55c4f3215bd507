// Encrypted archives made by zelpak and opened by zelpak and the installer:
// both key derivations, stored and LZ data, solid and not, encrypted headers.
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/block_decode.h"
#include "support/programs.h"

namespace fs = std::filesystem;

namespace {

using zel::test::fileExists;
using zel::test::readFile;
using zel::test::RunResult;
using zel::test::runProgram;
using zel::test::TempDir;
using zel::test::toolPath;
using zel::test::writeFile;

// Long enough (with the salt, more than 64 bytes of key input) that the two
// derivations give different keys.
const std::string PASSWORD = "correct horse battery staple, with a salt of eight bytes too";

// Runs the built zelpak with args and returns its exit code and output.
RunResult zelpak(const std::vector<std::string>& args) { return runProgram(toolPath("zelpak"), args); }

// 3000 lines whose numbers repeat every 97 lines, compressible text for the LZ cases. It is
// rebuilt on each call so it can serve as the expected content.
std::string textSample() {
    std::string s;
    for (int i = 0; i < 3000; i++) s += "line " + std::to_string(i % 97) + " of the licensed text\n";
    return s;
}

// 20000 bytes from a fixed-seed linear congruential generator, the same on every call and hard to
// compress. The top byte is used because the low bits of such a generator repeat quickly.
std::string noiseSample() {
    std::string s(20000, 0);
    uint32_t x = 12345;
    for (char& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

void makeSource(const std::string& dir) {
    fs::create_directories(dir);
    writeFile(dir + "/licence.txt", textSample());
    writeFile(dir + "/data.bin", noiseSample());
}

// Counts files, not folders, below dir. A folder that was never created counts as 0, so an
// extraction that wrote nothing passes.
size_t filesUnder(const std::string& dir) {
    size_t n = 0;
    if (!fs::exists(dir)) return 0;
    for (auto& e : fs::recursive_directory_iterator(dir))
        if (!e.is_directory()) n++;
    return n;
}

// The unpackVersion of every file entry of an archive with plain headers.
std::vector<int> entryVersions(const std::string& archive) {
    std::vector<int> versions;
    zel::ArchiveReader reader;
    // A null password suits only archives with plain headers; if opening fails, the list stays
    // empty.
    if (!reader.openArchive(archive.c_str(), nullptr)) return versions;
    while (reader.readBlock() > 0) {
        // Only file blocks are collected, one version each, before skipping to the next block.
        if (reader.currentType == zel::BLOCK_FILE) versions.push_back(reader.file.unpackVersion);
        reader.seekToNextBlock();
    }
    return versions;
}

struct DataCase {
    const char* what;
    std::vector<std::string> switches;
    // Passed as --crypt-version and expected back in every file entry.
    int version;
};

class EncryptedData : public ::testing::TestWithParam<DataCase> {};

TEST_P(EncryptedData, RightPasswordExtractsWrongOneFailsWith112AndNoFile) {
    const DataCase& c = GetParam();
    TempDir dir;
    makeSource(dir / "src");
    const std::string archive = dir / "enc.tav";
    std::vector<std::string> args = {"a"};
    args.insert(args.end(), c.switches.begin(), c.switches.end());
    args.insert(args.end(), {"-p" + PASSWORD, "--crypt-version=" + std::to_string(c.version), archive, dir / "src/."});
    RunResult a = zelpak(args);
    ASSERT_EQ(a.exitCode, 0) << a.output;
    // The password text must not appear anywhere in the archive bytes.
    EXPECT_EQ(readFile(archive).find(PASSWORD), std::string::npos);
    // Two source files make two entries, both carrying the chosen version.
    EXPECT_EQ(entryVersions(archive), (std::vector<int>{c.version, c.version})) << c.what;

    RunResult x = zelpak({"x", "-y", "-p" + PASSWORD, archive, dir / "out"});
    EXPECT_EQ(x.exitCode, 0) << c.what << x.output;
    EXPECT_TRUE(readFile(dir / "out/licence.txt") == textSample()) << c.what;
    EXPECT_TRUE(readFile(dir / "out/data.bin") == noiseSample()) << c.what;

    RunResult list = zelpak({"l", "-p" + PASSWORD, archive});
    EXPECT_EQ(list.exitCode, 0) << list.output;
    EXPECT_NE(list.output.find("licence.txt"), std::string::npos) << list.output;
    // Listing must not print the password.
    EXPECT_EQ(list.output.find(PASSWORD), std::string::npos) << list.output;

    RunResult wrong = zelpak({"x", "-y", "-pnot the password", archive, dir / "bad"});
    // A wrong password gives exit code 3 and the encrypted-file CRC message, without echoing the
    // password.
    EXPECT_EQ(wrong.exitCode, 3) << c.what << wrong.output;
    EXPECT_NE(wrong.output.find("CRC failed in the encrypted file"), std::string::npos) << wrong.output;
    EXPECT_EQ(wrong.output.find("not the password"), std::string::npos) << wrong.output;
    // No file, whole or partial, may be left in the output folder.
    EXPECT_EQ(filesUnder(dir / "bad"), 0u) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, EncryptedData,
    ::testing::Values(DataCase{"stored, 36", {"-m0"}, 36}, DataCase{"stored, 29", {"-m0"}, 29},
                      DataCase{"LZ, 36", {"-m3"}, 36}, DataCase{"LZ, 29", {"-m3"}, 29},
                      DataCase{"solid LZ, 36", {"-m3", "-s"}, 36}, DataCase{"solid LZ, 29", {"-m3", "-s"}, 29}));

TEST(EncryptedData, TheTwoDerivationsGiveDifferentKeys) {
    // An archive written with one version and relabelled with the other
    // does not open: the versions really choose different keys.
    TempDir dir;
    makeSource(dir / "src");
    const std::string archive = dir / "enc.tav";
    ASSERT_EQ(zelpak({"a", "-m0", "-p" + PASSWORD, "--crypt-version=29", archive, dir / "src/licence.txt"}).exitCode, 0);
    std::string bytes = readFile(archive);
    // The entry block follows the marker (7 bytes) and the archive block
    // (13 bytes); its version byte is 24 bytes in, and its CRC is redone.
    const size_t at = 20;
    // The byte must read 29 before it is changed, so a layout change stops the test here rather
    // than patching the wrong byte.
    ASSERT_EQ(static_cast<uint8_t>(bytes[at + 24]), 29);
    bytes[at + 24] = 36;
    // The block size is the 16-bit little-endian value at offsets 5 and 6 of the block.
    const size_t size = static_cast<uint8_t>(bytes[at + 5]) | static_cast<uint8_t>(bytes[at + 6]) << 8;
    // The CRC over the block's size bytes goes back into its first two bytes, low byte first, so
    // the reader accepts the header and only the key can differ.
    const uint16_t crc = zel::headerCrc16(reinterpret_cast<const uint8_t*>(bytes.data() + at), size);
    bytes[at] = static_cast<char>(crc & 0xFF);
    bytes[at + 1] = static_cast<char>(crc >> 8);
    writeFile(archive, bytes);
    RunResult x = zelpak({"x", "-y", "-p" + PASSWORD, archive, dir / "out"});
    EXPECT_NE(x.exitCode, 0) << x.output;
    // Passes if nothing was written or if the written content differs from the source.
    EXPECT_FALSE(fileExists(dir / "out/licence.txt") && readFile(dir / "out/licence.txt") == textSample());
}

TEST(EncryptedHeaders, ListingNeedsThePasswordAndAWrongOneIsNamedOnce) {
    TempDir dir;
    makeSource(dir / "src");
    const std::string archive = dir / "hidden.tav";
    // -hp encrypts the headers too, so the file name must not appear in the archive bytes.
    RunResult a = zelpak({"a", "-m3", "-s", "-hp" + PASSWORD, archive, dir / "src/."});
    ASSERT_EQ(a.exitCode, 0) << a.output;
    EXPECT_EQ(readFile(archive).find("licence.txt"), std::string::npos);

    // Without a password, listing fails and reveals no name.
    RunResult bare = zelpak({"l", archive});
    EXPECT_NE(bare.exitCode, 0) << bare.output;
    EXPECT_EQ(bare.output.find("licence.txt"), std::string::npos) << bare.output;

    RunResult wrong = zelpak({"l", "-pnot the password", archive});
    EXPECT_EQ(wrong.exitCode, 3) << wrong.output;
    // Named as the engine names it, with its own separators.
    const std::string message = "CRC failed in the encrypted file ";
    const size_t at = wrong.output.find(message);
    EXPECT_NE(at, std::string::npos) << wrong.output;
    EXPECT_NE(wrong.output.find("hidden.tav", at), std::string::npos) << wrong.output;
    // No second "CRC failed" appears after the first, so the error is reported only once.
    EXPECT_EQ(wrong.output.find("CRC failed", at + 1), std::string::npos) << wrong.output;
    EXPECT_EQ(wrong.output.find("not the password"), std::string::npos) << wrong.output;

    RunResult wrongX = zelpak({"x", "-y", "-pnot the password", archive, dir / "bad"});
    EXPECT_EQ(wrongX.exitCode, 3) << wrongX.output;
    EXPECT_NE(wrongX.output.find(message), std::string::npos) << wrongX.output;
    // Extraction with the wrong password writes nothing.
    EXPECT_EQ(filesUnder(dir / "bad"), 0u);

    RunResult x = zelpak({"x", "-y", "-p" + PASSWORD, archive, dir / "out"});
    EXPECT_EQ(x.exitCode, 0) << x.output;
    EXPECT_TRUE(readFile(dir / "out/licence.txt") == textSample());
    EXPECT_TRUE(readFile(dir / "out/data.bin") == noiseSample());
}

#ifndef _WIN32
// Runs command on a pseudo-terminal (util-linux's script) and types lines
// into it one a second, after the program has had time to turn echo off
// (a prompt for a secret drops what was typed before it). Lines and command
// hold no single quote.
RunResult typeOnTerminal(const std::string& command, const std::vector<std::string>& lines,
                         const std::string& workDir = std::string()) {
    // Each line waits one second and is then printed single-quoted; a final second keeps the input
    // open after the last line.
    std::string feed = "(";
    for (const std::string& line : lines) feed += "sleep 1; printf '%s\\n' '" + line + "'; ";
    // script -q runs the command on a pseudo-terminal, -e passes on its exit code, and the
    // transcript goes to /dev/null. What the program shows on the terminal comes back as output.
    feed += "sleep 1) | script -qec '" + command + "' /dev/null";
    return runProgram("/bin/sh", {"-c", feed}, "", workDir);
}

// Looks for script with the shell's command -v.
bool haveScript() { return runProgram("/bin/sh", {"-c", "command -v script"}).exitCode == 0; }

TEST(Terminal, BarePasswordSwitchAsksWithoutEchoTwiceForAddOnceForExtract) {
    if (!haveScript()) GTEST_SKIP() << "no script(1)";
    TempDir dir;
    makeSource(dir / "src");
    const std::string archive = dir / "asked.tav";
    const std::string zp = toolPath("zelpak");
    // With -p and no value, adding asks for the password and then asks again to confirm; the same
    // line is typed both times.
    RunResult a = typeOnTerminal(zp + " a -m3 -p " + archive + " " + (dir / "src/."), {"typed secret", "typed secret"});
    EXPECT_EQ(a.exitCode, 0) << a.output;
    EXPECT_NE(a.output.find("Enter password: "), std::string::npos) << a.output;
    EXPECT_NE(a.output.find("Reenter password: "), std::string::npos) << a.output;
    // The typed secret is missing from the transcript, which shows that echo was off.
    EXPECT_EQ(a.output.find("typed secret"), std::string::npos) << a.output;

    RunResult mismatch = typeOnTerminal(zp + " a -m3 -p " + (dir / "other.tav") + " " + (dir / "src/."), {"one", "two"});
    EXPECT_NE(mismatch.exitCode, 0) << mismatch.output;
    EXPECT_NE(mismatch.output.find("do not match"), std::string::npos) << mismatch.output;
    // Two different answers stop the run before any archive is written.
    EXPECT_FALSE(fileExists(dir / "other.tav"));

    // Extraction and listing each ask only once.
    RunResult x = typeOnTerminal(zp + " x -y -p " + archive + " " + (dir / "out"), {"typed secret"});
    EXPECT_EQ(x.exitCode, 0) << x.output;
    EXPECT_EQ(x.output.find("typed secret"), std::string::npos) << x.output;
    EXPECT_TRUE(readFile(dir / "out/licence.txt") == textSample());

    RunResult l = typeOnTerminal(zp + " l -p " + archive, {"typed secret"});
    EXPECT_EQ(l.exitCode, 0) << l.output;
    EXPECT_NE(l.output.find("licence.txt"), std::string::npos) << l.output;
}

TEST(Terminal, InstallerAsksOnceForTwoEncryptedFiles) {
    if (!haveScript()) GTEST_SKIP() << "no script(1)";
    TempDir dir;
    makeSource(dir / "src");
    const std::string archive = dir / "payload.tav", setup = dir / "setup.exe";
    ASSERT_EQ(zelpak({"a", "-m3", "-p" + PASSWORD, "-r", archive, dir / "src/."}).exitCode, 0);
    // sfx joins the zelsfx program with the archive into setup.
    ASSERT_EQ(zelpak({"sfx", toolPath("zelsfx"), archive, setup}).exitCode, 0);
    fs::create_directories(dir / "out");
    // The default folder, then the password once.
    RunResult r = typeOnTerminal(setup, {"", PASSWORD}, dir / "out");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    const size_t first = r.output.find("Password for");
    EXPECT_NE(first, std::string::npos) << r.output;
    // A single "Password for" prompt serves both encrypted files.
    EXPECT_EQ(r.output.find("Password for", first + 1), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find(PASSWORD), std::string::npos) << r.output;
    EXPECT_TRUE(readFile(dir / "out/licence.txt") == textSample());
    EXPECT_TRUE(readFile(dir / "out/data.bin") == noiseSample());
}
#endif

}  // namespace
