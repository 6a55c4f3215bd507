#include "unpack/lz_tables.h"

namespace zel {

const uint8_t LENGTH_BASE[LENGTH_SLOTS] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,
                                           24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
const uint8_t LENGTH_BITS[LENGTH_SLOTS] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                           2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};

const uint8_t DISTANCE_SLOT_COUNTS[19] = {4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 14, 0, 12};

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

const uint8_t SHORT_DISTANCE_BASE[SHORT_DISTANCES] = {0, 4, 8, 16, 32, 64, 128, 192};
const uint8_t SHORT_DISTANCE_BITS[SHORT_DISTANCES] = {2, 2, 3, 4, 5, 6, 6, 6};

}  // namespace zel
