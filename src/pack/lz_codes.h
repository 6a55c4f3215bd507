// How the LZ format codes lengths and distances, seen from the encoder:
// the format's own constants (unpack/lz_format.h) under the encoder's
// namespace, and the slot of a length or distance.
#pragma once
#include <cstdint>

#include "unpack/lz_format.h"

namespace zel {
namespace lzcode {

using zel::BONUS_DISTANCE_1;
using zel::BONUS_DISTANCE_2;
using zel::CODE_LENGTH_SYMBOLS;
using zel::DISTANCE_SLOT_COUNTS;
using zel::DISTANCE_SYMBOLS;
using zel::LENGTH_BASE;
using zel::LENGTH_BITS;
using zel::LOW_DIGIT_REPEAT;
using zel::LOW_DISTANCE_SYMBOLS;
using zel::MAIN_SYMBOLS;
using zel::MAX_CODE_LENGTH;
using zel::REPEAT_LENGTH_SYMBOLS;
using zel::SHORT_DISTANCE_BASE;
using zel::SHORT_DISTANCE_BITS;
using zel::SYM_END_OF_BLOCK;
using zel::SYM_FILTER;
using zel::SYM_MATCH;
using zel::SYM_RECENT;
using zel::SYM_REPEAT_LAST;
using zel::SYM_SHORT;
using zel::TABLE_SET_LENGTHS;
using zel::WINDOW_SIZE;

// Matches reach back at most this far: one less than the window, so that
// the match finder's cyclic tables never alias.
constexpr uint32_t MAX_DISTANCE = WINDOW_SIZE - 1;
// The decoder flushes its window only while fewer than 260 bytes are free;
// a copy of 260 could land on unflushed output, so no copy is longer.
constexpr int MAX_COPY = 259;
constexpr int MAX_RECENT_LENGTH = RECENT_LENGTH_OFFSET + 224 + 31;     // 257
constexpr int MAX_MATCH_CODE_LENGTH = MATCH_LENGTH_OFFSET + 224 + 31;  // 258, before the bonus

struct SlotTables {
    uint32_t distanceBase[DISTANCE_SYMBOLS];
    uint8_t distanceBits[DISTANCE_SYMBOLS];
    uint8_t lengthSlot[256];  // by length minus its offset
    uint8_t smallDistanceSlot[1024];  // by distance - 1 below 1024
    constexpr SlotTables() : distanceBase(), distanceBits(), lengthSlot(), smallDistanceSlot() {
        int s = 0;
        uint32_t b = 0;
        for (int k = 0; k < 19; k++)
            for (int j = 0; j < DISTANCE_SLOT_COUNTS[k]; j++, s++) {
                distanceBase[s] = b;
                distanceBits[s] = uint8_t(k);
                b += uint32_t(1) << k;
            }
        for (int r = 0; r < LENGTH_SLOTS; r++)
            for (uint32_t v = LENGTH_BASE[r]; v < uint32_t(LENGTH_BASE[r]) + (1u << LENGTH_BITS[r]); v++)
                lengthSlot[v] = uint8_t(r);
        int slot = 0;
        for (uint32_t v = 0; v < 1024; v++) {
            while (slot + 1 < DISTANCE_SYMBOLS && distanceBase[slot + 1] <= v) slot++;
            smallDistanceSlot[v] = uint8_t(slot);
        }
    }
};

inline constexpr SlotTables SLOTS{};

// Length slot of v = 0..255 (a length minus its offset: 2 for recent
// distances, 3 plus the bonus for new matches).
inline int lengthSlot(uint32_t v) { return SLOTS.lengthSlot[v]; }

// Distance slot of v = distance - 1 (0 .. WINDOW_SIZE - 1).
inline int distanceSlot(uint32_t v) {
    if (v < 1024) return SLOTS.smallDistanceSlot[v];
    if (v < 0x20000) {
        // Two slots per power of two: slot 2k and 2k+1 start at 2^k and 1.5 * 2^k.
        int k = 31 - __builtin_clz(v);
        return 2 * k + ((v >> (k - 1)) & 1);
    }
    if (v < 0x100000) return 34 + int((v - 0x20000) >> 16);
    return 48 + int((v - 0x100000) >> 18);
}
inline uint32_t distanceBase(int slot) { return SLOTS.distanceBase[slot]; }
inline int distanceBits(int slot) { return SLOTS.distanceBits[slot]; }

// Short-match slot of v = distance - 1 (0..255).
inline int shortSlot(uint32_t v) {
    if (v < 4) return 0;
    if (v < 8) return 1;
    if (v < 16) return 2;
    if (v < 32) return 3;
    if (v < 64) return 4;
    if (v < 128) return 5;
    if (v < 192) return 6;
    return 7;
}

// Length added by the decoder to a new match at this distance.
inline int lengthBonus(uint32_t distance) {
    return (distance >= BONUS_DISTANCE_1) + (distance >= BONUS_DISTANCE_2);
}

// Shortest and longest length a new match (symbols 271..298) can carry.
inline int minMatchLength(uint32_t distance) { return 3 + lengthBonus(distance); }
inline int maxMatchLength(uint32_t distance) {
    int m = MAX_MATCH_CODE_LENGTH + lengthBonus(distance);
    return m > MAX_COPY ? MAX_COPY : m;
}

}  // namespace lzcode
}  // namespace zel
