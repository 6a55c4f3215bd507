// Serialisation of block headers: the writer's half of the block format.
// Every function returns the complete header with its header CRC filled in.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive_format.h"

namespace zel {

// The raw fields of a file or service block. The encoder sets
// ENTRY_SIZES_64 by itself when a size needs it, ENTRY_SALTED when
// hasSalt, ENTRY_EXTENDED_TIMES when extTimes is not empty.
struct EntryBlock {
    uint8_t blockType = BLOCK_FILE;
    uint16_t flags = 0;
    uint64_t packSize = 0;
    uint64_t unpackSize = 0;
    uint8_t hostOs = 0;
    uint32_t dataCrc = 0;
    uint32_t dosTime = 0;
    uint8_t unpackVersion = 29;
    uint8_t method = '0';
    uint32_t attributes = 0;
    std::vector<uint8_t> nameField;  // the name field as stored
    std::vector<uint8_t> extraData;  // service blocks only
    bool hasSalt = false;
    uint8_t salt[SALT_SIZE] = {};
    std::vector<uint8_t> extTimes;  // an encoded extended times field
};

// Empty result when the header would not fit its 16-bit size.
std::vector<uint8_t> encodeEntryHeader(const EntryBlock& b);

// 13 bytes, or 14 with ARCHIVE_CRYPT_VERSION.
std::vector<uint8_t> encodeArchiveHeader(uint16_t flags, uint8_t cryptVersion = 0);

// 7 bytes plus the optional dataCrc and volumeNumber fields.
std::vector<uint8_t> encodeEndHeader(uint16_t flags, uint32_t dataCrc = 0, uint16_t volumeNumber = 0);

// Any other block: the common header, then payload (after offset 7), and with
// BLOCK_WITH_DATA a 32-bit data size placed first in the payload.
std::vector<uint8_t> encodeOtherHeader(uint8_t blockType, uint16_t flags,
                                       const std::vector<uint8_t>& payload);

// Puts headerSize and the header CRC into a header built by hand.
void sealHeader(std::vector<uint8_t>* header);

// Extended times: the modification time goes into dosTime (returned through
// *dosTime) and its odd second and 100-ns remainder into the field; the
// other three are stored when their year is not 0.
std::vector<uint8_t> encodeExtendedTimes(const LocalDateTime& modified, const LocalDateTime& created,
                                         const LocalDateTime& accessed, const LocalDateTime& archived,
                                         uint32_t* dosTime);

// The packed wide form of wide (length units) against the 8-bit name
// name[0 .. nameSize): the bytes that follow the 8-bit name and its zero.
std::vector<uint8_t> encodePackedUnicodeName(const uint8_t* name, size_t nameSize, const char16_t* wide,
                                             size_t length);

// The name field for a stored path (UTF-16, '\' as separator): plain ASCII
// names are stored as they are; other names as the OEM form followed by the
// packed wide form, or as UTF-8 when utf8 is set. *unicode tells whether
// ENTRY_UNICODE_NAME must be set.
std::vector<uint8_t> encodeEntryName(const std::u16string& name, bool utf8, bool* unicode);

// UTF-16 -> UTF-8 (pairs joined, lone surrogates as their 3-byte forms).
std::string wideToUtf8(const std::u16string& text);

}  // namespace zel
