// Character sets: the lead-byte table of the ANSI code page, walking over
// 8-bit text, and the conversions between the ANSI and OEM code pages,
// UTF-16 and UTF-8.
//
// On Windows the ANSI and OEM code pages are the system's. On Linux the
// "ANSI code page" is UTF-8 (no lead bytes: ASCII bytes never occur inside
// a UTF-8 sequence, so "\" and "/" tests stay byte tests) and the "OEM code
// page" is code page 437.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zel {

// Lead-byte flags of the ANSI code page. Walks consult multiByteCodePage
// first and the flags only when it is set.
struct LeadByteTable {
    bool lead[256];
    bool multiByteCodePage;
};

extern LeadByteTable leadByteTable;

// Fills leadByteTable from the ANSI code page. Runs once before anything
// else and again as the first step of the program's entry; both builds give
// the same table.
void buildLeadByteTable();

// Whether names may reach the file system in their UTF-16 form (the NT
// platform family on Windows; always on Linux, as UTF-8).
bool wideNamesAvailable();

inline bool isLeadByte(unsigned char b) { return leadByteTable.multiByteCodePage && leadByteTable.lead[b]; }

// One character further: two bytes after a lead byte, but never past the
// terminator.
inline const char* nextChar(const char* p) {
    if (isLeadByte(static_cast<unsigned char>(*p)) && p[1] != 0) return p + 2;
    return p + 1;
}
inline char* nextChar(char* p) { return const_cast<char*>(nextChar(static_cast<const char*>(p))); }

// First / last single-byte character equal to c; two-byte characters are
// stepped over whole. Null when there is none.
const char* findCharMb(const char* text, char c);
const char* findLastCharMb(const char* text, char c);
inline char* findCharMb(char* text, char c) {
    return const_cast<char*>(findCharMb(static_cast<const char*>(text), c));
}
inline char* findLastCharMb(char* text, char c) {
    return const_cast<char*>(findLastCharMb(static_cast<const char*>(text), c));
}

// The byte read as an OEM character, converted to ANSI, upper-cased and
// converted back to OEM.
unsigned char toUpperOemChar(unsigned char b);

// The longest prefix of text, at most limit bytes, that ends on a
// character boundary of the ANSI code page (text is at least limit bytes
// long or terminated before): a cut there never splits a two-byte
// character (Windows) or a UTF-8 sequence (Linux).
size_t characterCut(const char* text, size_t limit);

// Every byte (unit) lies in 32..127. An empty text is plain.
bool isPlainAscii(const char* text);
bool isPlainAsciiWide(const char16_t* text);

// ANSI -> UTF-16, terminator included, at most capacityUnits units; false
// when the conversion fails (for example when dest is too small).
bool ansiToWide(const char* text, char16_t* dest, int capacityUnits);
// UTF-16 -> ANSI with the code page's default character ("?") for what it
// cannot represent; false when dest is too small.
bool wideToAnsi(const char16_t* text, char* dest, int capacityBytes);

// Text read from a file in the ANSI code page (the message block), as this
// build takes it: on Windows the bytes as they are; on Linux UTF-8 when the
// bytes up to the first zero byte are UTF-8 (a sequence cut off at the very
// end allowed), else code page 1252 converted to UTF-8. A new terminated
// heap block (free with std::free) and its length; null when memory runs
// out.
char* fileTextToAnsi(const char* bytes, size_t length, size_t* outLength);

// UTF-16 -> UTF-8 (with the terminator); false when dest is too small or
// the platform's conversion fails.
bool wideToUtf8Text(const char16_t* text, char* dest, int capacityBytes);

// OEM <-> ANSI of a terminated string; dest may be the same buffer as text.
// destSize bounds the result: on Linux an OEM name can grow (one byte of
// code page 437 may take up to three bytes of UTF-8), so the result is cut
// at a character boundary to fit destSize bytes with the terminator.
void oemToAnsi(const char* text, char* dest, int destSize = 1024);
void ansiToOem(const char* text, char* dest, int destSize = 1024);
// oemToAnsi into one process-wide 1024-byte buffer that the next call
// overwrites (names in messages).
const char* oemToAnsiScratch(const char* text);

// UTF-8 -> UTF-16 as archives store names: decodes up to the first
// malformed sequence or until the room runs out, always terminates dest.
// Overlong forms and surrogate values are not rejected here: callers make
// names safe on the decoded UTF-16 text.
void utf8ToWide(const char* text, char16_t* dest, int capacityUnits);

// UTF-16 units <-> little-endian byte pairs; both stop after copying a 0
// unit and add no terminator of their own when count units were copied.
void wideToLittleEndian(const char16_t* text, uint8_t* dest, size_t count);
void littleEndianToWide(const uint8_t* bytes, char16_t* dest, size_t count);

}  // namespace zel
