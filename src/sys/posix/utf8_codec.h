// Strict UTF-8 <-> UTF-16 for the Linux "ANSI code page" (UTF-8) and for
// names at the system-call boundary.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zel {

// Decodes one character at s (not at the terminator). Malformed input
// (stray or missing continuation bytes, overlong forms, surrogate values,
// values above 10FFFF) gives U+FFFD for one byte, so that no overlong
// spelling of "/", "\" or "." ever decodes to that character.
uint32_t decodeUtf8(const unsigned char* s, int* length);

// Number of bytes of the UTF-8 form of cp (1..4).
int utf8Length(uint32_t cp);
// Writes cp; returns the byte count.
int encodeUtf8(uint32_t cp, char* out);

// Whole-string conversions with the terminator; false when dest is too
// small (dest then holds a terminated prefix cut at a character boundary).
// Unpaired surrogates become "?" (the default character).
bool utf8ToUtf16(const char* text, char16_t* dest, size_t capacityUnits);
bool utf16ToUtf8(const char16_t* text, char* dest, size_t capacityBytes);

// Code page 437 -> Unicode, and back (0 when the character has no byte).
uint32_t cp437ToUnicode(unsigned char b);
unsigned char unicodeToCp437(uint32_t cp);

// Lower-case form of a UTF-16 unit for name comparisons (ASCII, Latin-1,
// Latin Extended-A, Greek and Cyrillic by rule, the C library otherwise).
char16_t foldCase(char16_t c);
uint32_t upperCase(uint32_t cp);

}  // namespace zel
