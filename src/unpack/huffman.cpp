#include "unpack/huffman.h"

namespace zel {

void HuffmanTable::buildTable(const uint8_t* lengths, uint32_t count) {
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

    // Quick table: a prefix decides when the smallest and the largest value
    // it covers fall under the same length, and that length fits in the
    // prefix (then the symbol index depends on the prefix bits only, since
    // limit[L-1] is a multiple of 2^(16-L) whenever length L is chosen).
    // Lengths never decrease as the value grows, so both searches move on
    // from where they stood.
    constexpr uint32_t SPAN = (1u << (16 - HUFFMAN_QUICK_BITS)) - 2;  // bit 0 is never used
    uint32_t lenLo = 1, lenHi = 1;
    for (uint32_t p = 0; p < (1u << HUFFMAN_QUICK_BITS); p++) {
        uint32_t lo = p << (16 - HUFFMAN_QUICK_BITS);
        while (lenLo < 15 && lo >= limit[lenLo]) lenLo++;
        while (lenHi < 15 && lo + SPAN >= limit[lenHi]) lenHi++;
        uint16_t e = 0;
        if (lenLo <= HUFFMAN_QUICK_BITS && lenHi == lenLo) e = uint16_t(lenLo << 12 | symbolAt(lo, lenLo));
        quick[p] = e;
    }
}

uint32_t HuffmanTable::symbolAt(uint32_t v, uint32_t length) const {
    uint32_t i = start[length] + ((v - limit[length - 1]) >> (16 - length));
    if (i >= symbolCount) i = 0;
    return symbols[i];
}

uint32_t HuffmanTable::lookupSlow(uint32_t v, uint32_t* length) const {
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
    *length = len;
    return symbolAt(v, len);
}

}  // namespace zel
