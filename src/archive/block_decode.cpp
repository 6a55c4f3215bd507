// Block header decoding: every field comes from inside the header bytes.
#include "archive/block_decode.h"

#include <cstdlib>
#include <cstring>

#include "archive/entry_names.h"
#include "sys/error_state.h"
#include "unpack/crc32.h"

namespace zel {

uint16_t headerCrc16(const uint8_t* header, size_t size) {
    if (size <= 2) return static_cast<uint16_t>(~crc32Update(0xFFFFFFFFu, header, 0));
    return static_cast<uint16_t>(~crc32Update(0xFFFFFFFFu, header + 2, size - 2));
}

void decodeBlockHeader(const uint8_t* h, BlockHeader* out) {
    out->headerCrc = get16(h);
    out->blockType = h[2];
    out->flags = get16(h + 3);
    out->headerSize = get16(h + 5);
}

bool decodeArchiveHeader(const uint8_t* h, size_t size, ArchiveHeader* out) {
    if (size < ARCHIVE_HEADER_SIZE) return false;
    out->headerCrc = get16(h);
    out->blockType = h[2];
    out->flags = get16(h + 3);
    out->headerSize = get16(h + 5);
    out->reserved1 = get16(h + 7);
    out->authPosition = get32(h + 9);
    out->cryptVersion = 0;
    // With an embedded comment only offsets 7 to 12 belong to the archive
    // block; offset 13 is the comment block's first byte.
    if ((out->flags & ARCHIVE_CRYPT_VERSION) && !(out->flags & ARCHIVE_EMBEDDED_COMMENT)) {
        if (size < ARCHIVE_HEADER_SIZE + 1) return false;
        out->cryptVersion = h[13];
    }
    return true;
}

bool decodeEndHeader(const uint8_t* h, size_t size, EndHeader* out) {
    if (size < BLOCK_HEADER_SIZE) return false;
    out->headerCrc = get16(h);
    out->blockType = h[2];
    out->flags = get16(h + 3);
    out->headerSize = get16(h + 5);
    out->dataCrc = 0;
    out->volumeNumber = 0;
    size_t pos = BLOCK_HEADER_SIZE;
    if (out->flags & END_DATA_CRC) {
        if (pos + 4 > size) return false;
        out->dataCrc = get32(h + pos);
        pos += 4;
    }
    if (out->flags & END_VOLUME_NUMBER) {
        if (pos + 2 > size) return false;
        out->volumeNumber = get16(h + pos);
    }
    return true;
}

void resetEntryHeader(EntryHeader* e) {
    uint8_t* extra = e->extraData;
    uint32_t capacity = e->extraCapacity;
    std::memset(e, 0, sizeof *e);
    e->extraData = extra;
    e->extraCapacity = capacity;
}

void releaseEntryHeader(EntryHeader* e) {
    std::free(e->extraData);
    e->extraData = nullptr;
    e->extraSize = 0;
    e->extraCapacity = 0;
}

static void setExtraData(EntryHeader* e, const uint8_t* data, uint32_t size) {
    if (size > e->extraCapacity) {
        // Grown the system's way: old + old / 4 + 32, or what is needed.
        uint32_t grown = e->extraCapacity + e->extraCapacity / 4 + 32;
        uint32_t capacity = grown > size ? grown : size;
        uint8_t* buffer = static_cast<uint8_t*>(checkedAlloc(capacity));
        std::free(e->extraData);
        e->extraData = buffer;
        e->extraCapacity = capacity;
    }
    if (size) std::memcpy(e->extraData, data, size);
    e->extraSize = size;
}

size_t decodePackedUnicodeName(const uint8_t* name, size_t nameSize, const uint8_t* enc,
                               size_t encSize, char16_t* out, size_t maxUnits) {
    if (maxUnits == 0) return 0;
    const unsigned highByte = encSize > 0 ? enc[0] : 0;
    size_t r = 1, w = 0;
    unsigned flagByte = 0, flagBits = 0;
    auto nameByte = [&](size_t i) -> unsigned { return i < nameSize ? name[i] : 0; };
    while (r < encSize && w < maxUnits) {
        if (flagBits == 0) {
            flagByte = enc[r++];
            flagBits = 8;
            if (r >= encSize) break;  // a flag byte with nothing behind it
        }
        switch (flagByte >> 6) {
        case 0:
            out[w++] = static_cast<char16_t>(enc[r++]);
            break;
        case 1:
            out[w++] = static_cast<char16_t>(enc[r++] + highByte * 256);
            break;
        case 2:
            if (r + 1 >= encSize) {  // the high byte is missing
                r = encSize;
                break;
            }
            out[w++] = static_cast<char16_t>(enc[r] + enc[r + 1] * 256);
            r += 2;
            break;
        default: {
            unsigned c = enc[r++];
            if (c & 0x80) {
                if (r >= encSize) break;  // the correction is missing
                unsigned correction = enc[r++];
                for (unsigned n = (c & 0x7F) + 2; n > 0 && w < maxUnits; n--, w++)
                    out[w] = static_cast<char16_t>(((nameByte(w) + correction) & 0xFF) + highByte * 256);
            } else {
                for (unsigned n = c + 2; n > 0 && w < maxUnits; n--, w++)
                    out[w] = static_cast<char16_t>(nameByte(w));
            }
            break;
        }
        }
        flagByte = (flagByte << 2) & 0xFF;
        flagBits -= 2;
    }
    if (w < maxUnits) {
        out[w] = 0;
        return w;
    }
    out[maxUnits - 1] = 0;
    return maxUnits - 1;
}

size_t decodeExtendedTimes(const uint8_t* p, size_t avail, EntryHeader* e) {
    if (avail < 2) return 0;
    const unsigned extFlags = get16(p);
    size_t pos = 2;
    LocalDateTime* times[4] = {&e->modified, &e->created, &e->accessed, &e->archived};
    for (int i = 0; i < 4; i++) {
        const unsigned n = (extFlags >> ((3 - i) * 4)) & 0xF;
        if (!(n & 8)) continue;
        LocalDateTime t = *times[i];
        if (i != 0) {
            if (pos + 4 > avail) return 0;
            t = fromDosTime(get32(p + pos));
            pos += 4;
        }
        if (n & 4) t.second += 1;
        const unsigned count = n & 3;
        if (pos + count > avail) return 0;
        uint32_t remainder = 0;
        for (unsigned j = 0; j < count; j++)
            remainder |= static_cast<uint32_t>(p[pos + j]) << (8 * (3 - count + j));
        pos += count;
        t.remainder = static_cast<int32_t>(remainder);
        *times[i] = t;
    }
    return pos;
}

bool decodeEntryHeader(const uint8_t* h, size_t size, EntryHeader* e, size_t* fieldsEnd) {
    resetEntryHeader(e);
    // Nothing is read before the fixed part is known to be there.
    size_t pos = ENTRY_FIXED_SIZE;
    if (pos > size) return false;
    e->headerCrc = get16(h);
    e->blockType = h[2];
    e->flags = get16(h + 3);
    e->headerSize = get16(h + 5);
    e->packSize = get32(h + 7);
    e->unpackSize = get32(h + 11);
    e->hostOs = h[15];
    e->dataCrc = get32(h + 16);
    e->dosTime = get32(h + 20);
    e->unpackVersion = h[24];
    e->method = h[25];
    e->nameSize = get16(h + 26);
    e->attributes = get32(h + 28);
    if (e->flags & ENTRY_SIZES_64) {
        if (pos + 8 > size) return false;
        e->packSizeHigh = get32(h + 32);
        e->unpackSizeHigh = get32(h + 36);
        pos += 8;
    } else if (e->unpackSize == 0xFFFFFFFFu) {
        // Unknown size: larger than any real one.
        e->unpackSize = 0;
        e->unpackSizeHigh = 0x7FFFFFFF;
    }
    e->packSize64 = static_cast<uint64_t>(e->packSizeHigh) << 32 | e->packSize;
    e->unpackSize64 = static_cast<uint64_t>(e->unpackSizeHigh) << 32 | e->unpackSize;
    e->modified = fromDosTime(e->dosTime);
    clearTime(e->created);
    clearTime(e->accessed);
    clearTime(e->archived);

    // The name field; a longer one is cut and what follows is read right
    // after the bytes kept.
    const size_t nameRead = e->nameSize < ENTRY_NAME_READ_LIMIT ? e->nameSize : ENTRY_NAME_READ_LIMIT;
    if (pos + nameRead > size) return false;
    const uint8_t* nameField = h + pos;
    pos += nameRead;

    const bool isService = e->blockType == BLOCK_SERVICE;
    if (isService) {
        size_t kept = nameRead < NAME_CAPACITY - 1 ? nameRead : NAME_CAPACITY - 1;
        std::memcpy(e->name, nameField, kept);
        e->name[kept] = 0;
        // extraData: headerSize - nameSize - 32 (- 8 with a salt). The count
        // does not know about 64-bit sizes or extended times, so it may reach
        // past the header: only the bytes inside the header are kept, and the
        // fields behind it that fall outside the header count as absent.
        long count = static_cast<long>(e->headerSize) - static_cast<long>(e->nameSize) - 32;
        if (e->flags & ENTRY_SALTED) count -= 8;
        if (count > 0) {
            size_t inside = size - pos < static_cast<size_t>(count) ? size - pos : static_cast<size_t>(count);
            setExtraData(e, h + pos, static_cast<uint32_t>(inside));
            pos += static_cast<size_t>(count);
        }
    } else {
        decodeEntryNames(nameField, nameRead, e);
    }

    if (e->flags & ENTRY_SALTED) {
        if (pos + SALT_SIZE <= size) {
            std::memcpy(e->salt, h + pos, SALT_SIZE);
            pos += SALT_SIZE;
        } else if (!isService) {
            return false;
        }
    }
    if (e->flags & ENTRY_EXTENDED_TIMES) {
        size_t used = pos < size ? decodeExtendedTimes(h + pos, size - pos, e) : 0;
        if (used == 0 && !isService) return false;
        pos += used;
    }
    *fieldsEnd = pos < size ? pos : size;

    if (!isService) {
        // Old versions mark directories by the attribute alone.
        if (e->unpackVersion < 20 && (e->attributes & 0x10)) e->flags |= ENTRY_DICT_BITS;
        // Hosts 6 and up: the attribute word means nothing here. (Hosts 3 to 5
        // are mapped by the extraction, which may use their mode.)
        if (e->hostOs >= 6) e->attributes = isDirectoryEntry(*e) ? 0x10 : 0x20;
    }
    return true;
}

}  // namespace zel
