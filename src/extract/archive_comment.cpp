#include "extract/archive_comment.h"

#include <cstring>

#include "archive/archive_reader.h"
#include "sys/charset.h"
#include "sys/disk_file.h"

namespace zel {

namespace {

// An embedded comment block starts at offset 13 of the archive block.
constexpr int64_t EMBEDDED_COMMENT_OFFSET = MARKER_SIZE + 13;

// The decoded "CMT" data as UTF-16 little-endian text: converted to ANSI in
// text, kept in wideText when wanted.
void takeUtf16(ByteBuffer* text, WideBuffer* wideText) {
    const size_t count = text->length / 2;
    WideBuffer local;
    WideBuffer* wide = wideText ? wideText : &local;
    wide->resize(count + 1);
    size_t n = 0;
    for (; n < count; n++) {
        const char16_t unit = static_cast<char16_t>(text->data[2 * n] | text->data[2 * n + 1] << 8);
        wide->data[n] = unit;
        if (unit == 0) break;
    }
    wide->data[n] = 0;
    wide->length = n;

    text->resize(4 * count + 1);
    if (!wideToAnsi(wide->data, reinterpret_cast<char*>(text->data), static_cast<int>(4 * count + 1)))
        text->data[0] = 0;
    text->data[4 * count] = 0;
    text->length = std::strlen(reinterpret_cast<const char*>(text->data));
}

void makeWide(const ByteBuffer& text, WideBuffer* wideText) {
    // The comment may hold zero bytes; the conversion takes the text up to
    // the first one, as every later reader of the script does.
    ByteBuffer terminated;
    terminated.resize(text.length + 1);
    if (text.length) std::memcpy(terminated.data, text.data, text.length);
    wideText->resize(text.length + 1);
    if (!ansiToWide(reinterpret_cast<const char*>(terminated.data), wideText->data,
                    static_cast<int>(text.length + 1)))
        wideText->data[0] = 0;
    size_t n = 0;
    while (n < text.length && wideText->data[n]) n++;
    wideText->data[n] = 0;
    wideText->length = n;
}

}  // namespace

bool readComment(ArchiveReader& reader, ByteBuffer* text, WideBuffer* wideText) {
    if (!reader.hasComment) return false;
    SavedPosition keep(&reader);
    if (reader.archive.flags & ARCHIVE_EMBEDDED_COMMENT) {
        // The embedded comment block is read, but its text is not taken.
        reader.seek(static_cast<int64_t>(reader.sfxOffset) + EMBEDDED_COMMENT_OFFSET, SeekOrigin::START);
        reader.readBlock();
        return false;
    }
    reader.seek(static_cast<int64_t>(reader.sfxOffset) + MARKER_SIZE + reader.archive.headerSize,
                SeekOrigin::START);
    if (reader.findServiceBlock("CMT") == 0) return false;
    const bool utf16 = (reader.service.attributes & COMMENT_UTF16) != 0;
    if (!readServiceData(reader, text, nullptr)) return false;
    if (utf16)
        takeUtf16(text, wideText);
    else if (wideText)
        makeWide(*text, wideText);
    return text->length > 0;
}

}  // namespace zel
