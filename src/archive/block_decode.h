// Decoding of block headers from bytes in memory. Nothing here touches a
// file: the reader hands over the header bytes it read, and every field is
// taken only from inside them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "archive/archive_format.h"

namespace zel {

// Low 16 bits of the CRC-32 of header[2 .. size) (blockType to the end).
uint16_t headerCrc16(const uint8_t* header, size_t size);

// The 7 bytes of the common header.
void decodeBlockHeader(const uint8_t* header, BlockHeader* out);

// Each decoder takes the header bytes h[0 .. size) (the common header
// included) and returns false when a field it needs lies beyond them; the
// record is then not to be used.
bool decodeArchiveHeader(const uint8_t* h, size_t size, ArchiveHeader* out);
bool decodeEndHeader(const uint8_t* h, size_t size, EndHeader* out);

// File blocks (BLOCK_FILE) get the name, directory and attribute rules;
// service blocks keep their name as stored and get extraData. *fieldsEnd
// receives the offset just after the last field read (the end of the part
// an ENTRY_INLINE_COMMENT header CRC covers). out->extraData is reused and
// grown as needed, so pass a record whose buffer fields are valid (zero on
// first use).
bool decodeEntryHeader(const uint8_t* h, size_t size, EntryHeader* out, size_t* fieldsEnd);

// Clears an entry record but keeps its extraData buffer for reuse.
void resetEntryHeader(EntryHeader* e);
// Releases the extraData buffer.
void releaseEntryHeader(EntryHeader* e);

// The packed wide form of a name: enc[0 .. encSize) decoded against the
// 8-bit name name[0 .. nameSize) (bytes beyond it count as 0) into at most
// maxUnits units, terminated. Stops where the encoded bytes run out, even in
// the middle of an operation. Returns the number of units written before the
// terminator.
size_t decodePackedUnicodeName(const uint8_t* name, size_t nameSize, const uint8_t* enc,
                               size_t encSize, char16_t* out, size_t maxUnits);

// The extended times field at p[0 .. avail); fills the four times of e (the
// modification time must already hold dosTime). Returns the bytes used, or 0
// when the field runs beyond avail.
size_t decodeExtendedTimes(const uint8_t* p, size_t avail, EntryHeader* e);

}  // namespace zel
