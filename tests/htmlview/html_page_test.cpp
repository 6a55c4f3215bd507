// The page handed to the browser control, byte for byte.
#include "htmlview/html_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The 3-byte UTF-8 byte order mark that encodeHtmlPageUtf8 puts in front of a converted page.
const std::string BOM = "\xEF\xBB\xBF";
const std::string STYLE = "<style>body{font-family:\"Arial\";font-size:12;}</style>";
const std::string HEAD = "<head><meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\"></head>";

std::string page(const std::string& text, bool utf8, size_t capacityCut = 0) {
    // The block is sized by htmlPageCapacity for this text and zero-filled.
    std::vector<char> block(zel::htmlPageCapacity(text.c_str()), 0);
    long charsetAt = 0;
    size_t n = zel::buildHtmlPage(text.c_str(), utf8, block.data(), block.size(), &charsetAt);
    // charsetAt is where "utf-8" starts, counted past the 6 bytes of "<html>". It sits 14 bytes
    // before HEAD's end, so 6 + 80 - 14 = 72. The value is the same for every case, with or
    // without the style, and -1 when no UTF-8 head is written.
    EXPECT_EQ(charsetAt, utf8 ? long(6 + HEAD.size() - 14) : -1L);
    // A nonzero capacityCut gives the encoder less room than the block has, which lets a test make
    // the conversion fail.
    if (utf8) n = zel::encodeHtmlPageUtf8(block.data(), n, capacityCut ? capacityCut : block.size(), charsetAt);
    return std::string(block.data(), n);
}

TEST(HtmlPage, ExactBytes) {
    struct Case {
        const char* what;
        std::string text;
        bool utf8;
        std::string expected;
    } cases[] = {
        {"plain text, blank line", "A\r\n\r\nB", true, BOM + STYLE + "<html>" + HEAD + "A<br>B</html>"},
        {"a single line end stays", "A\r\nB", true, BOM + STYLE + "<html>" + HEAD + "A\r\nB</html>"},
        {"three line ends: two breaks", "A\r\n\r\n\r\nB", true, BOM + STYLE + "<html>" + HEAD + "A<br><br>B</html>"},
        {"two spaces keep their width", "a  b", true, BOM + STYLE + "<html>" + HEAD + "a &nbsp;b</html>"},
        {"a closing tag makes it HTML", "x </b> y", true, BOM + "<html>" + HEAD + "x </b> y</html>"},
        {"blanks and <html> start the page", " \r\n <HTML><body>x</body></html>", true,
         BOM + "<html>" + HEAD + "<body>x</body></html>"},
        {"<html> without a closing tag is still plain", "<html>hi", true, BOM + STYLE + "<html>" + HEAD + "hi"},
        {"no UTF-8 head on old platforms", "A\r\n\r\nB", false, STYLE + "<html>A<br>B</html>"},
        {"empty text", "", true, BOM + STYLE + "<html>" + HEAD + "</html>"},
    };
    for (const Case& c : cases) EXPECT_EQ(page(c.text, c.utf8), c.expected) << c.what;
}

TEST(HtmlPage, FailedConversionSpoilsTheCharset) {
    // Room for the page but not for the mark in front of it: the page stays
    // as it is, and the browser must not read it as UTF-8.
    const std::string text = "x </b>";
    std::string ansi = "<html>" + HEAD + "x </b></html>";
    std::string spoiled = ansi;
    // The spoiled page differs from the unconverted one only in the first letter of "utf-8", so
    // the charset no longer names UTF-8.
    spoiled[ansi.find("utf-8")] = '_';
    // At ansi.size() + 3 there is room for the page and its 3-byte mark but not enough to convert.
    // At + 4 the mark is added and the page is unchanged after it.
    EXPECT_EQ(page(text, true, ansi.size() + 3), spoiled);
    EXPECT_EQ(page(text, true, ansi.size() + 4), BOM + ansi);
}

}  // namespace
