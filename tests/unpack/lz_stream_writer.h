// Test-only writer of LZ packed data, with simple fixed tables, and a plain
// model of the output the decoder must give for the same operations.
#pragma once
#include <cassert>
#include <cstdint>
#include <vector>

#include "bit_writer.h"
#include "unpack/lz_tables.h"

namespace zel::test {

class LzStreamWriter {
public:
    LzStreamWriter() { buildDistanceSlots(); }

    // Table header. The main table gives every symbol mainLength bits (so a
    // symbol's code is its number); distance slots 6 bits, low digits and
    // repeat lengths 5 bits. delta: lengths as changes to the previous set
    // (bit 14); runs: long stretches with the repeat and zero codes 16-19.
    void header(int mainLength = 9, bool delta = false, bool runs = false) {
        std::vector<uint8_t> lengths;
        for (int i = 0; i < 299; i++) lengths.push_back(uint8_t(mainLength));
        for (int i = 0; i < 60; i++) lengths.push_back(6);
        for (int i = 0; i < 17; i++) lengths.push_back(5);
        for (int i = 0; i < 28; i++) lengths.push_back(5);
        headerWith(lengths, delta, runs);
        mainBits_ = mainLength;
    }

    // A header with given lengths (caller keeps them decodable).
    void headerWith(const std::vector<uint8_t>& lengths, bool delta, bool runs) {
        bits.alignToByte();
        bits.put(0, 1);
        bits.put(delta ? 1 : 0, 1);
        // Code-length table: all 20 symbols 5 bits long, code = symbol.
        for (int i = 0; i < 20; i++) bits.put(5, 4);
        if (!delta) previous_.assign(404, 0);
        for (size_t i = 0; i < lengths.size();) {
            if (runs && !delta) {
                size_t run = 1;
                while (i + run < lengths.size() && lengths[i + run] == lengths[i]) run++;
                if (lengths[i] == 0 && run >= 11) {
                    size_t n = run > 138 ? 138 : run;
                    bits.put(19, 5);
                    bits.put(uint32_t(n - 11), 7);
                    i += n;
                    continue;
                }
                if (lengths[i] == 0 && run >= 3) {
                    size_t n = run > 10 ? 10 : run;
                    bits.put(18, 5);
                    bits.put(uint32_t(n - 3), 3);
                    i += n;
                    continue;
                }
                if (i > 0 && lengths[i - 1] == lengths[i] && run >= 11) {
                    size_t n = run > 138 ? 138 : run;
                    bits.put(17, 5);
                    bits.put(uint32_t(n - 11), 7);
                    i += n;
                    continue;
                }
                if (i > 0 && lengths[i - 1] == lengths[i] && run >= 3) {
                    size_t n = run > 10 ? 10 : run;
                    bits.put(16, 5);
                    bits.put(uint32_t(n - 3), 3);
                    i += n;
                    continue;
                }
            }
            bits.put((lengths[i] - previous_[i]) & 15, 5);
            i++;
        }
        previous_ = lengths;
        lowRepeat_ = 0;
        lowValue_ = 0;
    }

    void symbol(uint32_t s) { bits.put(s, mainBits_); }

    void literal(uint8_t b) {
        symbol(b);
        emit(b);
    }
    void literals(const char* s) {
        while (*s) literal(uint8_t(*s++));
    }

