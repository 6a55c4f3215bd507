// zelpak messages -> a translator's edit -> zelpak a --sfx --messages, and
// the installer showing the translation; the packer's placement checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/programs.h"

namespace {

using zel::test::readFile;
using zel::test::runProgram;
using zel::test::TempDir;
using zel::test::toolPath;
using zel::test::writeFile;

// Only the first occurrence of from is replaced. A missing line fails the test here, but ASSERT_NE
// returns only from this helper, so the caller goes on with the unchanged text. The round-trip
// test is its only user and is not built on Windows, hence [[maybe_unused]].
[[maybe_unused]] void replaceLine(std::string* text, const std::string& from, const std::string& to) {
    const size_t at = text->find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text->replace(at, from.size(), to);
}

TEST(MessagesTemplate, HoldsEveryStringWithItsKeyAndTheLayoutEntry) {
    // The template for the given module comes back on the program's output.
    auto r = runProgram(toolPath("zelpak"), {"messages", toolPath("zelsfx")});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string& t = r.output;
    // The first 14 characters must be the marker: 2 asterisks plus the 12 characters of
    // "*messages***".
    EXPECT_EQ(t.compare(0, 14, std::string("**") + "*messages***"), 0);
    // Each entry is an 8-hex-digit key, then =, then the quoted English text. Quotes inside a text
    // appear escaped as \", as the corrupt-header entry shows.
    for (const char* line : {"28968711=\"Close\"", "c2f7663d=\"Extracting %s\"", "50a17ae8=\"LTR\"",
                             "8e950692=\"The file \\\"%s\\\" header is corrupt\""})
        EXPECT_NE(t.find(line), std::string::npos) << line;
#ifdef _WIN32
    // The Windows module's dialogs, from its resources: the scale entry and
    // the texts of each, under the dialog's name.
    for (const char* line : {"; Dialog STARTDLG", "3478d231=\"\"", "077e53df=\"Install\"", "; Dialog LICENSEDLG",
                             "; Dialog REPLACEFILEDLG", "; Dialog GETPASSWORD1", "; Dialog ASKNEXTVOL",
                             "; Dialog RENAMEDLG"})
        EXPECT_NE(t.find(line), std::string::npos) << line;
#endif
    // Each key once.
    EXPECT_EQ(t.find("28968711="), t.rfind("28968711="));
}

#ifndef _WIN32
// The console shows the lines of a Silent=2 run: the translated ones.
TEST(MessagesRoundTrip, TranslatedInstallerShowsTheTranslation) {
    TempDir dir;
    auto m = runProgram(toolPath("zelpak"), {"messages"});
    ASSERT_EQ(m.exitCode, 0) << m.output;
    std::string block = m.output;
    // The translation adds quotes but keeps the single %s of the English text, so it is accepted.
    replaceLine(&block, "c2f7663d=\"Extracting %s\"", "c2f7663d=\"Entpacke \\\"%s\\\"\"");
    // A translation with other specifiers than the English text is not used.
    replaceLine(&block, "e6184908=\"Skipping %s\"", "e6184908=\"%s %s %n\"");
    writeFile(dir / "de.txt", block);
    writeFile(dir / "script.txt", "Silent=2\n");
    writeFile(dir / "doc.txt", "data");
    // This builds a self-extracting setup that carries the translated block and the Silent=2
    // script given by -z, with doc.txt as its only file.
    auto a = runProgram(toolPath("zelpak"), {"a", "--sfx", "--messages", dir / "de.txt", "-z", dir / "script.txt",
                                             dir / "setup", dir / "doc.txt"});
    ASSERT_EQ(a.exitCode, 0) << a.output;
    std::filesystem::create_directories(dir / "out");
    // The setup runs with out as its working directory, so doc.txt is extracted there.
    auto r = runProgram(dir / "setup", {}, "", dir / "out");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("Entpacke \"doc.txt\""), std::string::npos) << r.output;
    // No English "Extracting" line may remain, so the translation replaced the line rather than
    // being printed beside it.
    EXPECT_EQ(r.output.find("Extracting"), std::string::npos) << r.output;
    EXPECT_EQ(readFile(dir / "out/doc.txt"), "data");
}
#endif

TEST(MessagesPlacement, RefusesBlocksTheModuleWouldNotRead) {
    TempDir dir;
    writeFile(dir / "src.txt", "data");
    // One plain archive is built here and reused by every case below.
    auto a = runProgram(toolPath("zelpak"), {"a", "-m0", dir / "a.tav", dir / "src.txt"});
    ASSERT_EQ(a.exitCode, 0) << a.output;
    // Each block is built with an explicit length, so that embedded zero bytes stay in the string.
    // The first case is 15 bytes ending in \0, and the 70000-byte block exceeds the 65536 limit.
    struct Case {
        const char* what;
        std::string block;
        const char* says;
    } cases[] = {
        {"a zero byte", std::string("28968711=\"Zu\0\"\n", 15), "zero byte"},
        {"larger than the module reads", std::string(70000, ';'), "at most 65536"},
        {"an archive marker inside", std::string("x Tav!\x1A\x07\x00 y", 11), "archive marker"},
    };
    for (const Case& c : cases) {
        writeFile(dir / "m.txt", c.block);
        auto s = runProgram(toolPath("zelpak"), {"sfx", "--messages", dir / "m.txt", toolPath("zelsfx"),
                                                 dir / "a.tav", dir / "out.exe"});
        EXPECT_NE(s.exitCode, 0) << c.what;
        EXPECT_NE(s.output.find(c.says), std::string::npos) << c.what << ": " << s.output;
    }
    // A module that already carries a block: the new one would never be read.
    writeFile(dir / "m.txt", "28968711=\"Zu\"\n");
    auto first = runProgram(toolPath("zelpak"), {"sfx", "--messages", dir / "m.txt", toolPath("zelsfx"),
                                                 dir / "a.tav", dir / "one.exe"});
    ASSERT_EQ(first.exitCode, 0) << first.output;
    const std::string one = readFile(dir / "one.exe");
    // The file is cut at the first 6-byte archive marker, leaving the module together with its
    // message block, which is then offered to the packer as a plain module.
    writeFile(dir / "translated-module.exe", one.substr(0, one.find(std::string("Tav!\x1A\x07", 6))));
    auto second = runProgram(toolPath("zelpak"), {"sfx", "--messages", dir / "m.txt", dir / "translated-module.exe",
                                                  dir / "a.tav", dir / "two.exe"});
    EXPECT_NE(second.exitCode, 0);
    EXPECT_NE(second.output.find("already holds a message block"), std::string::npos) << second.output;
}

}  // namespace
