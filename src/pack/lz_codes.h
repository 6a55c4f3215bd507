// How the LZ format codes lengths and distances, seen from the encoder:
// symbol numbers, length and distance slots with their extra bits.
#pragma once
#include <cstdint>

namespace zel {
namespace lzcode {

constexpr int MAIN_SYMBOLS = 299;
constexpr int DISTANCE_SYMBOLS = 60;
constexpr int LOW_DISTANCE_SYMBOLS = 17;
constexpr int REPEAT_LENGTH_SYMBOLS = 28;
constexpr int LENGTH_CODE_SYMBOLS = 20;
constexpr int TABLE_LENGTHS = MAIN_SYMBOLS + DISTANCE_SYMBOLS + LOW_DISTANCE_SYMBOLS +
                              REPEAT_LENGTH_SYMBOLS;  // 404
constexpr int MAX_CODE_LENGTH = 15;

constexpr int SYM_END_OF_BLOCK = 256;
constexpr int SYM_FILTER = 257;
constexpr int SYM_REPEAT_LAST = 258;
constexpr int SYM_RECENT = 259;  // 259..262
constexpr int SYM_SHORT = 263;   // 263..270
constexpr int SYM_MATCH = 271;   // 271..298
constexpr int LOW_DIGIT_REPEAT = 16;

constexpr uint32_t WINDOW_SIZE = 0x400000;
// Matches reach back at most this far: one less than the window, so that
// the match finder's cyclic tables never alias.
constexpr uint32_t MAX_DISTANCE = WINDOW_SIZE - 1;
// The decoder flushes its window only while fewer than 260 bytes are free;
// a copy of 260 could land on unflushed output, so no copy is longer.
constexpr int MAX_COPY = 259;
constexpr int MAX_RECENT_LENGTH = 257;   // 2 + 224 + 31
constexpr int MAX_MATCH_CODE_LENGTH = 258;  // 3 + 224 + 31, before the bonus
constexpr uint32_t BONUS_DISTANCE_1 = 0x2000;
constexpr uint32_t BONUS_DISTANCE_2 = 0x40000;

inline constexpr uint8_t LENGTH_BASE[28] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,
                                            24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
inline constexpr uint8_t LENGTH_BITS[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                            2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
inline constexpr uint8_t SHORT_DISTANCE_BASE[8] = {0, 4, 8, 16, 32, 64, 128, 192};
inline constexpr uint8_t SHORT_DISTANCE_BITS[8] = {2, 2, 3, 4, 5, 6, 6, 6};

struct SlotTables {
    uint32_t distanceBase[DISTANCE_SYMBOLS];
    uint8_t distanceBits[DISTANCE_SYMBOLS];
    uint8_t lengthSlot[256];  // by length minus its offset
    uint8_t smallDistanceSlot[1024];  // by distance - 1 below 1024
    constexpr SlotTables() : distanceBase(), distanceBits(), lengthSlot(), smallDistanceSlot() {
        // Slots per number of extra bits 0..18: 4, then 2 for each of 1..15, 14, 0, 12.
        const uint8_t slotCounts[19] = {4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 14, 0, 12};
        int s = 0;
        uint32_t b = 0;
        for (int k = 0; k < 19; k++)
            for (int j = 0; j < slotCounts[k]; j++, s++) {
                distanceBase[s] = b;
                distanceBits[s] = uint8_t(k);
                b += uint32_t(1) << k;
            }
        for (int r = 0; r < 28; r++)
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
