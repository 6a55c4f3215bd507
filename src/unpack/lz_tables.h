// Fixed code tables of the LZ format.
#pragma once
#include <cstdint>

namespace zel {

constexpr int LENGTH_SLOTS = 28;
constexpr int DISTANCE_SLOTS = 60;
constexpr int SHORT_DISTANCES = 8;

extern const uint8_t LENGTH_BASE[LENGTH_SLOTS];
extern const uint8_t LENGTH_BITS[LENGTH_SLOTS];

// Number of distance slots with k extra bits, k = 0..18.
extern const uint8_t DISTANCE_SLOT_COUNTS[19];
// Base and extra bits of each distance slot, accumulated from
// DISTANCE_SLOT_COUNTS by buildDistanceSlots (done before the first decode).
extern uint32_t distanceSlotBase[DISTANCE_SLOTS];
extern uint8_t distanceSlotBits[DISTANCE_SLOTS];
void buildDistanceSlots();

extern const uint8_t SHORT_DISTANCE_BASE[SHORT_DISTANCES];
extern const uint8_t SHORT_DISTANCE_BITS[SHORT_DISTANCES];

}  // namespace zel
