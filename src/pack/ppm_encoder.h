// PPM compression of one file's data into a packed stream that the LZ
// decoder reads as PPM blocks: the block header, the model's bytes through a
// range encoder that mirrors the decoder step for step, escape codes for the
// escape byte itself (1), run matches (5), long matches (4) and the end (2).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "unpack/ppm_model.h"

namespace zel {

// The exact inverse of PpmRangeDecoder: same divisions, same normalising.
struct PpmRangeEncoder {
    static constexpr bool kEncoding = true;

    uint32_t low = 0;
    uint32_t range = 0xFFFFFFFF;
    bool failed = false;
    std::vector<uint8_t>* out = nullptr;

    void start(std::vector<uint8_t>* sink) {
        low = 0;
        range = 0xFFFFFFFF;
        failed = false;
        out = sink;
    }
    bool scale(uint32_t total, uint32_t*) {
        range /= total;
        if (range == 0) failed = true;
        return range != 0;
    }
    bool scale14(uint32_t*) {
        range >>= 14;
        return range != 0;
    }
    void apply(uint32_t lowCount, uint32_t highCount) {
        low += range * lowCount;
        range *= highCount - lowCount;
    }
    void normalize() {
        for (;;) {
            if ((low ^ (low + range)) < (1u << 24)) {
            } else if (range < (1u << 15)) {
                range = (0u - low) & 0x7FFF;
            } else {
                return;
            }
            out->push_back(uint8_t(low >> 24));
            low <<= 8;
            range <<= 8;
        }
    }
    void flush() {
        for (int i = 0; i < 4; i++) {
            out->push_back(uint8_t(low >> 24));
            low <<= 8;
        }
    }
};

class PpmEncoder {
public:
    // order 2..64 (orders above 16 are stored in steps of 3 and are rounded
    // down to 16, 19, 22, ...); memoryMb 1..256.
    PpmEncoder(int order, int memoryMb);

    // Optional matches: runs of the previous byte of at least runMin bytes
    // (code 5, 4..259 bytes) and repeats of at least matchMin bytes found by
    // a hash (code 4, 32..259 bytes). 0 turns a kind off (the default).
    void setMatches(int runMin, int matchMin);

    // Appends the complete packed stream of one file to out. With
    // solidContinuation the model, its memory and the escape byte of the
    // previous file go on (header bit 5 clear); otherwise the stream starts a
    // new model, as after a non-solid reset of the decoder. False only when
    // the model could not code a byte (totals beyond the coder's width).
    bool encodeFile(const uint8_t* data, size_t size, bool solidContinuation,
                    std::vector<uint8_t>* out);

    // The next encodeFile ends its stream with code 0 (a new block header
    // follows, which may open an LZ block) instead of the end code; the
    // caller appends that block. Holds for one call.
    void endWithNewBlock() { endWithNewBlock_ = true; }

    int order() const { return order_; }
    int escapeByte() const { return escape_; }

    // The order code of the header's bits 0-4 for an order the format holds.
    static int orderCode(int order);
    // The largest order the format holds that is at most order (2..64).
    static int storableOrder(int order);

private:
    bool codeSymbol(int symbol);

    PpmModel model_;
    PpmRangeEncoder coder_;
    int order_;
    int memoryMb_;
    int escape_ = 2;
    bool started_ = false;
    int runMin_ = 0;
    int matchMin_ = 0;
    bool endWithNewBlock_ = false;
    std::vector<uint32_t> hashHeads_;
};

}  // namespace zel
