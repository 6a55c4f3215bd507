// Canonical Huffman decoding tables for code lengths of 1 to 15 bits.
//
// Codes are canonical: shorter codes are numerically smaller, codes of one
// length go to the symbols in increasing order, and codes are read most
// significant bit first. limit[L] is the left-aligned 16-bit value below
// which every code of length L or less falls (capped at 0xFFFF, so a table
// that over-fills the code space still decodes); start[L] is the index in
// symbols of the first symbol of length L.
//
// Every symbol has an entry: its value, the number of extra bits that
// follow its code in the stream, and the code length plus those extra bits
// (symbolEntry plus the code length). A table built with a list of entries
// gives those (the LZ decoder's tables: a match symbol's entry holds its
// base length and extra bits, so that one lookup and one shift take both);
// without one, the value is the symbol and there are no extra bits.
//
// entryFor first looks the top HUFFMAN_QUICK_BITS bits up in a table made
// from the limits; the entries that the limits alone cannot decide in
// those bits take the search over the limits. Both give the same symbol and
// length on every input, including damaged tables.
#pragma once
#include <cstdint>

#include "unpack/bit_reader.h"

namespace zel {

constexpr int HUFFMAN_MAX_SYMBOLS = 299;
constexpr int HUFFMAN_QUICK_BITS = 10;

// An entry: value << ENTRY_VALUE_SHIFT | extra bits << 5 | bits taken.
constexpr int ENTRY_VALUE_SHIFT = 10;
constexpr uint32_t ENTRY_TAKEN_MASK = 31;
constexpr uint32_t symbolEntry(uint32_t value, uint32_t extraBits) {
    return value << ENTRY_VALUE_SHIFT | extraBits << 5 | extraBits;
}

class HuffmanTable {
public:
    // lengths: count bytes of 0..15 (0: the symbol does not occur);
    // count is at most HUFFMAN_MAX_SYMBOLS. entries: symbolEntry of each
    // symbol, or null; it must outlive the table's use.
    void buildTable(const uint8_t* lengths, uint32_t count, const uint32_t* entries = nullptr);

    // For a table without entries.
    uint32_t decodeSymbol(BitReader& in) const {
        uint32_t e = entryFor(in.peek16());
        in.skipBits(int(e & ENTRY_TAKEN_MASK));
        return e >> ENTRY_VALUE_SHIFT;
    }

    // The entry of the symbol whose code starts the 16 bits v (first bit in
    // bit 15), with the code's length added.
    uint32_t entryFor(uint32_t v) const {
        uint32_t e = quickEntry(v >> (16 - HUFFMAN_QUICK_BITS));
        if (e != 0) return e;
        return slowEntry(v);
    }

    // The two steps of entryFor, for a caller that has the leading bits
    // before the rest: the quick entry of the first HUFFMAN_QUICK_BITS bits
    // (0: those bits do not decide), and the search over all 16.
    uint32_t quickEntry(uint32_t prefix) const { return quick[prefix]; }
    uint32_t slowEntry(uint32_t v) const;

    uint32_t symbolCount = 0;
    uint32_t limit[16] = {};
    uint32_t start[16] = {};
    uint32_t symbols[HUFFMAN_MAX_SYMBOLS] = {};

private:
    uint32_t symbolAt(uint32_t v, uint32_t length) const;
    uint32_t entryOf(uint32_t symbol) const {
        return entries_ != nullptr ? entries_[symbol] : symbolEntry(symbol, 0);
    }

    const uint32_t* entries_ = nullptr;
    // Entries (code length included) by leading bits; 0 where the leading
    // bits do not decide.
    uint32_t quick[1 << HUFFMAN_QUICK_BITS] = {};
};

}  // namespace zel
