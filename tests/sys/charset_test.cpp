/*
 * Tests the character-set helpers: table-driven UTF-8 to UTF-16 decoding, ASCII checks, multibyte
 * lead-byte scanning, ANSI, OEM and wide conversions, little-endian wide copies and wide-string
 * helpers. The lead-byte test edits the process-wide leadByteTable and restores it before it ends,
 * so later tests see the normal table.
 */
#include "sys/charset.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sys/wide_string.h"

namespace {

using zel::utf8ToWide;

struct Utf8Case {
    const char* bytes;
    int capacity;
    std::u16string units;
};

class Utf8ToWide : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8ToWide, DecodesUpToTheFirstFaultOrTheEndOfRoom) {
    const Utf8Case& c = GetParam();
    char16_t out[16];
    // Filling with 0xEEEE marks every unit the decoder leaves alone, so writes past capacity show
    // up in the loop below. out holds 16 units, so no case may use a capacity above 16.
    for (char16_t& u : out) u = 0xEEEE;
    utf8ToWide(c.bytes, out, c.capacity);
    EXPECT_EQ(std::u16string(out), c.units);
    // Nothing is written past the capacity.
    for (int i = c.capacity; i < 16; ++i) EXPECT_EQ(out[i], 0xEEEE) << i;
}

// Each row gives the input bytes, a capacity in units that includes the terminator, and the
// expected units. Decoding stops at the first malformed byte, or when the next character and the
// terminator would not fit. With capacity 3, "A" followed by a 4-byte character keeps only "A",
// because the pair needs two units plus the end.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8ToWide,
    ::testing::Values(Utf8Case{"\x41\xE2\x82\xAC", 16, u"\x0041\x20AC"},
                      Utf8Case{"\xF0\x9F\x98\x80", 16, u"\xD83D\xDE00"},
                      Utf8Case{"\x41\x80\x42", 16, u"\x0041"},                // lone continuation
                      Utf8Case{"\x41\x42\x43", 3, u"\x0041\x0042"},           // room for two and the end
                      Utf8Case{"\x41\xF0\x9F\x98\x80", 3, u"\x0041"},         // pair does not fit
                      Utf8Case{"\xF4\x90\x80\x80", 16, u""},                  // above 10FFFF
                      Utf8Case{"\x41\xE2\x82", 16, u"\x0041"},                // missing continuation
                      Utf8Case{"\xC3\xA9\xF8\x41", 16, u"\x00E9"},            // F8 stops
                      Utf8Case{"\xC0\xAF", 16, u"\x002F"},                    // overlong kept as the format does
                      Utf8Case{"\xED\xA0\x80", 16, u"\xD800"},                // surrogate value kept
                      Utf8Case{"", 1, u""}));

TEST(PlainAscii, Bounds) {
    EXPECT_TRUE(zel::isPlainAscii(""));
    EXPECT_TRUE(zel::isPlainAscii("abc\x7F"));
    EXPECT_FALSE(zel::isPlainAscii("ab\x1F"));
    EXPECT_FALSE(zel::isPlainAscii("ab\x80"));
    EXPECT_TRUE(zel::isPlainAsciiWide(u"abc"));
    EXPECT_FALSE(zel::isPlainAsciiWide(u"ab\x00E9"));
}

TEST(LeadBytes, TrailByteEqualToBackslashIsNotASeparator) {
    zel::LeadByteTable saved = zel::leadByteTable;
    // Marking 0x81 as a lead byte makes the backslash right after it a trail byte. The first and
    // last real separators are then both at offset 4.
    zel::leadByteTable.multiByteCodePage = true;
    zel::leadByteTable.lead[0x81] = true;
    const char text[] = "a\x81\\b\\c";
    EXPECT_EQ(zel::findCharMb(text, '\\'), text + 4);
    EXPECT_EQ(zel::findLastCharMb(text, '\\'), text + 4);
    const char lone[] = "a\x81";
    EXPECT_EQ(zel::nextChar(lone + 1), lone + 2);  // lead byte before the end: one byte
    zel::leadByteTable = saved;
    // The saved copy is put back and then rebuilt, so the table matches the current code page for
    // the rest of the run.
    zel::buildLeadByteTable();
}

