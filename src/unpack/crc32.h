// CRC-32 of ISO-HDLC (zip, PNG): reflected polynomial 0xEDB88320.
//
// The register is neither complemented on entry nor on exit: callers start
// with 0xFFFFFFFF and store or compare the complement of the result.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zel {

// The byte-wise table: entry i is i run through eight reflected shift steps.
// Counts as not built while entry 1 is zero.
extern uint32_t crcTable[256];

// Builds the tables (also done by the first crc32Update).
void buildCrcTable();

// Returns the register after feeding length bytes to it.
uint32_t crc32Update(uint32_t crc, const void* data, size_t length);

}  // namespace zel
