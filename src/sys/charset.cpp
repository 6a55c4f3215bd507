/*
 * Walks 8-bit text character by character with the lead-byte table, so a searched byte is never
 * taken from inside a two-byte character, and converts between UTF-8, UTF-16 and little-endian
 * byte pairs.
 */
#include "sys/charset.h"

namespace zel {

LeadByteTable leadByteTable;

namespace {
// Built before anything else runs; the entry builds it again.
[[maybe_unused]] const bool leadBytesBuilt = (buildLeadByteTable(), true);
}  // namespace

// nextChar steps over the second byte of a two-byte character, so that byte is never compared; a
// lead byte equal to c is also refused.
const char* findCharMb(const char* text, char c) {
    for (const char* p = text; *p; p = nextChar(p)) {
        if (*p == c && !isLeadByte(static_cast<unsigned char>(*p))) return p;
    }
    return nullptr;
}

// Same walk, keeping the latest match: for "a\b\c" and '\\' it returns the second backslash.
const char* findLastCharMb(const char* text, char c) {
    const char* found = nullptr;
    for (const char* p = text; *p; p = nextChar(p)) {
        if (*p == c && !isLeadByte(static_cast<unsigned char>(*p))) found = p;
    }
    return found;
}

bool isPlainAscii(const char* text) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        if (*p < 32 || *p > 127) return false;
    return true;
}

bool isPlainAsciiWide(const char16_t* text) {
    for (; *text; ++text)
        if (*text < 32 || *text > 127) return false;
    return true;
}

// room counts the units left before the terminator slot: one per code point, two for a surrogate
// pair. A terminator inside a sequence fails the continuation test, so decoding stops there
// without reading past it.
void utf8ToWide(const char* text, char16_t* dest, int capacityUnits) {
    if (capacityUnits <= 0) return;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    int room = capacityUnits - 1;
    char16_t* out = dest;
    auto cont = [](unsigned char c) { return (c & 0xC0) == 0x80; };
    while (*s) {
        uint32_t b = *s, cp;
        int len;
        if (b < 0x80) {
            cp = b;
            len = 1;
        } else if ((b & 0xE0) == 0xC0) {
            if (!cont(s[1])) break;
            cp = (b & 0x1F) << 6 | (s[1] & 0x3F);
            len = 2;
        } else if ((b & 0xF0) == 0xE0) {
            if (!cont(s[1]) || !cont(s[2])) break;
            cp = (b & 0x0F) << 12 | (s[1] & 0x3F) << 6 | (s[2] & 0x3F);
            len = 3;
        } else if ((b & 0xF8) == 0xF0) {
            if (!cont(s[1]) || !cont(s[2]) || !cont(s[3])) break;
            cp = (b & 0x07) << 18 | (s[1] & 0x3F) << 12 | (s[2] & 0x3F) << 6 | (s[3] & 0x3F);
            len = 4;
        } else {
            break;  // stray continuation byte, or F8..FF
        }
        // capacityUnits 3 gives room 2: "ab" fits, and a third character stops the decode, leaving
        // dest[2] for the terminator.
        if (--room < 0) break;
        if (cp <= 0xFFFF) {
            *out++ = static_cast<char16_t>(cp);
        } else {
            // U+1F600 gives 0xF600 after subtracting 0x10000, so the units are 0xD83D and 0xDE00;
            // a four-byte form above 0x10FFFF stops the decode.
            if (--room < 0 || cp > 0x10FFFF) break;
            *out++ = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            *out++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        }
        s += len;
    }
    *out = 0;
}

void wideToLittleEndian(const char16_t* text, uint8_t* dest, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        dest[2 * i] = static_cast<uint8_t>(text[i]);
        dest[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
        if (text[i] == 0) break;
    }
}

void littleEndianToWide(const uint8_t* bytes, char16_t* dest, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        dest[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
        if (dest[i] == 0) break;
    }
}

// The pointer stays valid only until the next call overwrites scratch.
const char* oemToAnsiScratch(const char* text) {
    static char scratch[1024];
    oemToAnsi(text, scratch, sizeof(scratch));
    return scratch;
}

}  // namespace zel
