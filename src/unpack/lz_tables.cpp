#include "unpack/lz_tables.h"

namespace zel {

uint32_t distanceSlotBase[DISTANCE_SLOTS];
uint8_t distanceSlotBits[DISTANCE_SLOTS];

void buildDistanceSlots() {
    int slot = 0;
    uint32_t base = 0;
    for (int bits = 0; bits < 19; bits++)
        for (int n = 0; n < DISTANCE_SLOT_COUNTS[bits]; n++) {
            distanceSlotBase[slot] = base;
            distanceSlotBits[slot] = uint8_t(bits);
            base += 1u << bits;
            slot++;
        }
}

}  // namespace zel
