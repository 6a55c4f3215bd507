#include "htmlview/html_page.h"

#include <cstdlib>
#include <cstring>

#include "htmlview/text_convert.h"
#include "sys/charset.h"

namespace zel {

namespace {

const char PAGE_START[] = "<html>";
const char HEAD_START[] = "<head><meta http-equiv=\"content-type\" content=\"text/html; charset=";
const char HEAD_END[] = "utf-8\"></head>";
const char PAGE_END[] = "</html>";

bool startsWithHtmlTag(const char* s) {
    for (const char* t = PAGE_START; *t; ++s, ++t) {
        char c = *s;
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != *t) return false;
    }
    return true;
}

void append(char* page, size_t capacity, size_t* n, const char* text) {
    size_t len = std::strlen(text);
    if (*n + len >= capacity) len = capacity - 1 - *n;
    std::memcpy(page + *n, text, len);
    *n += len;
    page[*n] = 0;
}

}  // namespace

size_t htmlPageCapacity(const char* text) { return std::strlen(text) * 6 + 256; }

size_t buildHtmlPage(const char* text, bool utf8, char* page, size_t capacity, long* charsetAt) {
    const bool isHtml = looksLikeHtml(text);
    size_t n = 0;
    page[0] = 0;
    *charsetAt = -1;
    append(page, capacity, &n, PAGE_START);
    if (utf8) {
        append(page, capacity, &n, HEAD_START);
        *charsetAt = static_cast<long>(n);
        append(page, capacity, &n, HEAD_END);
    }
    // Blanks in front of "<html>" (spaces, tabs and line ends: a script's
    // Text block usually starts on a line of its own) do not hide it.
    const char* rest = text;
    while (*rest == ' ' || *rest == '\t' || *rest == '\r' || *rest == '\n') ++rest;
    if (startsWithHtmlTag(rest)) {
        append(page, capacity, &n, rest + 6);  // the text brings its own "</html>"
    } else {
        append(page, capacity, &n, text);
        append(page, capacity, &n, PAGE_END);
    }
    if (!isHtml) {
        plainToHtml(page);
        n = std::strlen(page);
    }
    return n;
}

size_t encodeHtmlPageUtf8(char* page, size_t length, size_t capacity, long charsetAt) {
    // ANSI -> UTF-16 -> UTF-8, the UTF-8 page written behind the byte-order
    // mark; the page is left alone until both conversions succeeded.
    char16_t* wide = static_cast<char16_t*>(std::malloc((length + 1) * sizeof(char16_t)));
    char* utf8 = capacity > 4 ? static_cast<char*>(std::malloc(capacity - 3)) : nullptr;
    bool ok = wide && utf8 && ansiToWide(page, wide, static_cast<int>(length + 1)) &&
              wideToUtf8Text(wide, utf8, static_cast<int>(capacity - 3));
    if (ok) {
        const size_t n = std::strlen(utf8);
        page[0] = '\xEF';
        page[1] = '\xBB';
        page[2] = '\xBF';
        std::memcpy(page + 3, utf8, n + 1);
        length = n + 3;
    } else if (charsetAt >= 0 && static_cast<size_t>(charsetAt) < length) {
        page[charsetAt] = '_';
    }
    std::free(wide);
    std::free(utf8);
    return length;
}

}  // namespace zel
