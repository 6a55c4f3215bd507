// Most-significant-bit-first bit writer over a growing byte vector: the
// packed form that the LZ decoder reads (the first bit of a byte is its top
// bit, bytes follow in increasing address order).
#pragma once
#include <cstdint>
#include <vector>

namespace zel {

class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>* out) : out_(out) {}

    // Appends the low n bits of value (n = 0..32), highest first.
    void put(uint32_t value, int n) {
        if (n == 0) return;
        acc_ = (acc_ << n) | (value & (n == 32 ? 0xFFFFFFFFu : ((1u << n) - 1)));
        count_ += n;
        while (count_ >= 8) {
            count_ -= 8;
            out_->push_back(uint8_t(acc_ >> count_));
        }
    }

    // Pads with zero bits up to the next byte boundary.
    void alignToByte() {
        if (count_ > 0) put(0, 8 - count_);
    }

    // Bits written so far (including the ones not yet in the vector).
    uint64_t bitCount() const { return uint64_t(out_->size()) * 8 + count_; }
    int pendingBits() const { return count_; }

private:
    std::vector<uint8_t>* out_;
    uint64_t acc_ = 0;
    int count_ = 0;
};

}  // namespace zel
