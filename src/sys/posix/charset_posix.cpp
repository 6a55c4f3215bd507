// The Linux code pages: ANSI is UTF-8 (no lead bytes), OEM is code page 437.
#include <string.h>

#include "sys/charset.h"
#include "sys/posix/utf8_codec.h"

namespace zel {

void buildLeadByteTable() {
    memset(leadByteTable.lead, 0, sizeof(leadByteTable.lead));
    leadByteTable.multiByteCodePage = false;
}

bool wideNamesAvailable() { return true; }

size_t characterCut(const char* text, size_t limit) {
    size_t n = strnlen(text, limit);
    if (n < limit) return n;
    // Step back to the lead byte of the character that holds byte limit,
    // unless that character ends exactly at limit.
    size_t start = n;
    while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) --start;
    if (start == 0) return n;
    unsigned char lead = static_cast<unsigned char>(text[start - 1]);
    if (lead < 0xC0) return n;
    size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    return n - (start - 1) < need ? start - 1 : n;
}

unsigned char toUpperOemChar(unsigned char b) {
    // Through Unicode: the upper-case form when code page 437 has it, else
    // the byte unchanged.
    unsigned char u = unicodeToCp437(upperCase(cp437ToUnicode(b)));
    return u ? u : b;
}

bool ansiToWide(const char* text, char16_t* dest, int capacityUnits) {
    if (capacityUnits <= 0) return false;
    return utf8ToUtf16(text, dest, static_cast<size_t>(capacityUnits));
}

bool wideToAnsi(const char16_t* text, char* dest, int capacityBytes) {
    if (capacityBytes <= 0) return false;
    return utf16ToUtf8(text, dest, static_cast<size_t>(capacityBytes));
}

bool wideToUtf8Text(const char16_t* text, char* dest, int capacityBytes) {
    if (capacityBytes <= 0) return false;
    return utf16ToUtf8(text, dest, static_cast<size_t>(capacityBytes));
}

void oemToAnsi(const char* text, char* dest, int destSize) {
    if (destSize <= 0) return;
    char out[4096];
    size_t cap = static_cast<size_t>(destSize) < sizeof(out) ? static_cast<size_t>(destSize) : sizeof(out);
    size_t n = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        uint32_t cp = cp437ToUnicode(*p);
        if (n + utf8Length(cp) + 1 > cap) break;  // cut at a character boundary
        n += encodeUtf8(cp, out + n);
    }
    out[n] = 0;
    memcpy(dest, out, n + 1);
}

void ansiToOem(const char* text, char* dest, int destSize) {
    if (destSize <= 0) return;
    // Never longer than the UTF-8 text: in place is safe.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    int n = 0;
    while (*p && n + 1 < destSize) {
        int len;
        uint32_t cp = decodeUtf8(p, &len);
        unsigned char b = unicodeToCp437(cp);
        dest[n++] = static_cast<char>(b || cp == 0 ? b : '?');
        p += len;
    }
    dest[n] = 0;
}

}  // namespace zel
