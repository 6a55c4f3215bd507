// The names of a file block: the 8-bit (OEM) name, the wide name in UTF-8
// or in the packed form, and the path separators.
#pragma once
#include <cstddef>
#include <cstdint>

#include "archive/archive_format.h"

namespace zel {

// Fills e->name and e->wideName from the name field field[0 .. size) (size is
// at most 4095, the bytes read) under e->flags, clearing ENTRY_UNICODE_NAME
// when no wide name results. e->nameSize is the stored field length.
void decodeEntryNames(const uint8_t* field, size_t size, EntryHeader* e);

}  // namespace zel
