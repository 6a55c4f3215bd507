#include "unpack/huffman.h"

namespace zel {

[[gnu::cold]] void HuffmanTable::buildTable(const uint8_t* lengths, uint32_t count, const uint32_t* entries) {
    entries_ = entries;
    if (count > HUFFMAN_MAX_SYMBOLS) count = HUFFMAN_MAX_SYMBOLS;

    uint32_t lenCount[16] = {};
    for (uint32_t i = 0; i < count; i++) lenCount[lengths[i] & 15]++;
    lenCount[0] = 0;
    for (uint32_t i = 0; i < count; i++) symbols[i] = 0;

    limit[0] = 0;
    start[0] = 0;
    uint32_t acc = 0;
    for (int len = 1; len < 16; len++) {
        acc = 2 * (acc + lenCount[len]);
        uint32_t lim = acc << (15 - len);
        limit[len] = lim > 0xFFFF ? 0xFFFF : lim;
        start[len] = start[len - 1] + lenCount[len - 1];
    }

    uint32_t next[16];
    for (int len = 0; len < 16; len++) next[len] = start[len];
    for (uint32_t s = 0; s < count; s++) {
        uint32_t len = lengths[s] & 15;
        if (len != 0) symbols[next[len]++] = s;
    }
    symbolCount = count;

    // Quick table: a prefix decides when every value it covers (bit 0
    // aside, which no code uses) falls under one length L that fits in the
    // prefix: limit[L-1] <= the prefix's lowest value and its highest even
    // value < limit[L]. Limits only grow with L, so the prefixes of each
    // length follow one another; the ones between decide nothing. A limit
    // below the cap is a multiple of 2^(16-L), so each prefix of length L
    // holds the whole code of one symbol.
    constexpr int SHIFT = 16 - HUFFMAN_QUICK_BITS;
    uint32_t p = 0;
    for (uint32_t len = 1; len <= uint32_t(HUFFMAN_QUICK_BITS); len++) {
        uint32_t first = (limit[len - 1] + (1u << SHIFT) - 1) >> SHIFT;
        uint32_t end = (limit[len] + 1) >> SHIFT;  // prefixes whose values all lie below limit[len]
        for (; p < first; p++) quick[p] = 0;
        for (; p < end; p++) quick[p] = entryOf(symbolAt(p << SHIFT, len)) + len;
    }
    for (; p < (1u << HUFFMAN_QUICK_BITS); p++) quick[p] = 0;
}

uint32_t HuffmanTable::symbolAt(uint32_t v, uint32_t length) const {
    uint32_t i = start[length] + ((v - limit[length - 1]) >> (16 - length));
    if (i >= symbolCount) i = 0;
    return symbols[i];
}

[[gnu::cold]] uint32_t HuffmanTable::slowEntry(uint32_t v) const {
    v &= 0xFFFE;  // a code has at most 15 bits
    uint32_t len;
    if (v < limit[8]) {
        if (v < limit[4])
            len = v < limit[2] ? (v < limit[1] ? 1 : 2) : (v < limit[3] ? 3 : 4);
        else
            len = v < limit[6] ? (v < limit[5] ? 5 : 6) : (v < limit[7] ? 7 : 8);
    } else {
        if (v < limit[12])
            len = v < limit[10] ? (v < limit[9] ? 9 : 10) : (v < limit[11] ? 11 : 12);
        else
            len = v < limit[14] ? (v < limit[13] ? 13 : 14) : 15;
    }
    return entryOf(symbolAt(v, len)) + len;
}

}  // namespace zel
