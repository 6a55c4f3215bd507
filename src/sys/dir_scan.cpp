/*
 * Scans a directory through findRaw with an 8-bit mask and its UTF-16 form, skipping "." and "..",
 * and looks up single named files. A scanner keeps the open search handle between next calls and
 * closes it when destroyed; setMask makes the next call start a new search. wildcardMatch gives
 * the Windows wildcard rules on UTF-16 text.
 */
#include "sys/dir_scan.h"

#include <string.h>

#include "sys/charset.h"
#include "sys/paths.h"
#include "sys/wide_string.h"

namespace zel {

DirScanner::DirScanner() : firstCall(true), search(INVALID_SEARCH) {
    mask[0] = 0;
    wideMask[0] = 0;
}

DirScanner::~DirScanner() {
    if (search != INVALID_SEARCH) closeSearch(search);
}

void DirScanner::setMask(const char* m) {
    size_t n = strnlen(m, sizeof(mask) - 1);
    memmove(mask, m, n);
    mask[n] = 0;
    // The wide mask is derived only when none is set yet, so one given by setMaskWide is kept; a
    // failed conversion leaves it empty.
    if (wideMask[0] == 0 && !ansiToWide(mask, wideMask, 1024)) wideMask[0] = 0;
    firstCall = true;
}

void DirScanner::setMaskWide(const char* m, const char16_t* w) {
    char derived[1024];
    if (w && w[0]) {
        wideCopyBounded(wideMask, w, 1024);
        if (m == nullptr || m[0] == 0) {
            if (!wideToAnsi(w, derived, sizeof(derived))) derived[sizeof(derived) - 1] = 0;
            m = derived;
        }
    }
    setMask(m ? m : "");
}

bool DirScanner::next(FindData* data) {
    if (mask[0] == 0) return false;
    // The first call opens the search and later ones continue the stored handle; "." and ".." loop
    // back for another entry.
    while (true) {
        if (firstCall) {
            search = findRaw(INVALID_SEARCH, mask, wideMask, data);
            if (search == INVALID_SEARCH) return false;
        } else if (findRaw(search, mask, wideMask, data) == INVALID_SEARCH) {
            return false;
        }
        data->isDirectory = isDirectoryAttribute(data->attributes);
        firstCall = false;
        const char* n = nameStart(data->name);
        if (strcmp(n, ".") != 0 && strcmp(n, "..") != 0) return true;
    }
}

namespace {
// Lower-cases ASCII, Latin-1 capitals except the multiplication sign 0xD7, Greek and basic
// Cyrillic capitals by 32, and 0x400..0x40F by 80; other units compare as they are.
char16_t fold(char16_t c) {
    if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x410 && c <= 0x42F) || (c >= 0x391 && c <= 0x3A9))
        return static_cast<char16_t>(c + 32);
    if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 80);
    return c;
}
}  // namespace

bool wildcardMatch(const char16_t* name, const char16_t* pattern) {
    if (pattern[0] == u'*' && pattern[1] == u'.' && pattern[2] == u'*' && pattern[3] == 0) return true;
    // Iterative match with one backtrack point for the last "*".
    const char16_t *n = name, *p = pattern, *star = nullptr, *resume = nullptr;
    // After a mismatch following a "*", the star takes one more name character and matching
    // restarts: "a*c" on "abc" fails 'c' against 'b', resumes at "c" and matches.
    while (*n) {
        if (*p == u'*') {
            star = p++;
            resume = n;
        } else if (*p == u'?' || (*p && fold(*p) == fold(*n))) {
            ++p, ++n;
        } else if (star) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (*p == u'*') ++p;
    // "name.*" also matches "name" and "*." matches names without a dot.
    if (p[0] == u'.' && p[1] == u'*' && p[2] == 0) return true;
    // For "*." on "readme" the star takes the whole name, and the remaining "." passes because the
    // name has no dot.
    if (p[0] == u'.' && p[1] == 0 && wideFindChar(name, u'.') == nullptr) return true;
    return *p == 0;
}

// Wildcard names are refused, so the result is that exact entry; only the first result is needed,
// so the search is closed at once.
bool findFile(const char* name, const char16_t* wideName, FindData* data) {
    if (hasWildcards(name, wideName)) return false;
    intptr_t s = findRaw(INVALID_SEARCH, name, wideName, data);
    if (s == INVALID_SEARCH) return false;
    closeSearch(s);
    data->isDirectory = isDirectoryAttribute(data->attributes);
    return true;
}

}  // namespace zel
