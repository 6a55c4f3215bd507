// The Linux code pages: ANSI is UTF-8 (no lead bytes), OEM is code page 437.
#include <stdlib.h>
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

namespace {

// Code page 1252's 0x80..0x9F; the five unassigned bytes keep their C1
// value, as the Windows conversion gives them.
const uint16_t CP1252_80[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool isUtf8Text(const unsigned char* s, size_t length) {
    size_t i = 0;
    while (i < length && s[i] != 0) {
        int n = 1;
        // decodeUtf8 looks at most 4 bytes ahead: near the end, a copy.
        unsigned char tail[5] = {0, 0, 0, 0, 0};
        const unsigned char* p = s + i;
        if (length - i < 4) {
            for (size_t k = 0; k < length - i; ++k) tail[k] = s[i + k];
            p = tail;
        }
        const uint32_t cp = decodeUtf8(p, &n);
        if (cp == 0xFFFD && n == 1) return length - i < 4;  // a sequence cut at the end
        i += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

char* fileTextToAnsi(const char* bytes, size_t length, size_t* outLength) {
    const unsigned char* in = reinterpret_cast<const unsigned char*>(bytes);
    const bool utf8 = isUtf8Text(in, length);
    char* text = static_cast<char*>(malloc((utf8 ? length : length * 3) + 1));
    if (text == nullptr) return nullptr;
    size_t n = 0;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char b = in[i];
        if (utf8 || b < 0x80)
            text[n++] = static_cast<char>(b);
        else
            n += static_cast<size_t>(encodeUtf8(b < 0xA0 ? CP1252_80[b - 0x80] : b, text + n));
    }
    text[n] = 0;
    *outLength = n;
    return text;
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
