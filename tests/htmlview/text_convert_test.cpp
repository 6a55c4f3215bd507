/*
 * The tests drive the plain-text-to-HTML conversion, the HTML-to-plain-text conversion and the
 * check that decides whether text already counts as HTML. A paragraph is taken through both
 * conversions and back, while spaces, entities, style blocks and unclosed tags are checked in one
 * direction.
 */
#include "htmlview/text_convert.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string toPlain(const std::string& html) {
    // htmlToPlain returns a buffer that the caller frees with std::free, so the result is copied
    // before the buffer is released.
    char* p = zel::htmlToPlain(html.c_str());
    std::string s = p;
    std::free(p);
    return s;
}

std::string toHtml(const std::string& text) {
    // plainToHtml rewrites the buffer in place, so the buffer leaves room for each byte to grow
    // six-fold plus 256 bytes for the style put in front. The vector zero-fills, so the copied
    // text is already terminated.
    std::vector<char> buf(text.size() * 6 + 256);
    std::copy(text.begin(), text.end(), buf.begin());
    zel::plainToHtml(buf.data());
    return buf.data();
}

TEST(TextConvert, PlainTextThroughTheFallbackKeepsParagraphs) {
    std::string page = toHtml("A\r\n\r\nB");
    EXPECT_EQ(page, "<style>body{font-family:\"Arial\";font-size:12;}</style>A<br>B");
    EXPECT_EQ(toPlain(page), "A\r\nB");
}

TEST(TextConvert, SpacesKeepTheirWidthInHtmlButCollapseInPlain) {
    EXPECT_NE(toHtml("a  b").find("a &nbsp;b"), std::string::npos);
    EXPECT_EQ(toPlain("a  b"), "a b");
    EXPECT_EQ(toPlain("a\r\n\r\nb"), "a b");
}

TEST(TextConvert, RecognisesHtmlByAClosingTag) {
    EXPECT_TRUE(zel::looksLikeHtml("x </b> y"));
    // A "</" whose ">" comes only far later does not count as a tag. Neither does an opening tag
    // on its own, nor a "</b" that never closes.
    EXPECT_FALSE(zel::looksLikeHtml("a </ and more than eighteen characters later >"));
    EXPECT_FALSE(zel::looksLikeHtml("plain <b> only"));
    EXPECT_FALSE(zel::looksLikeHtml("ends </b"));
}

TEST(TextConvert, EntitiesStylesAndTags) {
    EXPECT_EQ(toPlain("Tom &amp; Jerry"), "Tom Jerry");
    EXPECT_EQ(toPlain("R&D dept"), "R&D dept");
    // The style block goes with its content, <br> gives one line end and </P> gives two.
    EXPECT_EQ(toPlain("<STYLE>p{color:red}</style>Hi<br>there</P>"), "Hi\r\nthere\r\n\r\n");
    // Everything from an unclosed "<" to the end is dropped.
    EXPECT_EQ(toPlain("<b>bold</b> text <unclosed"), "bold text ");
}

}  // namespace
