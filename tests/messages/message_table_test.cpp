// The message block: keys, decoding, lookups, the search in the program
// file and the format rule for translated string-table texts.
#include "shell/message_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "resources/messages.h"
#include "support/programs.h"
#include "sys/disk_file.h"

namespace {

using zel::TextKind;

const std::string MARKER = std::string("**") + "*messages***";
const std::string ARCHIVE = std::string("Tav!\x1A\x07\x00", 7);

// A table over a block given as it is stored in the file.
struct Block {
    explicit Block(const std::string& stored) {
        text = stored;
        text.resize(stored.size() + 1);
        table.length = zel::decodeMessageBlock(&text[0], stored.size());
        table.text = &text[0];
        table.rightToLeft = false;
    }
    std::string tr(const std::string& english, const char* context = nullptr,
                   TextKind kind = TextKind::STRING_TABLE) const {
        char out[1024];
        zel::translate(table, english.c_str(), out, sizeof out, context, kind);
        return out;
    }
    std::string text;
    zel::MessageTable table;
};

TEST(MessageKey, KnownKeys) {
    struct Case {
        TextKind kind;
        const char* context;
        const char* text;
        const char* key;
    } cases[] = {
        {TextKind::STRING_TABLE, nullptr, "Close", "28968711"},
        {TextKind::DIALOG, "STARTDLG", "Install", "077e53df"},
        {TextKind::DIALOG, "STARTDLG", "", "3478d231"},  // the start dialog's scale
        {TextKind::DIALOG, "LTR", "LTR", "50a17ae8"},    // the layout switch
        {TextKind::STRING_TABLE, nullptr, "", "1b0ecf0b"},  // every id without text
    };
    for (const Case& c : cases) {
        char key[9];
        zel::messageKey(c.kind, c.context, c.text, key);
        EXPECT_STREQ(key, c.key) << c.text;
    }
}

TEST(MessageBlock, DecodingResolvesEscapesAndSeparatesLines) {
    struct Case {
        std::string stored, decoded;
    } cases[] = {
        {"a\\nb\\rc\\td\\\"e\\\\f", "a\nb\rc\td\"e\\f"},
        {"x\\qy\\", "x\\qy\\"},                 // unknown escape and a last backslash stay
        {"l1\r\nl2\rl3\nl4", "l1\f\fl2\fl3\fl4"},  // raw line ends become form feeds
        {std::string("ab\0cd", 5), "ab"},       // a zero byte ends the block
        {"\\\\n", "\\n"},                       // an escaped backslash is not an escape start
    };
    for (const Case& c : cases) {
        std::string buf = c.stored + '\0';
        size_t n = zel::decodeMessageBlock(&buf[0], c.stored.size());
        EXPECT_EQ(std::string(buf.c_str(), n), c.decoded) << c.stored;
        EXPECT_EQ(n, c.decoded.size());
    }
}

TEST(MessageBlock, Lookups) {
    const std::string long300(300, 'x');
    Block b(MARKER + "\r\n"
            "; a remark\r\n"
            "28968711=\"Schlie\\\"ssen\" done\"\r\n"  // ends at the line's last quote
            "077e53df=\"Installieren\"\n"
            "077e53df=\"Second\"\n"                   // the first of two equal keys wins
            "1b0ecf0b=\"(no text)\"\r\n\r\n"
            "50a17ae8=\"RTL\"\n"
            "3478d231=\"120*110\"\n"
            "bad00000=\"no closing quote\n"
            "00000000 =\"not an entry\"\n" +
            std::string("f1e2d3c4=\"") + long300 + "\"\n");
    EXPECT_EQ(b.tr("Close"), "Schlie\"ssen\" done");
    EXPECT_EQ(b.tr("Install", "STARTDLG", TextKind::DIALOG), "Installieren");
    EXPECT_EQ(b.tr("Install"), "Install");  // same text, other kind: another key
    EXPECT_EQ(b.tr(""), "(no text)");
    EXPECT_EQ(b.tr("LTR", "LTR", TextKind::DIALOG), "RTL");
    EXPECT_EQ(b.tr("Not in the block"), "Not in the block");
    int h = 0, v = 0;
    zel::dialogScale(b.table, "STARTDLG", &h, &v);
    EXPECT_EQ(h, 120);
    EXPECT_EQ(v, 110);
    zel::dialogScale(b.table, "LICENSEDLG", &h, &v);
    EXPECT_EQ(h, 100);
    EXPECT_EQ(v, 100);

    // A translation of 300 characters is cut to 255 (the closing quote is
    // past the cut); the entry is found under its key whatever text asked.
    char key[9];
    zel::messageKey(TextKind::STRING_TABLE, nullptr, "long one", key);
    std::string entry = std::string(key) + "=\"" + long300 + "\"";
    Block cut(entry);
    EXPECT_EQ(cut.tr("long one"), std::string(255, 'x'));
#ifndef _WIN32
    // The cut never splits a character (UTF-8 here).
    Block utf8(entry.substr(0, 10) + std::string(254, 'x') + "\xC3\xA9" + long300 + "\"");
    EXPECT_EQ(utf8.tr("long one"), std::string(254, 'x'));
#endif
    // A last entry without a line end and a line without a closing quote.
    Block last(std::string(key) + "=\"end\"");
    EXPECT_EQ(last.tr("long one"), "end");
    Block open(std::string(key) + "=\"unterminated\nxx");
    EXPECT_EQ(open.tr("long one"), "long one");
    // Without a block every text stays as it is, also in place.
    zel::MessageTable none{nullptr, 0, false};
    char buf[16] = "Close";
    zel::translate(none, buf, buf, sizeof buf, nullptr, TextKind::STRING_TABLE);
    EXPECT_STREQ(buf, "Close");
}

// loadText through the table: ids with and without text, the format rule,
// and the rotating buffers.
TEST(MessageBlock, LoadTextTranslates) {
    Block b("28968711=\"Fermer\"\n"
            "1b0ecf0b=\"(sans texte)\"\n"
            "c2f7663d=\"Extraction de %s\"\n"
            "e6184908=\"%s%s%s%s\"\n");  // "Skipping %s": refused
    zel::messageTable = b.table;
    zel::setTextTranslator(zel::translateStringText);
    EXPECT_STREQ(zel::loadText(125), "Fermer");
    EXPECT_STREQ(zel::loadText(101), "Extraction de %s");
    EXPECT_STREQ(zel::loadText(102), "Skipping %s");
    EXPECT_STREQ(zel::loadText(996), "(sans texte)");  // ids without text share one key
    EXPECT_STREQ(zel::loadText(1135), "(sans texte)");
    EXPECT_STREQ(zel::loadText(128), "bytes");  // not in the block
    const char* first = zel::loadText(125);
    for (int i = 0; i < 7; ++i) zel::loadText(128);
    EXPECT_STREQ(first, "Fermer");  // still valid after 7 more calls
    zel::setTextTranslator(nullptr);
    zel::messageTable = zel::MessageTable{nullptr, 0, false};
    EXPECT_STREQ(zel::loadText(125), "Close");
    EXPECT_STREQ(zel::loadText(996), "");
}

TEST(MessageBlock, FormatSafety) {
    struct Case {
        const char* english;
        const char* translation;
        bool accepted;
    } cases[] = {
        {"Extracting %s", "Entpacke %s", true},
        {"Extracting %s", "Entpacke", false},            // a specifier dropped
        {"Extracting %s", "%s %s", false},               // one added
        {"Extracting %s", "Entpacke %d", false},         // another conversion
        {"Extracting %s", "Entpacke %-20s", false},      // same letter, other width
        {"Extracting %s", "100%% %s", true},             // %% is a percent sign
        {"Close", "Schlie%", false},                     // a lone % at the end
        {"Close", "Schlie%n", false},
        {"bytes", "octets", true},
        {"%s and %d", "%d and %s", false},               // order matters
    };
    for (const Case& c : cases)
        EXPECT_EQ(zel::sameFormatSpecifiers(c.english, c.translation), c.accepted)
            << c.english << " / " << c.translation;

    // translateFormat keeps the English text when the rule refuses.
    char key[9];
    zel::messageKey(TextKind::STRING_TABLE, nullptr, "Extracting %s", key);
    Block bad(std::string(key) + "=\"%s%s%s%n\"\n");
    char out[256];
    zel::translateFormat(bad.table, "Extracting %s", out, sizeof out);
    EXPECT_STREQ(out, "Extracting %s");
    Block good(std::string(key) + "=\"Entpacke %s\"\n");
    zel::translateFormat(good.table, "Extracting %s", out, sizeof out);
    EXPECT_STREQ(out, "Entpacke %s");
}

// Where the block is searched for in the program file.
TEST(MessageBlock, SearchInTheFile) {
    zel::test::TempDir dir;
    struct Case {
        const char* what;
        std::string bytes;
        int64_t found;
    } cases[] = {
        {"at the start", MARKER + "\n28968711=\"Zu\"\n", 0},
        {"before the archive", std::string(5000, 'M') + MARKER + "\n" + ARCHIVE + std::string(100, 0), 5000},
        {"after the archive", std::string(5000, 'M') + ARCHIVE + MARKER + "\n" + std::string(100, 0), -1},
        {"across a read boundary", std::string(8170, 'M') + MARKER + std::string(100, ' '), 8170},
        {"last place searched", std::string(523263, 'M') + MARKER + std::string(100, ' '), 523263},
        {"past the limit", std::string(523264, 'M') + MARKER + std::string(100, ' '), -1},
        {"only 13 characters compared", std::string(100, 'M') + MARKER.substr(0, 13) + "X" + std::string(20, ' '),
         100},
        {"fewer than 16 bytes read", MARKER + "\n", -1},
    };
    for (const Case& c : cases) {
        const std::string path = dir / "m.bin";
        zel::test::writeFile(path, c.bytes);
        zel::DiskFile file;
        ASSERT_TRUE(file.open(path.c_str()));
        EXPECT_EQ(zel::findMessageBlock(file), c.found) << c.what;
    }
    EXPECT_EQ(zel::MESSAGE_SEARCH_LIMIT, 523264);
}

TEST(MessageBlock, LoadMessagesReadsTheBlockAndTheLayout) {
    zel::test::TempDir dir;
    std::string engineDir = dir.path();
    for (char& c : engineDir)
        if (c == '/') c = '\\';
    const std::string program = engineDir + "\\setup.exe";
    zel::test::writeFile(dir / "setup.exe", "MZ module bytes " + MARKER + "\r\n50a17ae8=\"RTL\"\r\n"
                         "28968711=\"Fermer\"\r\n" + ARCHIVE + "archive");
    zel::MessageTable t{};
    zel::loadMessages(&t, program.c_str(), program.c_str());
    EXPECT_TRUE(t.rightToLeft);
    char out[256];
    zel::translate(t, "Close", out, sizeof out, nullptr, TextKind::STRING_TABLE);
    EXPECT_STREQ(out, "Fermer");
    zel::freeMessages(&t);

    // A name without a folder is taken from the program's folder.
    zel::test::writeFile(dir / "other.bin", MARKER + "\n50a17ae8=\"LTR\"\n28968711=\"Zu\"\n");
    zel::loadMessages(&t, "other.bin", program.c_str());
    EXPECT_FALSE(t.rightToLeft);
    zel::translate(t, "Close", out, sizeof out, nullptr, TextKind::STRING_TABLE);
    EXPECT_STREQ(out, "Zu");
    zel::freeMessages(&t);

#ifndef _WIN32
    // On Linux a block that is not UTF-8 is read as code page 1252.
    struct Case {
        std::string stored, shown;
    } cases[] = {{"Schlie\xDF" "en", "Schlie\xC3\x9F" "en"},            // 1252
                 {"Schlie\xC3\x9F" "en", "Schlie\xC3\x9F" "en"},       // UTF-8 stays
                 {"\x80 \x9F", "\xE2\x82\xAC \xC5\xB8"}};           // the 0x80..0x9F table
    for (const Case& c : cases) {
        zel::test::writeFile(dir / "cp.bin", MARKER + "\n28968711=\"" + c.stored + "\"\n" + std::string(20, ' '));
        zel::loadMessages(&t, "cp.bin", program.c_str());
        zel::translate(t, "Close", out, sizeof out, nullptr, TextKind::STRING_TABLE);
        EXPECT_EQ(std::string(out), c.shown) << c.stored;
        zel::freeMessages(&t);
    }
#endif
    // No block: empty table.
    zel::test::writeFile(dir / "plain.bin", "MZ" + ARCHIVE + MARKER + "\n28968711=\"Zu\"\n");
    zel::loadMessages(&t, "plain.bin", program.c_str());
    EXPECT_EQ(t.text, nullptr);
    EXPECT_FALSE(t.rightToLeft);
}

}  // namespace
