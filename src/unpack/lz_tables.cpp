/*
 * Builds, once and from the constant tables of the LZ format, the distance slot tables and the
 * Huffman entry values of the main, distance and repeat length symbols; buildDistanceSlots must
 * run before the first decode reads them.
 */
#include "unpack/lz_tables.h"

#include "unpack/huffman.h"

namespace zel {

uint32_t distanceSlotBase[DISTANCE_SLOTS];
uint8_t distanceSlotBits[DISTANCE_SLOTS];
uint32_t mainEntries[MAIN_SYMBOLS];
uint32_t distanceEntries[DISTANCE_SYMBOLS];
uint32_t repeatLengthEntries[REPEAT_LENGTH_SYMBOLS];

static_assert(SYM_SHORT + SHORT_DISTANCES == SYM_MATCH && SYM_MATCH + LENGTH_SLOTS == MAIN_SYMBOLS,
              "the main alphabet ends with the short and the new matches");

void buildDistanceSlots() {
    int slot = 0;
    uint32_t base = 0;
    for (int bits = 0; bits < 19; bits++)
        for (int n = 0; n < DISTANCE_SLOT_COUNTS[bits]; n++) {
            distanceSlotBase[slot] = base;
            distanceSlotBits[slot] = uint8_t(bits);
            // Slots past LAST_DIRECT_DISTANCE_SLOT leave their low 4 bits to the low distance
            // table: slot 10 has base 32 and 4 bits, so its entry is 33 with no high bits.
            uint32_t extra = slot > LAST_DIRECT_DISTANCE_SLOT ? uint32_t(bits - LOW_DIGIT_BITS) : uint32_t(bits);
            distanceEntries[slot] = symbolEntry(base + 1, extra);
            base += 1u << bits;
            slot++;
        }
    // Literals and symbols 256..262 carry their own symbol as value, with no extra bits.
    for (uint32_t s = 0; s < SYM_SHORT; s++) mainEntries[s] = symbolEntry(s, 0);
    for (int j = 0; j < SHORT_DISTANCES; j++)
        mainEntries[SYM_SHORT + j] = symbolEntry(SHORT_ENTRY + SHORT_DISTANCE_BASE[j] + 1, SHORT_DISTANCE_BITS[j]);
    for (int j = 0; j < LENGTH_SLOTS; j++) {
        mainEntries[SYM_MATCH + j] = symbolEntry(MATCH_ENTRY + LENGTH_BASE[j] + MATCH_LENGTH_OFFSET, LENGTH_BITS[j]);
        repeatLengthEntries[j] = symbolEntry(LENGTH_BASE[j] + RECENT_LENGTH_OFFSET, LENGTH_BITS[j]);
    }
}

}  // namespace zel
