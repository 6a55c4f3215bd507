// The archive's on-disk block format: the marker, the block types, the flag
// bits, and the records that hold a decoded block.
//
// Every integer is little-endian. An archive is the marker, one archive
// block, then service and file blocks (each followed by its packed data) and
// normally an end block.
#pragma once
#include <cstddef>
#include <cstdint>

#include "crypt/key_derivation.h"
#include "sys/byte_order.h"
#include "sys/file_time.h"

namespace zel {

// The 7 marker bytes "Tav!" 1A 07 00. They are put together when the
// program starts and never stored as one constant: the module carries this
// code in front of its archive, and a scan of an installer must find the
// archive, not the reader's own copy of the marker.
extern const uint8_t* const MARKER;
constexpr size_t MARKER_SIZE = 7;

// Fuzzing builds (FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION, which every
// libFuzzer build defines) report a header or data CRC that does not match
// but go on as if it did, so that mutated inputs reach the code behind the
// checks. Never so in a normal build.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
constexpr bool CRC_MISMATCH_STOPS = false;
#else
constexpr bool CRC_MISMATCH_STOPS = true;
#endif

// Block types.
constexpr uint8_t BLOCK_ARCHIVE = 0x73;
constexpr uint8_t BLOCK_FILE = 0x74;
constexpr uint8_t BLOCK_OLD_COMMENT = 0x75;
constexpr uint8_t BLOCK_OLD_AUTH = 0x76;
constexpr uint8_t BLOCK_OLD_SIGN = 0x79;
constexpr uint8_t BLOCK_SERVICE = 0x7A;
constexpr uint8_t BLOCK_END = 0x7B;

// Common flag of every block type that is not decoded field by field.
constexpr uint16_t BLOCK_WITH_DATA = 0x8000;

// Archive block flags.
constexpr uint16_t ARCHIVE_VOLUME = 0x0001;
constexpr uint16_t ARCHIVE_EMBEDDED_COMMENT = 0x0002;
constexpr uint16_t ARCHIVE_LOCKED = 0x0004;
constexpr uint16_t ARCHIVE_SOLID = 0x0008;
constexpr uint16_t ARCHIVE_NUMBERED_VOLUMES = 0x0010;
constexpr uint16_t ARCHIVE_RECOVERY_RECORD = 0x0040;
constexpr uint16_t ARCHIVE_ENCRYPTED_HEADERS = 0x0080;
constexpr uint16_t ARCHIVE_FIRST_VOLUME = 0x0100;
constexpr uint16_t ARCHIVE_CRYPT_VERSION = 0x0200;

// File and service block flags.
constexpr uint16_t ENTRY_FROM_PREVIOUS_VOLUME = 0x0001;
constexpr uint16_t ENTRY_INTO_NEXT_VOLUME = 0x0002;
constexpr uint16_t ENTRY_ENCRYPTED = 0x0004;
constexpr uint16_t ENTRY_INLINE_COMMENT = 0x0008;
constexpr uint16_t ENTRY_SOLID = 0x0010;
constexpr uint16_t ENTRY_DICT_BITS = 0x00E0;  // all three set: a directory
constexpr uint16_t ENTRY_SIZES_64 = 0x0100;
constexpr uint16_t ENTRY_UNICODE_NAME = 0x0200;
constexpr uint16_t ENTRY_SALTED = 0x0400;
constexpr uint16_t ENTRY_VERSIONED = 0x0800;
constexpr uint16_t ENTRY_EXTENDED_TIMES = 0x1000;

// Sub-flag of a "CMT" service block (its attributes field).
constexpr uint32_t COMMENT_UTF16 = 0x0001;

// End block flags.
constexpr uint16_t END_MORE_VOLUMES = 0x0001;
constexpr uint16_t END_DATA_CRC = 0x0002;
constexpr uint16_t END_ZERO_TAIL = 0x0004;
constexpr uint16_t END_VOLUME_NUMBER = 0x0008;

// Host systems of an entry: up to HOST_WINDOWS the attribute word is used
// as it stands; HOST_UNIX and up carry the system's own mode.
constexpr uint8_t HOST_MSDOS = 0;
constexpr uint8_t HOST_OS2 = 1;
constexpr uint8_t HOST_WINDOWS = 2;
constexpr uint8_t HOST_UNIX = 3;

// Sizes of the fixed parts.
constexpr size_t BLOCK_HEADER_SIZE = 7;
constexpr size_t ARCHIVE_HEADER_SIZE = 13;
constexpr size_t ENTRY_FIXED_SIZE = 32;
constexpr size_t ENTRY_NAME_READ_LIMIT = 4095;  // bytes of a name field that are read
constexpr size_t NAME_CAPACITY = 1024;          // 8-bit and wide names, terminator included
constexpr size_t PACKED_NAME_UNITS = 1024;
// SALT_SIZE (8 bytes) comes from the key derivation, which consumes the salt.
constexpr size_t MAX_HEADER_SIZE = 0xFFFF;

struct BlockHeader {
    uint16_t headerCrc;
    uint8_t blockType;
    uint16_t flags;
    uint16_t headerSize;
};

struct ArchiveHeader {
    uint16_t headerCrc;
    uint8_t blockType;
    uint16_t flags;
    uint16_t headerSize;
    uint16_t reserved1;
    uint32_t authPosition;
    uint8_t cryptVersion;
};

// A file block or a service block. extraData is owned by whoever owns the
// record (the reader releases it): copying the record shares the buffer.
struct EntryHeader {
    uint16_t headerCrc;
    uint8_t blockType;
    uint16_t flags;
    uint16_t headerSize;
    uint32_t packSize;
    uint32_t unpackSize;
    uint8_t hostOs;
    uint32_t dataCrc;
    uint32_t dosTime;
    uint8_t unpackVersion;
    uint8_t method;
    uint16_t nameSize;
    uint32_t attributes;
    uint32_t packSizeHigh;
    uint32_t unpackSizeHigh;

    uint64_t packSize64;
    uint64_t unpackSize64;
    char name[NAME_CAPACITY];
    char16_t wideName[NAME_CAPACITY];
    LocalDateTime modified;
    LocalDateTime created;
    LocalDateTime accessed;
    LocalDateTime archived;
    uint8_t* extraData;
    uint32_t extraSize;
    uint32_t extraCapacity;
    uint8_t salt[SALT_SIZE];
};

struct EndHeader {
    uint16_t headerCrc;
    uint8_t blockType;
    uint16_t flags;
    uint16_t headerSize;
    uint32_t dataCrc;
    uint16_t volumeNumber;
};

inline bool isDirectoryEntry(const EntryHeader& e) {
    return (e.flags & ENTRY_DICT_BITS) == ENTRY_DICT_BITS;
}

}  // namespace zel
