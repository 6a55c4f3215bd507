// Entry names as the format stores them.
#include "archive/entry_names.h"

#include <cstring>

#include "archive/block_decode.h"
#include "sys/charset.h"

namespace zel {

void decodeEntryNames(const uint8_t* field, size_t size, EntryHeader* e) {
    // The bytes read, terminated; the first 1023 are the 8-bit name.
    uint8_t raw[ENTRY_NAME_READ_LIMIT + 1];
    std::memcpy(raw, field, size);
    raw[size] = 0;
    const size_t length = std::strlen(reinterpret_cast<const char*>(raw));
    const size_t kept = length < NAME_CAPACITY - 1 ? length : NAME_CAPACITY - 1;
    std::memcpy(e->name, raw, kept);
    e->name[kept] = 0;
    e->wideName[0] = 0;

    if (e->flags & ENTRY_UNICODE_NAME) {
        if (length == e->nameSize) {
            // No zero inside the field: the whole field is UTF-8, and the
            // 8-bit name is made from it (through ANSI to OEM).
            utf8ToWide(reinterpret_cast<const char*>(raw), e->wideName, static_cast<int>(NAME_CAPACITY - 1));
            // The ANSI form may be longer than 1023 bytes where the ANSI code
            // page is UTF-8; the OEM conversion cuts it at a character
            // boundary to fit the 8-bit name.
            char ansi[4 * NAME_CAPACITY];
            if (!wideToAnsi(e->wideName, ansi, static_cast<int>(sizeof ansi))) ansi[0] = 0;
            ansiToOem(ansi, e->name, static_cast<int>(NAME_CAPACITY));
        } else {
            // The 8-bit name, a zero, then the packed wide name. A field cut
            // at the read limit keeps only the packed bytes that were read.
            const size_t encStart = length + 1;
            const size_t stored = e->nameSize - encStart;
            const size_t readable = size > encStart ? size - encStart : 0;
            const size_t encSize = stored < readable ? stored : readable;
            decodePackedUnicodeName(raw, size + 1, raw + encStart, encSize, e->wideName,
                                    PACKED_NAME_UNITS);
        }
        if (e->wideName[0] == 0) e->flags &= static_cast<uint16_t>(~ENTRY_UNICODE_NAME);
    }

    // Both separators become '\'. The 8-bit walk steps over double-byte
    // characters, so a trail byte is never taken for a separator.
    for (char* p = e->name; *p; p = nextChar(p))
        if (*p == '/') *p = '\\';
    for (char16_t* p = e->wideName; *p; p++)
        if (*p == u'/') *p = u'\\';
}

}  // namespace zel
