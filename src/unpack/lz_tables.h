// The distance slots of the LZ format in the decoder's form, and the
// Huffman entries (huffman.h) of the LZ symbols.
#pragma once
#include <cstdint>

#include "unpack/lz_format.h"

namespace zel {

// Base and extra bits of each distance slot, accumulated from
// DISTANCE_SLOT_COUNTS by buildDistanceSlots (done before the first decode,
// which also fills the entries below).
extern uint32_t distanceSlotBase[DISTANCE_SLOTS];
extern uint8_t distanceSlotBits[DISTANCE_SLOTS];
void buildDistanceSlots();

// Main symbols: a literal's value is the byte; 256..262 keep their symbol
// as value; a short match's value is SHORT_ENTRY + its distance base + 1
// with its extra bits; a new match's MATCH_ENTRY + its length base + 3
// with the length's extra bits. Distance slots: base + 1, with all their
// extra bits up to LAST_DIRECT_DISTANCE_SLOT and the bits above the low
// digits beyond (values from LOW_DIGIT_DISTANCE on). Repeat lengths: the
// length base + 2 and its extra bits.
constexpr uint32_t SHORT_ENTRY = 1u << 16;
constexpr uint32_t MATCH_ENTRY = 1u << 20;
extern uint32_t mainEntries[MAIN_SYMBOLS];
extern uint32_t distanceEntries[DISTANCE_SYMBOLS];
extern uint32_t repeatLengthEntries[REPEAT_LENGTH_SYMBOLS];

// The value of the first distance slot that sends low digits.
constexpr uint32_t lowDigitDistance() {
    uint32_t base = 0;
    int slot = 0;
    for (int bits = 0; bits < 19; bits++)
        for (int n = 0; n < DISTANCE_SLOT_COUNTS[bits]; n++, slot++) {
            if (slot > LAST_DIRECT_DISTANCE_SLOT) return base + 1;
            base += 1u << bits;
        }
    return base + 1;
}
constexpr uint32_t LOW_DIGIT_DISTANCE = lowDigitDistance();

}  // namespace zel
