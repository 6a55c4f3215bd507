// Most-significant-bit-first reader over a 32 KB byte buffer.
//
// The reader never tests for the end of its data: its owner keeps at least
// three readable bytes after bytePos (the LZ decoder refills with a margin).
// Behind the 32 KB the buffer has a zeroed tail, so a damaged stream that
// runs a few bytes past the buffer still reads inside the allocation (and
// peek16 may load four bytes at once).
#pragma once
#include <cstdint>

namespace zel {

constexpr int BIT_READER_SIZE = 0x8000;
// Zero bytes kept behind the buffer.
constexpr int BIT_READER_TAIL = 64;

class BitReader {
public:
    BitReader();
    ~BitReader();
    BitReader(const BitReader&) = delete;
    BitReader& operator=(const BitReader&) = delete;

    // The next 16 bits, the first in bit 15, without consuming them. (The
    // fourth byte read here only ever adds zero bits: bitPos is at most 7.)
    uint32_t peek16() const { return peek16At(buffer, bytePos, bitPos); }

    static uint32_t peek16At(const uint8_t* buffer, int32_t bytePos, int32_t bitPos) {
        const uint8_t* p = buffer + bytePos;
        uint32_t v = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        return (v >> (16 - bitPos)) & 0xFFFF;
    }

    // n = 0..16.
    void skipBits(int n) {
        int t = bitPos + n;
        bytePos += t >> 3;
        bitPos = t & 7;
    }

    void alignToByte() { skipBits((8 - bitPos) & 7); }

    // Reads n bits (n = 0..16) as one unsigned number, first bit highest.
    uint32_t getBits(int n) {
        uint32_t v = peek16() >> (16 - n);
        skipBits(n);
        return v;
    }

    int32_t bytePos = 0;  // byte holding the next unread bit
    int32_t bitPos = 0;   // bits of that byte already consumed, from its top
    uint8_t* buffer;      // BIT_READER_SIZE bytes plus the zeroed tail
};

}  // namespace zel
