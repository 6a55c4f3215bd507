// Canonical Huffman decoding tables for code lengths of 1 to 15 bits.
//
// Codes are canonical: shorter codes are numerically smaller, codes of one
// length go to the symbols in increasing order, and codes are read most
// significant bit first. limit[L] is the left-aligned 16-bit value below
// which every code of length L or less falls (capped at 0xFFFF, so a table
// that over-fills the code space still decodes); start[L] is the index in
// symbols of the first symbol of length L.
//
// decodeSymbol first looks the top HUFFMAN_QUICK_BITS bits up in a table
// made from the limits; the entries that the limits alone cannot decide in
// those bits take the search over the limits. Both give the same symbol and
// length on every input, including damaged tables.
#pragma once
#include <cstdint>

#include "unpack/bit_reader.h"

namespace zel {

constexpr int HUFFMAN_MAX_SYMBOLS = 299;
constexpr int HUFFMAN_QUICK_BITS = 10;

class HuffmanTable {
public:
    // lengths: count bytes of 0..15 (0: the symbol does not occur);
    // count is at most HUFFMAN_MAX_SYMBOLS.
    void buildTable(const uint8_t* lengths, uint32_t count);

    uint32_t decodeSymbol(BitReader& in) const {
        uint32_t length;
        uint32_t symbol = lookup(in.peek16(), &length);
        in.skipBits(int(length));
        return symbol;
    }

    // The symbol whose code starts the 16 bits v (first bit in bit 15), and
    // the code's length.
    uint32_t lookup(uint32_t v, uint32_t* length) const {
        v &= 0xFFFE;  // a code has at most 15 bits
        uint16_t e = quick[v >> (16 - HUFFMAN_QUICK_BITS)];
        if (e != 0) {
            *length = e >> 12;
            return e & 0x0FFF;
        }
        return lookupSlow(v, length);
    }

    uint32_t symbolCount = 0;
    uint32_t limit[16] = {};
    uint32_t start[16] = {};
    uint32_t symbols[HUFFMAN_MAX_SYMBOLS] = {};

private:
    uint32_t symbolAt(uint32_t v, uint32_t length) const;
    uint32_t lookupSlow(uint32_t v, uint32_t* length) const;

    // Code length (top 4 bits) and symbol (low 12 bits) by leading bits;
    // 0 where the leading bits do not decide.
    uint16_t quick[1 << HUFFMAN_QUICK_BITS] = {};
};

}  // namespace zel
