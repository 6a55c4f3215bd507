// The distance slots of the LZ format in the decoder's form.
#pragma once
#include <cstdint>

#include "unpack/lz_format.h"

namespace zel {

// Base and extra bits of each distance slot, accumulated from
// DISTANCE_SLOT_COUNTS by buildDistanceSlots (done before the first decode).
extern uint32_t distanceSlotBase[DISTANCE_SLOTS];
extern uint8_t distanceSlotBits[DISTANCE_SLOTS];
void buildDistanceSlots();

}  // namespace zel
