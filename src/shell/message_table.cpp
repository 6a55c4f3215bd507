/*
 * Finds the localised message block by scanning the program file from its start for a marker built
 * at run time, stopping at the archive marker, then reads up to 64 KiB, converts it to the ANSI
 * code page and decodes it into form-feed-separated entries. Each lookup hashes kind, context and
 * English text into an eight-digit key and scans the entries for key="text", falling back to the
 * English text. Format texts accept a translation only with matching specifiers; dialog entries
 * also carry scale and layout.
 */
#include "shell/message_table.h"

#include <cstdlib>
#include <cstring>

#include "archive/archive_format.h"
#include "sys/charset.h"
#include "sys/disk_file.h"
#include "unpack/crc32.h"

namespace zel {

MessageTable messageTable;

namespace {

const char FORM_FEED = '\x0C';

// The marker, each byte XORed with a mask the compiler cannot see through:
// the program file must not hold the marker, or the search would find the
// program's own copy in front of the real block.
const uint8_t MASKED_MESSAGE_MARKER[MESSAGE_MARKER_SIZE + 1] = {
    '*' ^ 0x5A, '*' ^ 0x5A, '*' ^ 0x5A, 'm' ^ 0x5A, 'e' ^ 0x5A, 's' ^ 0x5A, 's' ^ 0x5A, 'a' ^ 0x5A,
    'g' ^ 0x5A, 'e' ^ 0x5A, 's' ^ 0x5A, '*' ^ 0x5A, '*' ^ 0x5A, '*' ^ 0x5A, 0 ^ 0x5A};
// Always zero, but read as volatile: the compiler cannot fold the mask.
volatile uint8_t messageMaskChange;
// Rewritten by each messageMarker call; the returned pointer always refers to this buffer.
char messageMarkerText[MESSAGE_MARKER_SIZE + 1];

// The first six bytes of the archive marker: where the archive begins, the
// search for the block ends.
constexpr size_t ARCHIVE_MARKER_COMPARED = 6;

// Specifiers are compared as written, flags, width, precision and length
// included; a lone "%" at the end counts as a specifier of its own.
const char* nextSpecifier(const char* p, const char** start, size_t* length) {
    for (; *p; ++p) {
        if (p[0] != '%') continue;
        if (p[1] == '%') {
            ++p;
            continue;
        }
        // s marks the "%"; flags, width, precision, length modifiers and the conversion character
        // follow, so "%-5.2lf" has length 7.
        const char* s = p++;
        while (*p && std::strchr("-+ #0'", *p)) ++p;
        while ((*p >= '0' && *p <= '9') || *p == '*') ++p;
        if (*p == '.') {
            ++p;
            while ((*p >= '0' && *p <= '9') || *p == '*') ++p;
        }
        while (*p && std::strchr("hlLqjztI36", *p)) ++p;
        // At the end of the text nothing is consumed, so a lone or unfinished specifier still
        // counts.
        if (*p) ++p;
        *start = s;
        *length = static_cast<size_t>(p - s);
        return p;
    }
    return nullptr;
}

// A percentage of a scale entry: decimal digits from the start, none gives
// 0. Held to 10,000 so that the dialog arithmetic cannot overflow.
int scaleNumber(const char* p) {
    int value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (value <= 10000) value = value * 10 + (*p - '0');
    return value > 10000 ? 10000 : value;
}

void copyText(const char* text, char* out, size_t outSize) {
    // Same buffer: the text is already in place, so no copy is made.
    if (outSize == 0 || text == out) return;
    size_t n = std::strlen(text);
    if (n >= outSize) n = outSize - 1;
    std::memmove(out, text, n);
    out[n] = 0;
}

}  // namespace

const char* messageMarker() {
    const uint8_t mask = static_cast<uint8_t>(0x5A ^ messageMaskChange);
    // The terminator is unmasked too, so the result is a complete C string.
    for (size_t i = 0; i <= MESSAGE_MARKER_SIZE; ++i)
        messageMarkerText[i] = static_cast<char>(MASKED_MESSAGE_MARKER[i] ^ mask);
    return messageMarkerText;
}

int64_t findMessageBlock(MessageSearchSource& source) {
    const char* marker = messageMarker();
    uint8_t chunk[MESSAGE_SEARCH_CHUNK];
    int64_t position = 0;
    for (int round = 0; round < MESSAGE_SEARCH_READS; ++round) {
        const int got = source.readAt(position, chunk, MESSAGE_SEARCH_CHUNK);
        // Fewer than 16 bytes, or a failed read, ends the search.
        if (got < 16) return -1;
        // Stopping 16 bytes short keeps the 13- and 6-byte comparisons inside the chunk; the next
        // chunk starts at those 16 bytes, so a marker across a boundary is still found. At each
        // offset the message marker is checked before the archive marker.
        for (int i = 0; i < got - 16; ++i) {
            if (std::memcmp(chunk + i, marker, MESSAGE_MARKER_COMPARED) == 0) return position + i;
            if (std::memcmp(chunk + i, MARKER, ARCHIVE_MARKER_COMPARED) == 0) return -1;
        }
        position += got - 16;
    }
    return -1;
}

int64_t findMessageBlock(DiskFile& file) {
    struct FileSource : MessageSearchSource {
        explicit FileSource(DiskFile& f) : file(f) {}
        int readAt(int64_t position, uint8_t* buffer, int size) override {
            if (!file.seekRaw(position, SeekOrigin::START)) return -1;
            int got = 0;
            // readRaw may return fewer bytes than asked, so reading repeats until size bytes, end
            // of file or an error.
            while (got < size) {
                const int n = file.readRaw(buffer + got, static_cast<size_t>(size - got));
                if (n <= 0) break;
                got += n;
            }
            return got;
        }
        DiskFile& file;
    } source(file);
    return findMessageBlock(source);
}

size_t decodeMessageBlock(char* text, size_t length) {
    size_t out = 0;
    // Decoding in place works because out never passes i.
    for (size_t i = 0; i < length && text[i] != 0; ++i) {
        char c = text[i];
        // A backslash in the last byte, or before a character not listed, is kept as written: "\x"
        // stays two characters.
        if (c == '\\' && i + 1 < length) {
            const char next = text[i + 1];
            const char* from = "nrt\"\\";
            const char* to = "\n\r\t\"\\";
            const char* hit = next != 0 ? std::strchr(from, next) : nullptr;
            if (hit) {
                text[out++] = to[hit - from];
                ++i;
                continue;
            }
        }
        // An escaped \n becomes a real line break inside an entry, but a raw CR or LF ends it;
        // "\r\n" becomes two form feeds, skipped by translate as one gap.
        if (c == '\r' || c == '\n') c = FORM_FEED;
        text[out++] = c;
    }
    text[out] = 0;
    return out;
}

void loadMessages(MessageTable* table, const char* fileName, const char* programPath) {
    table->text = nullptr;
    table->length = 0;
    table->rightToLeft = false;
    char path[1024];
    // Without a backslash, fileName is joined to programPath's folder; a program path with no
    // backslash, or a path of 1024 bytes or more, leaves the table empty.
    if (std::strchr(fileName, '\\') == nullptr) {
        const char* slash = nullptr;
        for (const char* p = programPath; *p; ++p)
            if (*p == '\\') slash = p;
        if (slash == nullptr) return;
        const size_t folder = static_cast<size_t>(slash + 1 - programPath);
        if (folder + std::strlen(fileName) >= sizeof path) return;
        std::memcpy(path, programPath, folder);
        std::strcpy(path + folder, fileName);
    } else {
        if (std::strlen(fileName) >= sizeof path) return;
        std::strcpy(path, fileName);
    }
    DiskFile file;
    if (!file.open(path)) return;
    const int64_t start = findMessageBlock(file);
    if (start < 0 || !file.seekRaw(start, SeekOrigin::START)) return;
    // One byte beyond the maximum holds the terminator.
    char* text = static_cast<char*>(std::malloc(MESSAGE_BLOCK_MAX + 1));
    if (text == nullptr) return;
    size_t got = 0;
    while (got < MESSAGE_BLOCK_MAX) {
        const int n = file.readRaw(text + got, MESSAGE_BLOCK_MAX - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    text[got] = 0;
    file.close();
    // The block is text in the ANSI code page (on Linux: UTF-8, or code
    // page 1252 when it is not UTF-8).
    size_t length = 0;
    char* ansi = fileTextToAnsi(text, got, &length);
    std::free(text);
    if (ansi == nullptr) return;
    table->length = decodeMessageBlock(ansi, length);
    // The table owns the converted text from here; freeMessages releases it.
    table->text = ansi;
    char layout[MESSAGE_TEXT_MAX + 1];
    // Must follow setting text and length, since translate reads the table; an entry of RTL for
    // "LTR" turns on right-to-left, any other entry or none keeps left-to-right.
    translate(*table, "LTR", layout, sizeof layout, "LTR", TextKind::DIALOG);
    table->rightToLeft = std::strcmp(layout, "RTL") == 0;
}

void freeMessages(MessageTable* table) {
    std::free(table->text);
    table->text = nullptr;
    table->length = 0;
}

void messageKey(TextKind kind, const char* context, const char* text, char* key) {
    const char k = static_cast<char>(kind);
    // CRC-32 starting from all ones and inverted at the end. A null context and an empty one add
    // nothing, so both give the same key.
    uint32_t crc = crc32Update(0xFFFFFFFFu, &k, 1);
    if (context) crc = crc32Update(crc, context, std::strlen(context));
    crc = crc32Update(crc, text, std::strlen(text));
    crc = ~crc;
    const char* hex = "0123456789abcdef";
    // Most significant nibble first: a CRC of 0x1A2B3C4D gives "1a2b3c4d".
    for (int i = 0; i < 8; ++i) key[i] = hex[(crc >> (28 - 4 * i)) & 15];
    key[8] = 0;
}

void translate(const MessageTable& table, const char* text, char* out, size_t outSize, const char* context,
               TextKind kind) {
    if (outSize == 0) return;
    if (table.text == nullptr) {
        copyText(text, out, outSize);
        return;
    }
    char key[9];
    messageKey(kind, context, text, key);
    const char* p = table.text;
    const char* end = table.text + table.length;
    while (p < end) {
        // An entry matches only at its start, as key, "=" and a double quote; the length check
        // keeps p[9] inside the block.
        if (end - p >= 10 && std::memcmp(p, key, 8) == 0 && p[8] == '=' && p[9] == '"') {
            const char* from = p + 10;
            size_t n = 0;
            while (from + n < end && n < static_cast<size_t>(MESSAGE_TEXT_MAX) && from[n] != FORM_FEED) ++n;
            size_t cut = n;
            while (cut > 0 && from[cut - 1] != '"') --cut;
            if (cut > 0) {
                n = cut - 1;  // up to the last double quote
            } else if (n < static_cast<size_t>(MESSAGE_TEXT_MAX)) {
                break;  // no closing quote on the line: the entry is malformed
            } else {
                n = characterCut(from, n);  // the 255 cut never splits a character
            }
            // Cut again to fit out.
            if (n >= outSize) n = outSize - 1;
            std::memmove(out, from, n);
            out[n] = 0;
            return;
        }
        while (p < end && *p != FORM_FEED) ++p;
        while (p < end && *p == FORM_FEED) ++p;
    }
    // Reached when no entry has the key or the matching entry is malformed; the English text is
    // returned.
    copyText(text, out, outSize);
}

bool sameFormatSpecifiers(const char* english, const char* translation) {
    const char* a = english;
    const char* b = translation;
    for (;;) {
        const char *sa = nullptr, *sb = nullptr;
        size_t la = 0, lb = 0;
        a = nextSpecifier(a, &sa, &la);
        b = nextSpecifier(b, &sb, &lb);
        // Both lists must run out together; a missing or extra specifier fails, as does "%s %d"
        // against "%d %s".
        if (a == nullptr || b == nullptr) return a == nullptr && b == nullptr;
        // Compared byte for byte, so "%5d" and "%d" differ.
        if (la != lb || std::memcmp(sa, sb, la) != 0) return false;
    }
}

void translateFormat(const MessageTable& table, const char* english, char* out, size_t outSize) {
    char translated[MESSAGE_TEXT_MAX + 1];
    // translate holds its result to 255 characters, which this 256-byte buffer fits.
    translate(table, english, translated, sizeof translated, nullptr, TextKind::STRING_TABLE);
    copyText(sameFormatSpecifiers(english, translated) ? translated : english, out, outSize);
}

void translateStringText(char* text, size_t capacity) { translateFormat(messageTable, text, text, capacity); }

void dialogScale(const MessageTable& table, const char* dialogName, int* horizontal, int* vertical) {
    char entry[MESSAGE_TEXT_MAX + 1];
    // The scale is looked up as the empty text with the dialog's name as context.
    translate(table, "", entry, sizeof entry, dialogName, TextKind::DIALOG);
    // Without "*" both stay 100 even when digits are present; "120*110" gives 120 and 110, "*130"
    // gives 0 and 130.
    const char* star = std::strchr(entry, '*');
    *horizontal = star ? scaleNumber(entry) : 100;
    *vertical = star ? scaleNumber(star + 1) : 100;
}

}  // namespace zel
