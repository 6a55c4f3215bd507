// Small helpers over 0-terminated UTF-16 strings.
#pragma once
#include <cstddef>

namespace zel {

size_t wideLength(const char16_t* s);
// Copies src with its terminator; returns the position after the copied
// terminator.
char16_t* wideCopy(char16_t* dest, const char16_t* src);
// Copies up to n units, stopping after a copied 0 unit; no terminator is
// added when n units were copied.
void wideCopyN(char16_t* dest, const char16_t* src, size_t n);
void wideAppend(char16_t* dest, const char16_t* src);
const char16_t* wideFindChar(const char16_t* s, char16_t c);
const char16_t* wideFindLastChar(const char16_t* s, char16_t c);
// First unit of s that occurs in set, or null.
const char16_t* wideFindAny(const char16_t* s, const char16_t* set);
// Decimal digits from the start; stops at the first non-digit; none give 0.
long wideToNumber(const char16_t* s);

inline char16_t* wideFindChar(char16_t* s, char16_t c) {
    return const_cast<char16_t*>(wideFindChar(static_cast<const char16_t*>(s), c));
}
inline char16_t* wideFindLastChar(char16_t* s, char16_t c) {
    return const_cast<char16_t*>(wideFindLastChar(static_cast<const char16_t*>(s), c));
}

// Bounded copy that always terminates (capacity units including the
// terminator); false when src had to be cut.
bool wideCopyBounded(char16_t* dest, const char16_t* src, size_t capacity);

}  // namespace zel
