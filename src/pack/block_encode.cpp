// Block headers as the reader expects them.
#include "pack/block_encode.h"

#include "archive/block_decode.h"
#include "sys/charset.h"

namespace zel {

// Little-endian, low byte first, like every multi-byte header field built here.
static void append16(std::vector<uint8_t>* v, uint16_t x) {
    v->push_back(static_cast<uint8_t>(x));
    v->push_back(static_cast<uint8_t>(x >> 8));
}
static void append32(std::vector<uint8_t>* v, uint32_t x) {
    for (int i = 0; i < 4; i++) v->push_back(static_cast<uint8_t>(x >> (8 * i)));
}
// The 7-byte common header: CRC at offset 0, type at 2, flags at 3 and header size at 5. CRC and
// size start as 0 and sealHeader fills them in once the header is complete.
static std::vector<uint8_t> commonHeader(uint8_t type, uint16_t flags) {
    std::vector<uint8_t> h;
    append16(&h, 0);
    h.push_back(type);
    append16(&h, flags);
    append16(&h, 0);
    return h;
}

// Needs at least 7 bytes. The size is written before the CRC so that the CRC is computed over the
// final size field.
void sealHeader(std::vector<uint8_t>* h) {
    put16(h->data() + 5, static_cast<uint16_t>(h->size()));
    put16(h->data(), headerCrc16(h->data(), h->size()));
}

std::vector<uint8_t> encodeEntryHeader(const EntryBlock& b) {
    uint16_t flags = b.flags;
    // An unpackSize of FFFFFFFF without high parts would read as "unknown".
    const bool sizes64 = (b.packSize >> 32) != 0 || b.unpackSize >= 0xFFFFFFFFull;
    if (sizes64) flags |= ENTRY_SIZES_64;
    if (b.hasSalt) flags |= ENTRY_SALTED;
    if (!b.extTimes.empty()) flags |= ENTRY_EXTENDED_TIMES;
    // The name length field is 16 bits, so a longer name gives the empty "does not fit" result.
    if (b.nameField.size() > 0xFFFF) return {};

    // The flags are complete at this point, so the common header carries the derived bits too.
    std::vector<uint8_t> h = commonHeader(b.blockType, flags);
    // Only the low 32 bits go here. The fixed fields after the common header total
    // 4+4+1+4+4+1+1+2+4 = 25 bytes, 32 in all.
    append32(&h, static_cast<uint32_t>(b.packSize));
    append32(&h, static_cast<uint32_t>(b.unpackSize));
    h.push_back(b.hostOs);
    append32(&h, b.dataCrc);
    append32(&h, b.dosTime);
    h.push_back(b.unpackVersion);
    h.push_back(b.method);
    append16(&h, static_cast<uint16_t>(b.nameField.size()));
    append32(&h, b.attributes);
    if (sizes64) {
        append32(&h, static_cast<uint32_t>(b.packSize >> 32));
        append32(&h, static_cast<uint32_t>(b.unpackSize >> 32));
    }
    // The variable parts in the order the reader expects: name, service extra data, salt, extended
    // times.
    h.insert(h.end(), b.nameField.begin(), b.nameField.end());
    if (b.blockType == BLOCK_SERVICE) h.insert(h.end(), b.extraData.begin(), b.extraData.end());
    if (b.hasSalt) h.insert(h.end(), b.salt, b.salt + SALT_SIZE);
    h.insert(h.end(), b.extTimes.begin(), b.extTimes.end());
    // Checked after everything is appended, since any variable part can push the total past
    // MAX_HEADER_SIZE.
    if (h.size() > MAX_HEADER_SIZE) return {};
    sealHeader(&h);
    return h;
}

// 7 common bytes, 2 reserved and 4 for authPosition make 13; the crypt version byte is added only
// with ARCHIVE_CRYPT_VERSION.
std::vector<uint8_t> encodeArchiveHeader(uint16_t flags, uint8_t cryptVersion) {
    std::vector<uint8_t> h = commonHeader(BLOCK_ARCHIVE, flags);
    append16(&h, 0);  // reserved1
    append32(&h, 0);  // authPosition
    if (flags & ARCHIVE_CRYPT_VERSION) h.push_back(cryptVersion);
    sealHeader(&h);
    return h;
}

// Optional fields appear only when their flag is set, the CRC before the volume number.
std::vector<uint8_t> encodeEndHeader(uint16_t flags, uint32_t dataCrc, uint16_t volumeNumber) {
    std::vector<uint8_t> h = commonHeader(BLOCK_END, flags);
    if (flags & END_DATA_CRC) append32(&h, dataCrc);
    if (flags & END_VOLUME_NUMBER) append16(&h, volumeNumber);
    sealHeader(&h);
    return h;
}

// The payload is copied as given, so callers put any data-size field first themselves.
std::vector<uint8_t> encodeOtherHeader(uint8_t blockType, uint16_t flags, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> h = commonHeader(blockType, flags);
    h.insert(h.end(), payload.begin(), payload.end());
    sealHeader(&h);
    return h;
}

// The nibble of one time: present, odd second, and the remainder's upper
// bytes (trailing zero bytes are left out).
static unsigned timeNibble(const LocalDateTime& t, std::vector<uint8_t>* bytes) {
    // Only the low 24 bits of the remainder are kept; count ends as the number of bytes left after
    // dropping zero low-order bytes.
    uint32_t remainder = static_cast<uint32_t>(t.remainder) & 0xFFFFFF;
    unsigned count = 3;
    while (count > 0 && ((remainder >> (8 * (3 - count))) & 0xFF) == 0) count--;
    // Example: remainder 0x123400 drops its zero low byte, giving count 2 and writing 0x34 then
    // 0x12. A remainder of 0 writes nothing and gives count 0.
    for (unsigned j = 0; j < count; j++) bytes->push_back(static_cast<uint8_t>(remainder >> (8 * (3 - count + j))));
    // Bit 3 marks the time as present, bit 2 an odd second, and bits 0-1 the byte count; an odd
    // second with count 2 gives 8|4|2 = 14.
    return 8 | ((t.second & 1) ? 4 : 0) | count;
}

std::vector<uint8_t> encodeExtendedTimes(const LocalDateTime& modified, const LocalDateTime& created,
                                         const LocalDateTime& accessed, const LocalDateTime& archived,
                                         uint32_t* dosTime) {
    const LocalDateTime* times[4] = {&modified, &created, &accessed, &archived};
    *dosTime = modified.year ? toDosTime(modified) : 0;
    unsigned extFlags = 0;
    std::vector<uint8_t> body;
    // The times go in the order modified, created, accessed, archived, each nibble four bits
    // lower, so modified takes the top nibble of extFlags.
    for (int i = 0; i < 4; i++) {
        const LocalDateTime& t = *times[i];
        if (t.year == 0) continue;
        if (i == 0 && t.remainder == 0 && !(t.second & 1)) continue;  // dosTime says it all
        std::vector<uint8_t> rest;
        unsigned n = timeNibble(t, &rest);
        // The other times need their own DOS time before their remainder bytes; the modified time
        // uses the header's dosTime.
        if (i != 0) append32(&body, toDosTime(t));
        body.insert(body.end(), rest.begin(), rest.end());
        // Example: created (i = 1) with nibble 8 sets 8 << 8 = 0x0800.
        extFlags |= n << ((3 - i) * 4);
    }
    // When no time needs the field, the result is empty, so encodeEntryHeader leaves
    // ENTRY_EXTENDED_TIMES clear.
    if (extFlags == 0) return {};
    std::vector<uint8_t> field;
    append16(&field, static_cast<uint16_t>(extFlags));
    field.insert(field.end(), body.begin(), body.end());
    return field;
}

// The packed form is one high byte, then groups of up to four 2-bit ops. A flag byte leads each
// group, and its first op sits in the top bits.
std::vector<uint8_t> encodePackedUnicodeName(const uint8_t* name, size_t nameSize, const char16_t* wide,
                                             size_t length) {
    // highByte is the upper byte of the first unit that has one. Units that share it cost one
    // byte, others cost two.
    unsigned highByte = 0;
    for (size_t i = 0; i < length; i++)
        if (wide[i] >> 8) {
            highByte = wide[i] >> 8;
            break;
        }
    std::vector<uint8_t> out;
    out.push_back(static_cast<uint8_t>(highByte));
    size_t flagPos = 0;
    // Starting at 4 forces a new flag byte for the first op.
    unsigned opsInGroup = 4;
    auto startOp = [&](unsigned op) {
        if (opsInGroup == 4) {
            flagPos = out.size();
            out.push_back(0);
            opsInGroup = 0;
        }
        // Op slot k of a group sits at bits 6-2k, so ops 3, 0, 1 in one group give 11 00 01 00 =
        // 0xC4.
        out[flagPos] = static_cast<uint8_t>(out[flagPos] | op << (6 - 2 * opsInGroup));
        opsInGroup++;
    };
    size_t w = 0;
    while (w < length) {
        // A run of units equal to the 8-bit name's bytes at the same place.
        size_t run = 0;
        // A run stops at the 8-bit name's end or its first zero byte, and is capped at 129 so the
        // stored run - 2 is at most 127.
        while (w + run < length && w + run < nameSize && run < 129 && name[w + run] != 0 &&
               wide[w + run] == name[w + run])
            run++;
        if (run >= 2) {
            startOp(3);
            // A run of 2 stores 0 and a run of 129 stores 127.
            out.push_back(static_cast<uint8_t>(run - 2));
            w += run;
            continue;
        }
        const unsigned u = wide[w++];
        if ((u >> 8) == 0) {
            startOp(0);
            out.push_back(static_cast<uint8_t>(u));
        } else if ((u >> 8) == highByte) {
            // The unit has the same high byte as highByte, so only its low byte is stored.
            startOp(1);
            out.push_back(static_cast<uint8_t>(u));
        } else {
            // Any other unit: low byte, then high byte.
            startOp(2);
            out.push_back(static_cast<uint8_t>(u));
            out.push_back(static_cast<uint8_t>(u >> 8));
        }
    }
    return out;
}

std::string wideToUtf8(const std::u16string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        uint32_t c = text[i];
        // A high surrogate followed by a low one is joined: D83D DE00 gives 0x1F600 and four UTF-8
        // bytes. Unpaired surrogates go to the 3-byte branch.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            i++;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::vector<uint8_t> encodeEntryName(const std::u16string& name, bool utf8, bool* unicode) {
    *unicode = !isPlainAsciiWide(name.c_str());
    // When isPlainAsciiWide accepts the name, each UTF-16 unit is narrowed to one byte and no
    // unicode flag is needed.
    if (!*unicode) return std::vector<uint8_t>(name.begin(), name.end());
    if (utf8) {
        std::string text = wideToUtf8(name);
        return std::vector<uint8_t>(text.begin(), text.end());
    }
    // The 8-bit name in the OEM code page, a zero, then the packed form.
    static char ansi[4 * NAME_CAPACITY];
    // These buffers are static, so every call shares them.
    static char oem[4 * NAME_CAPACITY];
    // A failed conversion empties the ANSI text before the OEM step.
    if (!wideToAnsi(name.c_str(), ansi, sizeof ansi)) ansi[0] = 0;
    ansiToOem(ansi, oem, sizeof oem);
    // The 8-bit part ends at the first zero in oem.
    std::vector<uint8_t> field(oem, oem + std::char_traits<char>::length(oem));
    // The packed form is built against the OEM bytes, so its runs reuse characters that the OEM
    // name already holds unchanged.
    std::vector<uint8_t> packed = encodePackedUnicodeName(field.data(), field.size(), name.c_str(), name.size());
    field.push_back(0);
    field.insert(field.end(), packed.begin(), packed.end());
    return field;
}

}  // namespace zel
