#include "archive/archive_format.h"

namespace zel {

namespace {

// The marker bytes, each XORed with a mask the compiler cannot see through,
// so that no 7-byte run in the program reads as a marker.
const uint8_t MASKED_MARKER[7] = {0x54 ^ 0xA5, 0x61 ^ 0xA5, 0x76 ^ 0xA5, 0x21 ^ 0xA5,
                                  0x1A ^ 0xA5, 0x07 ^ 0xA5, 0x00 ^ 0xA5};
// Always zero, but read as volatile: the compiler cannot fold the mask
// (zero-initialised, so not stored in the program).
volatile uint8_t markerMaskChange;
uint8_t markerBytes[7];

const uint8_t* buildMarker() {
    const uint8_t mask = static_cast<uint8_t>(0xA5 ^ markerMaskChange);
    for (int i = 0; i < 7; ++i) markerBytes[i] = static_cast<uint8_t>(MASKED_MARKER[i] ^ mask);
    return markerBytes;
}

}  // namespace

const uint8_t* const MARKER = buildMarker();

}  // namespace zel
