// Reading the installer script: lines, values, fields, text blocks and the
// limits that cut instead of overflowing.
#include "script/script_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "sys/process.h"

namespace {

using zel::readScriptLine;
using zel::readTextBlock;
using zel::SCRIPT_LINE_CAPACITY;
using zel::splitField;

// Holds what readScriptLine yields for one line as owned strings, so a whole case can be compared
// field by field with EXPECT_EQ.
struct Line {
    std::string keyword, value;
    bool hasValue;
    std::string rest;  // what follows the line; "<end>" for null
};

// The buffers are static, so each call overwrites the previous call's text; the returned Line
// copies them before that can happen. A null return from readScriptLine becomes "<end>", which
// keeps "no more text" apart from an empty remainder.
Line readOne(const char* text) {
    static char key[SCRIPT_LINE_CAPACITY], value[SCRIPT_LINE_CAPACITY];
    // Starts true so that cases expecting false show the reader clears the flag rather than
    // leaving it alone.
    bool has = true;
    const char* next = readScriptLine(text, key, value, &has);
    return {key, value, has, next ? next : "<end>"};
}

// The table shows that nothing around the "=" is trimmed ("Text " keeps its space), that "Silent"
// has no value while "Silent=" has an empty one, and that "a=b=c" splits only at the first "=".
// Text that ends without a line end gives rest "", while empty or null text gives "<end>".
TEST(ScriptLine, SplitsAtTheFirstEqualsAndEndsAtEveryLineEnd) {
    struct Case {
        const char* text;
        Line want;
    } cases[] = {
        {"Text=Hello\r\nnext", {"Text", "Hello", true, "next"}},
        {"Text =Hello\nnext", {"Text ", "Hello", true, "next"}},
        {"Path= C:\\a b \r\nnext", {"Path", " C:\\a b ", true, "next"}},
        {"a=b=c", {"a", "b=c", true, ""}},
        {"Silent", {"Silent", "", false, ""}},
        {"Silent=", {"Silent", "", true, ""}},
        {"=value", {"", "value", true, ""}},
        {"\nnext", {"", "", false, "next"}},
        // After a CR the next character goes with it, whatever it is.
        {"one\rXtwo", {"one", "", false, "two"}},
        {"one\r\r\nthree", {"one", "", false, "\nthree"}},
        // A CR that ends the text ends it.
        {"one\r", {"one", "", false, ""}},
    };
    // Each expectation streams the case's text, so a failure names its row.
    for (const Case& c : cases) {
        Line got = readOne(c.text);
        EXPECT_EQ(got.keyword, c.want.keyword) << c.text;
        EXPECT_EQ(got.value, c.want.value) << c.text;
        EXPECT_EQ(got.hasValue, c.want.hasValue) << c.text;
        EXPECT_EQ(got.rest, c.want.rest) << c.text;
    }
    EXPECT_EQ(readOne("").rest, "<end>");
    EXPECT_EQ(readOne(nullptr).rest, "<end>");
}

// With null value and flag pointers the line is copied whole: no split at "=" and no expansion.
TEST(ScriptLine, WithoutValueBufferTheLineStaysWhole) {
    char line[SCRIPT_LINE_CAPACITY];
    // The variable is set first, so the literal "%ZEL_SCRIPT_T%" in the result shows that
    // expansion was skipped, not that the name was unknown.
    zel::setEnvironmentVariable("ZEL_SCRIPT_T", "expanded");
    readScriptLine("Setup=%ZEL_SCRIPT_T% a=b\r\n", line, nullptr, nullptr);
    EXPECT_STREQ(line, "Setup=%ZEL_SCRIPT_T% a=b");
}

// A known name is replaced, an unknown one keeps its percent signs, and a lone "%" stays as it is.
TEST(ScriptLine, ValuesExpandVariablesUnknownOnesStay) {
    zel::setEnvironmentVariable("ZEL_SCRIPT_T", "abc");
    EXPECT_EQ(readOne("Path=%ZEL_SCRIPT_T%\\x").value, "abc\\x");
    EXPECT_EQ(readOne("Path=%zel_no_such_variable%\\x").value, "%zel_no_such_variable%\\x");
    EXPECT_EQ(readOne("Path=100%").value, "100%");
    // The keyword is never expanded.
    EXPECT_EQ(readOne("%ZEL_SCRIPT_T%=1").keyword, "%ZEL_SCRIPT_T%");
}

TEST(ScriptLine, LongLinesAreCutAndTheirRestSkipped) {
    // 5000 characters on one line, then a command: the cut part never
    // becomes a line of its own.
    std::string text = "Text=" + std::string(4995, 'x') + "Setup=evil\nTitle=ok";
    // "Setup=evil" sits on the same line as the 4995 x's, so it falls in the skipped part and the
    // next line read starts at "Title=ok".
    Line first = readOne(text.c_str());
    EXPECT_EQ(first.keyword, "Text");
    EXPECT_EQ(first.value.size(), 4095u - 4);  // 4095 characters of line minus "Text"
    EXPECT_EQ(first.rest, "Title=ok");

    // An "=" past the cut does not count.
    std::string noEquals = std::string(4200, 'k') + "=v";
    // The "=" only appears after 4200 k's, beyond the cut, so the line has no value and its
    // keyword is the first 4095 characters.
    Line second = readOne(noEquals.c_str());
    EXPECT_FALSE(second.hasValue);
    EXPECT_EQ(second.keyword.size(), 4095u);
}

TEST(ScriptLine, ExpansionBeyondTheValueBufferIsCut) {
    std::string big(3000, 'v');
    zel::setEnvironmentVariable("ZEL_SCRIPT_BIG", big.c_str());
    // Two 3000-character expansions would make 6000 characters, so the value stops at 4095.
    Line got = readOne("Text=%ZEL_SCRIPT_BIG%%ZEL_SCRIPT_BIG%");
    EXPECT_EQ(got.value.size(), 4095u);
    EXPECT_EQ(got.value, std::string(4095, 'v'));
#ifndef _WIN32
    // Cut at a character boundary: no half of a two-byte UTF-8 character.
    std::string wide;
    // 2100 two-byte characters make 4200 bytes. After "xy", 2046 whole characters end at byte
    // 4094, and the next one would need bytes 4095 and 4096, so it is dropped whole, giving 4094.
    for (int i = 0; i < 2100; ++i) wide += "\xC3\xA4";
    setenv("ZEL_SCRIPT_BIG", wide.c_str(), 1);
    got = readOne("Text=xy%ZEL_SCRIPT_BIG%");
    EXPECT_EQ(got.value.size(), 4094u);
    EXPECT_EQ(got.value.substr(0, 4), "xy\xC3\xA4");
#endif
}

// Each splitField call fills field and returns where the next call starts, or null once no field
// is left. An empty value therefore yields no fields.
std::vector<std::string> fieldsOf(const char* value) {
    std::vector<std::string> out;
    char field[SCRIPT_LINE_CAPACITY];
    for (const char* p = value; (p = splitField(p, field)) != nullptr;) out.push_back(field);
    return out;
}

// The rows show the rules: blanks after a comma are skipped but trailing ones are kept ("b "). A
// trailing comma adds no field, yet a quoted empty field after a comma does. A doubled quote gives
// one quote whether or not it is inside quotes.
TEST(ScriptFields, QuotesGroupAndDoubleQuotesStandForOne) {
    using V = std::vector<std::string>;
    struct Case {
        const char* value;
        V want;
    } cases[] = {
        {"a,b", V{"a", "b"}},
        {"a, \t b ,c", V{"a", "b ", "c"}},
        {"a,", V{"a"}},
        {"\"a,b\",c", V{"a,b", "c"}},
        {"\"say \"\"hi\"\"\",x", V{"say \"hi\"", "x"}},
        {"\"\",x", V{"", "x"}},
        {"a,\"\"", V{"a", ""}},
        {"a\"\"b", V{"a\"b"}},
        {"\"\"x", V{"\"x"}},
        // A lone quote with none after it is kept.
        {"5\" disk", V{"5\" disk"}},
        {"P,\"C:\\My App\\a.exe\",Vendor", V{"P", "C:\\My App\\a.exe", "Vendor"}},
    };
    for (const Case& c : cases) EXPECT_EQ(fieldsOf(c.value), c.want) << c.value;
    EXPECT_TRUE(fieldsOf("").empty());

    // splitFields sets the fields beyond those present to "", and with eight values field[5] still
    // holds the sixth.
    zel::ScriptFields f;
    zel::splitFields("D, app.exe", &f);
    EXPECT_STREQ(f.field[0], "D");
    EXPECT_STREQ(f.field[1], "app.exe");
    for (int i = 2; i < 6; ++i) EXPECT_STREQ(f.field[i], "") << i;
    zel::splitFields("1,2,3,4,5,6,7,8", &f);
    EXPECT_STREQ(f.field[5], "6");
}

// The block comes back as a heap string that is copied here and released with std::free.
std::string block(const char* text) {
    char* b = readTextBlock(text);
    std::string s = b;
    std::free(b);
    return s;
}

// Trailing spaces are trimmed but a trailing tab stays. Each line, including the last, ends in
// CRLF. The braces before the first line of text are dropped while a later "{" is kept. Without
// braces the block runs to the end of the text.
TEST(ScriptBlock, CollectsLinesUpToTheClosingBrace) {
    struct Case {
        const char* text;
        const char* want;
    } cases[] = {
        {"{\nLine one   \n}\nafter", "Line one\r\n"},
        {"{\n{\nA\n{\nB\t\n}", "A\r\n{\r\nB\t\r\n"},
        {"A\r\n\r\nB", "A\r\n\r\nB\r\n"},
        {"}\nA", ""},
        {"", ""},
        // Taken literally: no expansion.
        {"%PATH%\n}", "%PATH%\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(block(c.text), c.want) << c.text;
}

// 40 lines of 3000 characters each become 3002 with CRLF, 120080 in all, so the block stops at
// 65535.
TEST(ScriptBlock, ALongBlockIsCutAt65535Characters) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += std::string(3000, 'a' + i % 26) + "\n";
    std::string got = block(text.c_str());
    EXPECT_EQ(got.size(), 65535u);
    EXPECT_EQ(got.substr(0, 3002), std::string(3000, 'a') + "\r\n");
}

}  // namespace
