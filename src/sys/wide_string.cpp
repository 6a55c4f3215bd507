/*
 * Plain loops over 0-terminated UTF-16 strings with no bounds except in wideCopyBounded, so
 * callers must pass terminated sources and destinations large enough for the result.
 */
#include "sys/wide_string.h"

namespace zel {

size_t wideLength(const char16_t* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

char16_t* wideCopy(char16_t* dest, const char16_t* src) {
    while ((*dest++ = *src++) != 0) {
    }
    return dest;
}

void wideCopyN(char16_t* dest, const char16_t* src, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        dest[i] = src[i];
        if (src[i] == 0) break;
    }
}

void wideAppend(char16_t* dest, const char16_t* src) { wideCopy(dest + wideLength(dest), src); }

const char16_t* wideFindChar(const char16_t* s, char16_t c) {
    for (; *s; ++s)
        if (*s == c) return s;
    return nullptr;
}

const char16_t* wideFindLastChar(const char16_t* s, char16_t c) {
    const char16_t* found = nullptr;
    for (; *s; ++s)
        if (*s == c) found = s;
    return found;
}

const char16_t* wideFindAny(const char16_t* s, const char16_t* set) {
    for (; *s; ++s)
        if (wideFindChar(set, *s)) return s;
    return nullptr;
}

long wideToNumber(const char16_t* s) {
    unsigned long n = 0;
    // Example: u"42x" gives 42; a string starting with a non-digit gives 0.
    for (; *s >= u'0' && *s <= u'9'; ++s) n = n * 10 + (*s - u'0');
    return static_cast<long>(n);
}

bool wideCopyBounded(char16_t* dest, const char16_t* src, size_t capacity) {
    if (capacity == 0) return false;
    size_t i = 0;
    for (; i + 1 < capacity && src[i]; ++i) dest[i] = src[i];
    dest[i] = 0;
    // Example: capacity 4 and "abcde" give "abc" and false, since src[3] is not 0.
    return src[i] == 0;
}

}  // namespace zel
