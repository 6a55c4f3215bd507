// The page the browser control loads: the text wrapped into "<html>" with a
// UTF-8 charset declaration, plain text made into HTML, then the whole page
// converted to UTF-8 behind a byte-order mark.
#pragma once
#include <cstddef>

namespace zel {

// Bytes a page block needs for text: six times its length plus 256.
size_t htmlPageCapacity(const char* text);

// Builds the page of text into page (capacity bytes from htmlPageCapacity,
// zero-filled) in the ANSI code page. With utf8 the head declares the
// charset and *charsetAt receives the offset of its name, else -1. Returns
// the page's length.
size_t buildHtmlPage(const char* text, bool utf8, char* page, size_t capacity, long* charsetAt);

// Converts the page of buildHtmlPage to UTF-8 after the three bytes EF BB BF
// at the start of page. When a conversion fails the page stays in the ANSI
// code page and the first letter of its charset name becomes "_", so that
// the browser ignores the declaration. Returns the length of the result.
size_t encodeHtmlPageUtf8(char* page, size_t length, size_t capacity, long charsetAt);

}  // namespace zel