TEST(Conversions, AnsiWideRoundTripAndTooSmall) {
    char16_t w[64];
    ASSERT_TRUE(zel::ansiToWide("plain name.txt", w, 64));
    EXPECT_EQ(std::u16string(w), u"plain name.txt");
    char a[64];
    ASSERT_TRUE(zel::wideToAnsi(w, a, 64));
    EXPECT_STREQ(a, "plain name.txt");
    // Capacity 5 cannot hold ten characters plus the terminator, so both conversions report
    // failure.
    EXPECT_FALSE(zel::ansiToWide("0123456789", w, 5));
    EXPECT_FALSE(zel::wideToAnsi(u"0123456789", a, 5));
}

TEST(Conversions, OemToAnsiKeepsAsciiAndConvertsInPlace) {
    char buf[1024] = "ABC.TXT";
    zel::oemToAnsi(buf, buf);
    EXPECT_STREQ(buf, "ABC.TXT");
    EXPECT_STREQ(zel::oemToAnsiScratch("x\\y"), "x\\y");
    // OEM 0x82 is e with acute accent in the OEM code pages of the West.
    char16_t w[8];
    const char* ansi = zel::oemToAnsiScratch("\x82");
    ASSERT_TRUE(zel::ansiToWide(ansi, w, 8));
    EXPECT_EQ(w[0], 0x00E9);
    char back[8];
    zel::ansiToOem(ansi, back, sizeof(back));
    EXPECT_STREQ(back, "\x82");
    EXPECT_EQ(zel::toUpperOemChar('c'), 'C');
    EXPECT_EQ(zel::toUpperOemChar(0x82), 0x90);
}

#ifndef _WIN32
TEST(Conversions, LinuxOemToAnsiCutsAtCharacterBoundary) {
    // Each box-drawing byte takes three bytes of UTF-8.
    char buf[8] = "\xB0\xB1\xB2";
    // The three OEM bytes would need nine UTF-8 bytes plus a terminator. In an 8-byte buffer the
    // result stops after two whole characters (6 bytes) instead of splitting the third.
    zel::oemToAnsi(buf, buf, sizeof(buf));
    EXPECT_STREQ(buf, "\xE2\x96\x91\xE2\x96\x92");
    // An overlong "/" never becomes a separator through the ANSI conversion.
    char16_t w[8];
    ASSERT_TRUE(zel::ansiToWide("\xC0\xAF", w, 8));
    EXPECT_NE(w[0], u'/');
    EXPECT_NE(w[1], u'/');
}
#endif

TEST(LittleEndian, StopsAfterTheTerminatorAndAddsNone) {
    uint8_t bytes[8];
    std::memset(bytes, 0xAA, sizeof(bytes));
    zel::wideToLittleEndian(u"\x0102\x0304", bytes, 4);
    // Two units give four bytes plus a zero unit. Bytes 6 and 7 keep 0xAA, so nothing is written
    // after the terminator.
    const uint8_t want[8] = {2, 1, 4, 3, 0, 0, 0xAA, 0xAA};
    EXPECT_EQ(0, std::memcmp(bytes, want, 8));
    char16_t w[3] = {9, 9, 9};
    // With a count of 2, only two units are read and w[2] stays 9, so no terminator is added.
    zel::littleEndianToWide(bytes, w, 2);
    EXPECT_EQ(w[0], 0x0102);
    EXPECT_EQ(w[1], 0x0304);
    EXPECT_EQ(w[2], 9);
}

TEST(WideString, Helpers) {
    char16_t buf[16];
    char16_t* end = zel::wideCopy(buf, u"ab;c");
    // wideCopy returns a pointer just past the copied terminator: four characters put it at buf +
    // 5.
    EXPECT_EQ(end, buf + 5);
    zel::wideAppend(buf, u";12x");
    EXPECT_EQ(std::u16string(buf), u"ab;c;12x");
    EXPECT_EQ(zel::wideLength(buf), 8u);
    EXPECT_EQ(zel::wideFindChar(buf, u';'), buf + 2);
    EXPECT_EQ(zel::wideFindLastChar(buf, u';'), buf + 4);
    EXPECT_EQ(zel::wideFindAny(buf, u"xc"), buf + 3);
    EXPECT_EQ(zel::wideFindChar(buf, u'z'), nullptr);
    EXPECT_EQ(zel::wideToNumber(buf + 5), 12);
    EXPECT_EQ(zel::wideToNumber(u"x"), 0);
    char16_t n[4] = {7, 7, 7, 7};
    zel::wideCopyN(n, u"abcdef", 3);
    EXPECT_EQ(n[2], u'c');
    EXPECT_EQ(n[3], 7);
}

}  // namespace
