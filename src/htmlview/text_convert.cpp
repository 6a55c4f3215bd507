/*
 * Detects HTML by a closing tag and converts text both ways between plain text and HTML.
 * plainToHtml puts a style block in front, turns runs of blank lines into "<br>" and repeated
 * spaces into "&nbsp;", and writes the result back into the caller's buffer through a heap copy.
 * htmlToPlain drops tags, style blocks and entities, maps "</p>" and "<br>" to line ends and folds
 * line breaks and repeated spaces into single spaces.
 */
#include "htmlview/text_convert.h"

#include <cstdlib>
#include <cstring>

namespace zel {

namespace {

const char PAGE_STYLE[] = "<style>body{font-family:\"Arial\";font-size:12;}</style>";

// Only s is lowered, so prefix must be lower-case; a shorter s fails at its terminator, which
// never equals a prefix letter.
bool startsNoCase(const char* s, const char* prefix) {
    for (; *prefix; ++s, ++prefix) {
        char a = *s, b = *prefix;
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

const char* findNoCase(const char* s, const char* needle) {
    for (; *s; ++s)
        if (startsNoCase(s, needle)) return s;
    return nullptr;
}

}  // namespace

bool looksLikeHtml(const char* text) {
    // Example: in "a</b>", p[2] is 'b' and p[3] is '>', so the result is true; at most 18
    // characters after "</" are searched.
    for (const char* p = std::strstr(text, "</"); p; p = std::strstr(p + 1, "</")) {
        for (int i = 2; i < 2 + 18 && p[i]; ++i)
            if (p[i] == '>') return true;
    }
    return false;
}

void plainToHtml(char* buffer) {
    size_t len = std::strlen(buffer);
    char* out = static_cast<char*>(std::malloc(len * 6 + 256));
    if (!out) return;
    size_t n = 0;
    std::memcpy(out, PAGE_STYLE, sizeof PAGE_STYLE - 1);
    n = sizeof PAGE_STYLE - 1;
    for (size_t i = 0; i < len;) {
        // The && chain stops at the terminator, so reading ahead stays inside the string. Three
        // CRLF pairs give two "<br>" and two pairs give one; a single CRLF is copied as it is.
        if (buffer[i] == '\r' && buffer[i + 1] == '\n' && buffer[i + 2] == '\r' && buffer[i + 3] == '\n') {
            size_t pairs = 0;
            while (buffer[i] == '\r' && buffer[i + 1] == '\n') {
                ++pairs;
                i += 2;
            }
            for (size_t k = 1; k < pairs; ++k) {
                std::memcpy(out + n, "<br>", 4);
                n += 4;
            }
            continue;
        }
        // The first space of a run stays a plain space: three spaces become " &nbsp;&nbsp;". At
        // six bytes each, this is where the 6 × length bound comes from.
        if (buffer[i] == ' ' && i > 0 && buffer[i - 1] == ' ') {
            std::memcpy(out + n, "&nbsp;", 6);
            n += 6;
            ++i;
            continue;
        }
        out[n++] = buffer[i++];
    }
    out[n] = 0;
    std::memcpy(buffer, out, n + 1);
    std::free(out);
}

char* htmlToPlain(const char* text) {
    size_t len = std::strlen(text);
    // len + 1 is enough because no branch writes more than it consumes: "<br>" yields two bytes
    // and an entity yields none.
    char* out = static_cast<char*>(std::malloc(len + 1));
    if (!out) return nullptr;
    size_t n = 0;
    const char* p = text;
    while (*p) {
        if (*p == '<') {
            if (startsNoCase(p, "</p>")) {
                // Never longer than the input: "</p>" is four bytes.
                std::memcpy(out + n, "\r\n\r\n", 4);
                n += 4;
                p += 4;
            } else if (startsNoCase(p, "<br>")) {
                out[n++] = '\r';
                out[n++] = '\n';
                p += 4;
            } else if (startsNoCase(p, "<style>")) {
                // An unclosed style block or tag drops the rest of the text.
                const char* end = findNoCase(p, "</style>");
                p = end ? end + 8 : p + std::strlen(p);
            } else {
                const char* end = std::strchr(p, '>');
                p = end ? end + 1 : p + std::strlen(p);
            }
            continue;
        }
        // A line end becomes one space unless the output already ends in a space.
        if (*p == '\r' || *p == '\n') {
            if (n == 0 || out[n - 1] != ' ') out[n++] = ' ';
            ++p;
            continue;
        }
        if (*p == '&') {
            const char* semi = nullptr;
            // A ';' within 19 characters after '&' drops the whole entity; otherwise the '&' is
            // copied like any other character.
            for (int i = 1; i <= 19 && p[i]; ++i)
                if (p[i] == ';') {
                    semi = p + i;
                    break;
                }
            if (semi) {
                p = semi + 1;
                continue;
            }
        }
        // Spaces that would follow a space already written are dropped.
        if (*p == ' ' && n > 0 && out[n - 1] == ' ') {
            ++p;
            continue;
        }
        out[n++] = *p++;
    }
    out[n] = 0;
    return out;
}

}  // namespace zel