    // Symbols 271-298: a match of the given final length (with the bonus for
    // long distances already included) and distance. useDigit16: code the low
    // digit as 16 (the previous digit serves this distance and 15 more).
    void match(uint32_t length, uint32_t distance, bool useDigit16 = false) {
        uint32_t bonus = (distance >= 0x2000) + (distance >= 0x40000);
        uint32_t base = length - bonus - 3;
        int j = 27;
        while (LENGTH_BASE[j] > base) j--;
        assert(base - LENGTH_BASE[j] < (1u << LENGTH_BITS[j]));
        symbol(271 + uint32_t(j));
        bits.put(base - LENGTH_BASE[j], LENGTH_BITS[j]);

        int slot = 59;
        while (distanceSlotBase[slot] + 1 > distance) slot--;
        bits.put(uint32_t(slot), 6);
        uint32_t rest = distance - distanceSlotBase[slot] - 1;
        int b = distanceSlotBits[slot];
        if (b > 0) {
            if (slot <= 9) {
                bits.put(rest, b);
            } else {
                if (b > 4) bits.put(rest >> 4, b - 4);
                uint32_t digit = rest & 15;
                if (lowRepeat_ > 0) {
                    assert(digit == lowValue_);
                    lowRepeat_--;
                } else if (useDigit16) {
                    assert(digit == lowValue_);
                    bits.put(16, 5);
                    lowRepeat_ = 15;
                } else {
                    bits.put(digit, 5);
                    lowValue_ = digit;
                }
            }
        }
        copy(length, distance);
        pushDistance(distance);
        lastLength_ = length;
        lastDistance_ = distance;
    }

    // Symbols 263-270.
    void shortMatch(uint32_t distance) {
        int j = 7;
        while (SHORT_DISTANCE_BASE[j] + 1u > distance) j--;
        symbol(263 + uint32_t(j));
        bits.put(distance - SHORT_DISTANCE_BASE[j] - 1, SHORT_DISTANCE_BITS[j]);
        copy(2, distance);
        pushDistance(distance);
        lastLength_ = 2;
        lastDistance_ = distance;
    }

    // Symbols 259-262 with repeat-length slot from the length (2..257).
    void recentMatch(int k, uint32_t length) {
        symbol(259 + uint32_t(k));
        uint32_t base = length - 2;
        int r = 27;
        while (LENGTH_BASE[r] > base) r--;
        bits.put(uint32_t(r), 5);
        bits.put(base - LENGTH_BASE[r], LENGTH_BITS[r]);
        uint32_t d = recent_[k];
        for (int i = k; i > 0; i--) recent_[i] = recent_[i - 1];
        recent_[0] = d;
        copy(length, d);
        lastLength_ = length;
        lastDistance_ = d;
    }

    // Symbol 258.
    void repeatLast() {
        symbol(258);
        if (lastLength_) copy(lastLength_, lastDistance_);
    }

    // Symbol 256 with the bits 0, x: the file ends; x = 1: new tables next.
    void endFile(bool newTablesNext) {
        symbol(256);
        bits.put(0, 1);
        bits.put(newTablesNext ? 1 : 0, 1);
    }
    // Symbol 256 with bit 1: a new table header follows.
    void newBlock() {
        symbol(256);
        bits.put(1, 1);
    }

    // The packed bytes, with a zero tail as a compressor's last block has.
    std::vector<uint8_t> packed() const {
        std::vector<uint8_t> p = bits.bytes();
        p.resize(p.size() + 8, 0);
        return p;
    }

    // Starts the next file of a solid run: the bits start afresh, the
    // decoder state (window, recent distances, tables) carries on.
    void nextSolidFile() {
        bits = BitWriter();
        out.clear();
    }

    BitWriter bits;
    // Expected output of the current file.
    std::vector<uint8_t> out;
    // The whole window history across solid files, for matches.
    std::vector<uint8_t> history;

private:
    void copy(uint32_t length, uint32_t distance) {
        for (uint32_t i = 0; i < length; i++) {
            size_t h = history.size();
            emit(distance <= h ? history[h - distance] : 0);
        }
    }
    void emit(uint8_t b) {
        history.push_back(b);
        out.push_back(b);
    }
    void pushDistance(uint32_t d) {
        recent_[3] = recent_[2];
        recent_[2] = recent_[1];
        recent_[1] = recent_[0];
        recent_[0] = d;
    }

    int mainBits_ = 9;
    std::vector<uint8_t> previous_ = std::vector<uint8_t>(404, 0);
    uint32_t lowRepeat_ = 0;
    uint32_t lowValue_ = 0;
    uint32_t recent_[4] = {};
    uint32_t lastLength_ = 0;
    uint32_t lastDistance_ = 0;
};

}  // namespace zel::test
