/*
 * Converts between UTF-8 and UTF-16 one code point at a time: decodeUtf8 reads a character,
 * utf8Length and encodeUtf8 write one, and the two whole-string conversions are built on them.
 * Each conversion stops with a terminated prefix when the destination is full. The file also maps
 * code page 437 bytes to Unicode and back through one table for the upper 128 bytes. Case is
 * changed by fixed ranges first, with the C library's towlower and towupper for anything else.
 */
#include "sys/posix/utf8_codec.h"

#include <wctype.h>

namespace zel {

uint32_t decodeUtf8(const unsigned char* s, int* length) {
    uint32_t b = s[0];
    *length = 1;
    // ASCII byte, including the terminator if called on it.
    if (b < 0x80) return b;
    int n;
    uint32_t cp, min;
    // The lead byte fixes the count n of continuation bytes, its payload bits and the smallest
    // value that needs that many bytes.
    if ((b & 0xE0) == 0xC0) {
        n = 1, cp = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        n = 2, cp = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        n = 3, cp = b & 0x07, min = 0x10000;
    } else {
        return 0xFFFD;
    }
    for (int i = 1; i <= n; ++i) {
        // A terminator fails this test, so a cut sequence never reads past the string.
        if ((s[i] & 0xC0) != 0x80) return 0xFFFD;
        cp = cp << 6 | (s[i] & 0x3F);
    }
    // Example: C3 A9 gives 3 << 6 | 0x29 = 0xE9, at least 0x80, so length 2. C0 AF gives 0x2F,
    // below 0x80, so U+FFFD with length 1, and the next byte is then decoded on its own.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
    *length = n + 1;
    return cp;
}

int utf8Length(uint32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

int encodeUtf8(uint32_t cp, char* out) {
    unsigned char* o = reinterpret_cast<unsigned char*>(out);
    if (cp < 0x80) {
        o[0] = static_cast<unsigned char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        o[0] = static_cast<unsigned char>(0xC0 | cp >> 6);
        o[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        o[0] = static_cast<unsigned char>(0xE0 | cp >> 12);
        o[1] = static_cast<unsigned char>(0x80 | (cp >> 6 & 0x3F));
        o[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 3;
    }
    // Four-byte form for everything from 0x10000 up.
    o[0] = static_cast<unsigned char>(0xF0 | cp >> 18);
    o[1] = static_cast<unsigned char>(0x80 | (cp >> 12 & 0x3F));
    o[2] = static_cast<unsigned char>(0x80 | (cp >> 6 & 0x3F));
    o[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 4;
}

bool utf8ToUtf16(const char* text, char16_t* dest, size_t capacityUnits) {
    if (capacityUnits == 0) return false;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    size_t n = 0;
    while (*s) {
        int len;
        uint32_t cp = decodeUtf8(s, &len);
        size_t need = cp > 0xFFFF ? 2 : 1;
        // need plus one keeps room for the terminator, so a surrogate pair is never split.
        if (n + need + 1 > capacityUnits) {
            dest[n] = 0;
            return false;
        }
        if (cp > 0xFFFF) {
            // Example: 0x1F600 less 0x10000 is 0xF600; its top ten bits 0x3D give D83D and its low
            // ten bits 0x200 give DE00.
            dest[n++] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            dest[n++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            dest[n++] = static_cast<char16_t>(cp);
        }
        s += len;
    }
    dest[n] = 0;
    return true;
}

bool utf16ToUtf8(const char16_t* text, char* dest, size_t capacityBytes) {
    if (capacityBytes == 0) return false;
    size_t n = 0;
    for (const char16_t* p = text; *p; ++p) {
        uint32_t cp = *p;
        // A high surrogate is joined only when the next unit is a low one; p[1] is at worst the
        // terminator, so the read stays in the string.
        if (cp >= 0xD800 && cp <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = '?';
        }
        int len = utf8Length(cp);
        if (n + len + 1 > capacityBytes) {
            dest[n] = 0;
            return false;
        }
        n += encodeUtf8(cp, dest + n);
    }
    dest[n] = 0;
    return true;
}

namespace {
// Unicode values for bytes 0x80 to 0xFF, indexed by the byte minus 0x80.
const uint16_t cp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
}  // namespace

uint32_t cp437ToUnicode(unsigned char b) { return b < 0x80 ? b : cp437High[b - 0x80]; }

unsigned char unicodeToCp437(uint32_t cp) {
    if (cp < 0x80) return static_cast<unsigned char>(cp);
    // Linear search over the table; the lowest byte holding cp is returned.
    for (int i = 0; i < 128; ++i)
        if (cp437High[i] == cp) return static_cast<unsigned char>(0x80 + i);
    return 0;
}

char16_t foldCase(char16_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? static_cast<char16_t>(c + 32) : c;
    // Upper-case blocks whose lower-case forms lie 32 above, each with one excluded value.
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) ||
        (c >= 0x410 && c <= 0x42F))
        return static_cast<char16_t>(c + 32);
    // Example: 0x400 folds to 0x450.
    if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 80);
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) {
        // Latin Extended-A pairs: even upper / odd lower, except the run
        // 0139..0148 and 0179..017E where the upper-case form is odd.
        bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        // Example: 0x139 gives 0x13A, and 0x13A stays as it is.
        if (oddUpper) return (c & 1) ? static_cast<char16_t>(c + 1) : c;
        // 0x178 pairs with 0xFF, outside this block.
        if (c == 0x178) return 0xFF;
        // Example: 0x100 gives 0x101.
        return (c & 1) ? c : static_cast<char16_t>(c + 1);
    }
    return static_cast<char16_t>(towlower(c));
}

uint32_t upperCase(uint32_t cp) {
    if (cp < 0x80) return cp >= 'a' && cp <= 'z' ? cp - 32 : cp;
    // The same ranges as in foldCase, seen from the lower-case side, moved 32 down.
    if ((cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) || (cp >= 0x3B1 && cp <= 0x3CB && cp != 0x3C2) ||
        (cp >= 0x430 && cp <= 0x44F))
        return cp - 32;
    if (cp == 0xFF) return 0x178;
    return static_cast<uint32_t>(towupper(static_cast<wint_t>(cp)));
}

}  // namespace zel
