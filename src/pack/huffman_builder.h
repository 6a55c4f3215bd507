// Length-limited canonical Huffman codes for the encoder.
#pragma once
#include <cstdint>

namespace zel {

// Code lengths (0 for absent symbols, else 1..maxLength) for count symbols
// with the given frequencies. One used symbol gets length 1. The result
// never over-fills the code space.
void buildCodeLengths(const uint32_t* freq, int count, int maxLength, uint8_t* lengths);

// Canonical codes for the lengths, in the order the decoder assigns them:
// shorter codes first, within one length by increasing symbol.
void buildCanonicalCodes(const uint8_t* lengths, int count, uint16_t* codes);

}  // namespace zel
