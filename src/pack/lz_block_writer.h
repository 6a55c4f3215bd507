// The coding half of the LZ encoder: turns parsed tokens into the format's
// symbols, chooses when a new table set pays, writes table headers (plain or
// as changes to the previous set) and the blocks, and ends files the way a
// following solid file expects.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pack/bit_writer.h"
#include "pack/lz_codes.h"

namespace zel {

enum class LzTokenKind : uint8_t {
    LITERAL,      // value: the byte
    MATCH,        // symbols 271..298: length, value = distance
    RECENT,       // symbols 259..262: length, recent = index 0..3
    REPEAT_LAST,  // symbol 258: the last match again
    SHORT,        // symbols 263..270: length 2, value = distance 1..256
    FILTER,       // symbol 257: a filter record, its bytes follow
    RECORD_BYTE,  // value: a byte of that record, 8 bits with no symbol
};

struct LzToken {
    LzTokenKind kind;
    uint8_t recent;
    uint16_t length;
    uint32_t value;
};

// Estimated cost of symbols in 1/16 bit, from the code lengths of the last
// tables built (or defaults before any).
struct LzPrices {
    uint32_t main[lzcode::MAIN_SYMBOLS];
    uint32_t distance[lzcode::DISTANCE_SYMBOLS];
    uint32_t low[lzcode::LOW_DISTANCE_SYMBOLS];
    uint32_t repeatLength[lzcode::REPEAT_LENGTH_SYMBOLS];
    uint32_t literalAverage;  // mean literal cost of the last chunk

    uint32_t literal(uint8_t b) const { return main[b]; }
    uint32_t distanceCost(uint32_t distance) const {
        uint32_t v = distance - 1;
        int slot = lzcode::distanceSlot(v);
        int bits = lzcode::distanceBits(slot);
        if (slot > 9) return this->distance[slot] + uint32_t(bits - 4) * 16 + low[v & 15];
        return this->distance[slot] + uint32_t(bits) * 16;
    }
    // A new match; distanceCost already added by the caller.
    uint32_t matchLength(uint32_t length, uint32_t distance) const {
        int r = lzcode::lengthSlot(length - 3 - uint32_t(lzcode::lengthBonus(distance)));
        return main[lzcode::SYM_MATCH + r] + uint32_t(lzcode::LENGTH_BITS[r]) * 16;
    }
    uint32_t recent(int index, uint32_t length) const {
        int r = lzcode::lengthSlot(length - 2);
        return main[lzcode::SYM_RECENT + index] + repeatLength[r] +
               uint32_t(lzcode::LENGTH_BITS[r]) * 16;
    }
    uint32_t shortMatch(uint32_t distance) const {
        int j = lzcode::shortSlot(distance - 1);
        return main[lzcode::SYM_SHORT + j] + uint32_t(lzcode::SHORT_DISTANCE_BITS[j]) * 16;
    }
};

struct LzBlockOptions {
    bool forceRare = false;  // tiny blocks, forced delta headers, both file endings
};

class LzBlockWriter {
public:
    explicit LzBlockWriter(const LzBlockOptions& options);

    // solid: the decoder keeps its tables and history from the last file.
    void startFile(bool solid, std::vector<uint8_t>* out);
    void add(const LzToken& token) {
        chunk_.push_back(token);
        // A filter record never straddles chunks: a block may end between them.
        if (chunk_.size() >= chunkLimit_ && token.kind < LzTokenKind::FILTER) processChunk();
    }
    // Writes what is left, the end code and pads to a byte.
    void finishFile();

    const LzPrices& prices() const { return prices_; }

    // One code of the stream: a main symbol with what follows it.
    struct Code {
        uint16_t main;
        uint8_t repeatLength;  // 0xFF: none
        uint8_t distance;      // 0xFF: none
        uint8_t low;           // 0xFF: none
        uint8_t bits1, bits2;  // extra bits after the main/length symbol, after the distance
        uint16_t extra1;
        uint32_t extra2;
    };
    struct Tables {
        uint8_t lengths[lzcode::TABLE_SET_LENGTHS];
        uint16_t codes[lzcode::TABLE_SET_LENGTHS];
    };

private:
    struct Block {
        std::vector<Code> codes;
        uint32_t freq[lzcode::TABLE_SET_LENGTHS];
    };

    void processChunk();
    void codeChunk(Block* block);
    void flushPending();
    void writeCodes(const std::vector<Code>& codes, const Tables& t);
    void writeSymbol(int index, const Tables& t) { bits_.put(t.codes[index], t.lengths[index]); }
    // Writes (or, with no writer, only counts) a table header.
    uint64_t header(const uint8_t* lengths, bool delta, BitWriter* w) const;
    uint64_t bestHeader(const uint8_t* lengths, bool* delta) const;
    void makeTables(const uint32_t* freq, Tables* t) const;
    void updatePrices(const Tables& t, const uint32_t* freq);
    uint32_t nextRandom();

    LzBlockOptions options_;
    size_t chunkLimit_;
    std::vector<LzToken> chunk_;
    Block pending_;
    bool havePending_ = false;
    std::vector<uint8_t>* out_ = nullptr;
    BitWriter bits_{nullptr};

    // What the decoder holds.
    bool tablesLive_ = false;  // inside a block: codes go out with current_
    Tables current_;
    uint8_t previousLengths_[lzcode::TABLE_SET_LENGTHS];

    LzPrices prices_;
    uint32_t random_ = 0x2545F491;
    uint32_t headerCount_ = 0;
    uint32_t fileCount_ = 0;
};

}  // namespace zel
