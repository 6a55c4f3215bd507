// The carry-less range decoder under the PPM model, and the byte source it
// reads from (the LZ decoder's input buffer).
#pragma once
#include <cstdint>

namespace zel {

// Supplies the packed bytes of a PPM block. The LZ decoder implements it over
// its input buffer: before each byte it refills when bytePos has passed
// 0x7FE2, then hands out buffer[bytePos++].
class PpmByteSource {
public:
    // The next byte 0..255, or -1 when no more input can be had (the model
    // then reports the data as corrupt).
    virtual int nextByte() = 0;

    // A source over a buffer may also show it: while *position is at most
    // directLimit, the next byte is buffer[*position] and taking it only
    // advances *position (what nextByte would do too), with no call.
    const uint8_t* buffer = nullptr;
    int32_t* position = nullptr;
    int32_t directLimit = -1;

protected:
    ~PpmByteSource() = default;
};

struct PpmRangeDecoder {
    static constexpr bool kEncoding = false;

    uint32_t base = 0;
    uint32_t value = 0;
    uint32_t width = 0;
    PpmByteSource* source = nullptr;
    bool failed = false;  // input ran out or the coder state went wrong

    uint32_t shiftByte() {
        if (source->position && *source->position <= source->directLimit) return source->buffer[(*source->position)++];
        int b = source->nextByte();
        if (b < 0) {
            failed = true;
            return 0;
        }
        return uint32_t(b);
    }

    bool start() {
        base = 0;
        width = 0xFFFFFFFF;
        value = 0;
        failed = false;
        for (int i = 0; i < 4; i++) value = value << 8 | shiftByte();
        return !failed;
    }

    // Divides the width by the total and gives the target the model looks
    // up; false when the total exceeds the width (damaged data).
    bool scale(uint32_t total, uint32_t* target) {
        width /= total;
        if (width == 0) return false;
        *target = (value - base) / width;
        return true;
    }
    bool scale14(uint32_t* target) {
        width >>= 14;
        if (width == 0) return false;
        *target = (value - base) / width;
        return true;
    }

    void apply(uint32_t low, uint32_t high) {
        base += width * low;
        width *= high - low;
    }

    // One test of the normalising loop: true when a byte is due (the width
    // may be cut first), false when the range is wide enough or the coder
    // failed.
    static bool wantsByte(uint32_t base, uint32_t& width, bool& failed) {
        if ((base ^ (base + width)) < (1u << 24)) return true;
        if (width >= (1u << 15)) return false;
        width = (0u - base) & 0x7FFF;
        if (width == 0) {  // cannot happen with sane sub-ranges
            failed = true;
            return false;
        }
        return true;
    }
    void shiftIn() {
        value = value << 8 | shiftByte();
        width <<= 8;
        base <<= 8;
    }
    void normalize() {
        while (wantsByte(base, width, failed)) shiftIn();
    }
};

}  // namespace zel
