// Test-only writer of most-significant-bit-first bit streams, used to hand
// make packed data for the decoders.
#pragma once
#include <cstdint>
#include <vector>

namespace zel::test {

class BitWriter {
public:
    // Appends the low n bits of value, highest first.
    void put(uint32_t value, int n) {
        for (int i = n - 1; i >= 0; i--) putBit((value >> i) & 1);
    }
    void putBit(uint32_t bit) {
        if (bitCount_ % 8 == 0) bytes_.push_back(0);
        if (bit) bytes_.back() |= uint8_t(0x80 >> (bitCount_ % 8));
        bitCount_++;
    }
    void alignToByte() {
        while (bitCount_ % 8 != 0) putBit(0);
    }
    void putByte(uint8_t b) { put(b, 8); }
    size_t bitCount() const { return bitCount_; }
    // The bytes so far, padded with zero bits to a whole byte.
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    size_t bitCount_ = 0;
};

}  // namespace zel::test
