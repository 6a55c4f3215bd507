#include "pack/lz_block_writer.h"

#include <cstring>
#include <limits>
#include <utility>

#include "pack/huffman_builder.h"

namespace zel {

using namespace lzcode;

namespace {

// Offsets of the four tables in the 404 code lengths of a table set.
constexpr int DIST_AT = MAIN_SYMBOLS;                        // 299
constexpr int LOW_AT = DIST_AT + DISTANCE_SYMBOLS;           // 359
constexpr int REPEAT_AT = LOW_AT + LOW_DISTANCE_SYMBOLS;     // 376
constexpr int TABLE_AT[5] = {0, DIST_AT, LOW_AT, REPEAT_AT, TABLE_SET_LENGTHS};

constexpr uint8_t NONE = 0xFF;
constexpr uint16_t RAW_BYTE = 0xFFFF;  // Code::main of a filter record byte
constexpr size_t CHUNK_TOKENS = 16384;
constexpr size_t MAX_BLOCK_CODES = size_t(1) << 20;
constexpr uint64_t UNUSABLE = std::numeric_limits<uint64_t>::max() / 4;

// Cost in bits of coding the symbol counts with the lengths; UNUSABLE when
// a needed symbol has no code.
uint64_t symbolBits(const uint32_t* freq, const uint8_t* lengths) {
    uint64_t bits = 0;
    for (int i = 0; i < TABLE_SET_LENGTHS; i++) {
        if (freq[i] == 0) continue;
        if (lengths[i] == 0) return UNUSABLE;
        bits += uint64_t(freq[i]) * lengths[i];
    }
    return bits;
}

}  // namespace

LzBlockWriter::LzBlockWriter(const LzBlockOptions& options)
    : options_(options), chunkLimit_(options.forceRare ? 3 : CHUNK_TOKENS) {
    std::memset(&current_, 0, sizeof current_);
    std::memset(previousLengths_, 0, sizeof previousLengths_);
    std::memset(pending_.freq, 0, sizeof pending_.freq);
    // Rough guesses until the first tables exist.
    for (int i = 0; i < MAIN_SYMBOLS; i++) prices_.main[i] = i < 256 ? 8 * 16 + 8 : 8 * 16;
    prices_.main[SYM_REPEAT_LAST] = 6 * 16;
    prices_.literalAverage = 8 * 16;
    for (int k = 0; k < 4; k++) prices_.main[SYM_RECENT + k] = uint32_t(5 + k) * 16;
    for (int i = 0; i < DISTANCE_SYMBOLS; i++) prices_.distance[i] = 6 * 16;
    for (int i = 0; i < LOW_DISTANCE_SYMBOLS; i++) prices_.low[i] = 4 * 16;
    for (int i = 0; i < REPEAT_LENGTH_SYMBOLS; i++) prices_.repeatLength[i] = 4 * 16;
}

uint32_t LzBlockWriter::nextRandom() {
    random_ ^= random_ << 13;
    random_ ^= random_ >> 17;
    random_ ^= random_ << 5;
    return random_;
}

void LzBlockWriter::startFile(bool solid, std::vector<uint8_t>* out) {
    out_ = out;
    bits_ = BitWriter(out);
    if (!solid) {
        // The decoder starts over: a table header comes first and deltas
        // refer to all-zero lengths.
        tablesLive_ = false;
        std::memset(previousLengths_, 0, sizeof previousLengths_);
    }
    chunk_.clear();
    havePending_ = false;
    pending_.codes.clear();
}

void LzBlockWriter::makeTables(const uint32_t* freq, Tables* t) const {
    uint32_t f[TABLE_SET_LENGTHS];
    std::memcpy(f, freq, sizeof f);
    f[SYM_END_OF_BLOCK] += 1;  // every table set can end its block and the file
    for (int k = 0; k < 4; k++) {
        int at = TABLE_AT[k], n = TABLE_AT[k + 1] - at;
        buildCodeLengths(f + at, n, MAX_CODE_LENGTH, t->lengths + at);
        buildCanonicalCodes(t->lengths + at, n, t->codes + at);
    }
}

void LzBlockWriter::updatePrices(const Tables& t, const uint32_t* freq) {
    for (int k = 0; k < 4; k++) {
        int at = TABLE_AT[k], n = TABLE_AT[k + 1] - at;
        uint32_t longest = 0;
        for (int i = 0; i < n; i++)
            if (t.lengths[at + i] > longest) longest = t.lengths[at + i];
        // A symbol not seen lately is guessed a little dearer than the rarest.
        uint32_t unseen = (longest + 2 > 15 ? 15 : longest + 2) * 16;
        uint32_t* dst = k == 0 ? prices_.main
                        : k == 1 ? prices_.distance
                        : k == 2 ? prices_.low
                                 : prices_.repeatLength;
        for (int i = 0; i < n; i++) dst[i] = t.lengths[at + i] ? t.lengths[at + i] * 16u : unseen;
    }
    uint64_t count = 0, sum = 0;
    for (int b = 0; b < 256; b++) {
        count += freq[b];
        sum += uint64_t(freq[b]) * prices_.main[b];
    }
    if (count > 0) prices_.literalAverage = uint32_t(sum / count);
}

// Tokens to codes. The low-distance digit 16 ("the previous digit, here and
// for the next 15 digits") is used when the digit repeats across the next
// 16 large distances of this chunk. A run never leaves its chunk, and the
// first digit of a chunk is always sent, so a chunk codes the same whether
// it opens a block (the decoder's digit is then 0) or continues one.
void LzBlockWriter::codeChunk(Block* block) {
    std::vector<Code>& codes = block->codes;
    size_t first = codes.size();
    std::vector<size_t> lowAt;
    for (const LzToken& t : chunk_) {
        Code c{};
        c.repeatLength = c.distance = c.low = NONE;
        switch (t.kind) {
        case LzTokenKind::LITERAL:
            c.main = uint16_t(t.value);
            break;
        case LzTokenKind::REPEAT_LAST:
            c.main = SYM_REPEAT_LAST;
            break;
        case LzTokenKind::RECENT: {
            uint32_t v = t.length - 2u;
            int r = lengthSlot(v);
            c.main = uint16_t(SYM_RECENT + t.recent);
            c.repeatLength = uint8_t(r);
            c.bits1 = LENGTH_BITS[r];
            c.extra1 = uint16_t(v - LENGTH_BASE[r]);
            break;
        }
        case LzTokenKind::SHORT: {
            uint32_t v = t.value - 1;
            int j = shortSlot(v);
            c.main = uint16_t(SYM_SHORT + j);
            c.bits1 = SHORT_DISTANCE_BITS[j];
            c.extra1 = uint16_t(v - SHORT_DISTANCE_BASE[j]);
            break;
        }
        case LzTokenKind::MATCH: {
            uint32_t lv = t.length - 3u - uint32_t(lengthBonus(t.value));
            int r = lengthSlot(lv);
            c.main = uint16_t(SYM_MATCH + r);
            c.bits1 = LENGTH_BITS[r];
            c.extra1 = uint16_t(lv - LENGTH_BASE[r]);
            uint32_t v = t.value - 1;
            int slot = distanceSlot(v);
            int b = distanceBits(slot);
            uint32_t e = v - distanceBase(slot);
            c.distance = uint8_t(slot);
            if (slot > 9) {
                c.bits2 = uint8_t(b - 4);
                c.extra2 = e >> 4;
                c.low = uint8_t(e & 15);
                lowAt.push_back(codes.size());
            } else {
                c.bits2 = uint8_t(b);
                c.extra2 = e;
            }
            break;
        }
        case LzTokenKind::FILTER:
            c.main = SYM_FILTER;
            break;
        case LzTokenKind::RECORD_BYTE:
            c.main = RAW_BYTE;
            c.bits1 = 8;
            c.extra1 = uint16_t(t.value);
            break;
        }
        codes.push_back(c);
    }
    bool known = false;
    uint8_t last = 0;
    for (size_t k = 0; k < lowAt.size();) {
        Code& c = codes[lowAt[k]];
        bool run = known && c.low == last && k + 15 < lowAt.size();
        for (size_t j = 1; run && j <= 15; j++) run = codes[lowAt[k + j]].low == last;
        if (run) {
            c.low = LOW_DIGIT_REPEAT;
            for (size_t j = 1; j <= 15; j++) codes[lowAt[k + j]].low = NONE;
            k += 16;
        } else {
            last = c.low;
            known = true;
            k++;
        }
    }
    for (size_t i = first; i < codes.size(); i++) {
        const Code& c = codes[i];
        if (c.main == RAW_BYTE) continue;
        block->freq[c.main]++;
        if (c.repeatLength != NONE) block->freq[REPEAT_AT + c.repeatLength]++;
        if (c.distance != NONE) block->freq[DIST_AT + c.distance]++;
        if (c.low != NONE) block->freq[LOW_AT + c.low]++;
    }
}

void LzBlockWriter::processChunk() {
    Block c;
    std::memset(c.freq, 0, sizeof c.freq);
    codeChunk(&c);
    chunk_.clear();
    if (options_.forceRare) {
        // Mostly tiny blocks; now and then one long enough for low-digit runs.
        uint32_t r = nextRandom();
        chunkLimit_ = r % 8 == 0 ? 200 + (r >> 8) % 2000 : 1 + (r >> 8) % 24;
    }
    if (c.codes.empty()) return;

    Tables own;
    makeTables(c.freq, &own);
    updatePrices(own, c.freq);
    bool unusedDelta;

    if (!havePending_) {
        if (tablesLive_) {
            // Continuing a solid file's tables: keep them while that is cheaper
            // than ending the block and sending a new set.
            uint64_t keep = symbolBits(c.freq, current_.lengths);
            uint64_t renew = symbolBits(c.freq, own.lengths) + bestHeader(own.lengths, &unusedDelta) +
                             current_.lengths[SYM_END_OF_BLOCK] + 1 + 4;
            bool useKept = options_.forceRare ? keep < UNUSABLE && (nextRandom() & 1) : keep <= renew;
            if (useKept) {
                writeCodes(c.codes, current_);
                return;
            }
        }
        pending_ = std::move(c);
        havePending_ = true;
        return;
    }

    if (!options_.forceRare && pending_.codes.size() + c.codes.size() <= MAX_BLOCK_CODES) {
        // Merge the chunk into the open block unless its statistics differ
        // enough to pay for a new table set.
        uint32_t merged[TABLE_SET_LENGTHS];
        for (int i = 0; i < TABLE_SET_LENGTHS; i++) merged[i] = pending_.freq[i] + c.freq[i];
        Tables both, alone;
        makeTables(merged, &both);
        makeTables(pending_.freq, &alone);
        uint64_t mergedBits = symbolBits(merged, both.lengths) + bestHeader(both.lengths, &unusedDelta);
        uint64_t splitBits = symbolBits(pending_.freq, alone.lengths) +
                             bestHeader(alone.lengths, &unusedDelta) + symbolBits(c.freq, own.lengths) +
                             bestHeader(own.lengths, &unusedDelta) + alone.lengths[SYM_END_OF_BLOCK] + 1 + 4;
        if (mergedBits <= splitBits) {
            pending_.codes.insert(pending_.codes.end(), c.codes.begin(), c.codes.end());
            std::memcpy(pending_.freq, merged, sizeof merged);
            return;
        }
    }
    flushPending();
    pending_ = std::move(c);
    havePending_ = true;
}

void LzBlockWriter::flushPending() {
    if (tablesLive_) {
        // End of block, a new table set follows.
        writeSymbol(SYM_END_OF_BLOCK, current_);
        bits_.put(1, 1);
    }
    bits_.alignToByte();
    Tables t;
    makeTables(pending_.freq, &t);
    bool delta = false;
    bestHeader(t.lengths, &delta);
    if (options_.forceRare) delta = (headerCount_ & 1) != 0;
    header(t.lengths, delta, &bits_);
    headerCount_++;
    std::memcpy(previousLengths_, t.lengths, sizeof previousLengths_);
    current_ = t;
    tablesLive_ = true;
    writeCodes(pending_.codes, current_);
    pending_.codes.clear();
    std::memset(pending_.freq, 0, sizeof pending_.freq);
    havePending_ = false;
}

void LzBlockWriter::writeCodes(const std::vector<Code>& codes, const Tables& t) {
    for (const Code& c : codes) {
        if (c.main != RAW_BYTE) writeSymbol(c.main, t);
        if (c.repeatLength != NONE) writeSymbol(REPEAT_AT + c.repeatLength, t);
        bits_.put(c.extra1, c.bits1);
        if (c.distance != NONE) {
            writeSymbol(DIST_AT + c.distance, t);
            bits_.put(c.extra2, c.bits2);
            if (c.low != NONE) writeSymbol(LOW_AT + c.low, t);
        }
    }
}

void LzBlockWriter::finishFile() {
    if (!chunk_.empty()) processChunk();
    if (havePending_) flushPending();
    if (!tablesLive_) {
        // Nothing coded yet (an empty file): a table set that holds the end code.
        std::memset(pending_.freq, 0, sizeof pending_.freq);
        pending_.codes.clear();
        flushPending();
    }
    // End of file; the second bit tells a following solid file whether it
    // starts with a new table set (1) or goes on with these tables (0).
    // Keeping them costs nothing: a next file that wants new tables ends the
    // block first, and it only knows that once it sees its own data.
    bool keep = options_.forceRare ? fileCount_ % 3 != 2 : true;
    writeSymbol(SYM_END_OF_BLOCK, current_);
    bits_.put(0, 1);
    bits_.put(keep ? 0 : 1, 1);
    bits_.alignToByte();
    tablesLive_ = keep;
    fileCount_++;
}

// A table header: the PPM bit (0), the delta bit, the 20 lengths of the
// code-length code, then the 404 lengths as that code's symbols: 0..15 the
// length (or with delta, its change modulo 16), 16/17 repeat the previous
// length 3..10 / 11..138 times, 18/19 that many zero lengths.
uint64_t LzBlockWriter::header(const uint8_t* lengths, bool delta, BitWriter* w) const {
    struct Item {
        uint8_t symbol, bits, extra;
    };
    Item items[TABLE_SET_LENGTHS];
    int n = 0;
    for (int i = 0; i < TABLE_SET_LENGTHS;) {
        uint8_t v = lengths[i];
        int run = 1;
        while (i + run < TABLE_SET_LENGTHS && run < 138 && lengths[i + run] == v) run++;
        if (v == 0 && run >= 3) {
            items[n++] = run <= 10 ? Item{18, 3, uint8_t(run - 3)} : Item{19, 7, uint8_t(run - 11)};
            i += run;
            continue;
        }
        if (i > 0 && lengths[i - 1] == v && run >= 3) {
            items[n++] = run <= 10 ? Item{16, 3, uint8_t(run - 3)} : Item{17, 7, uint8_t(run - 11)};
            i += run;
            continue;
        }
        uint8_t base = delta ? previousLengths_[i] : 0;
        items[n++] = Item{uint8_t((v - base) & 15), 0, 0};
        i++;
    }
    uint32_t freq[CODE_LENGTH_SYMBOLS] = {};
    for (int k = 0; k < n; k++) freq[items[k].symbol]++;
    uint8_t len[CODE_LENGTH_SYMBOLS];
    uint16_t code[CODE_LENGTH_SYMBOLS];
    buildCodeLengths(freq, CODE_LENGTH_SYMBOLS, MAX_CODE_LENGTH, len);
    buildCanonicalCodes(len, CODE_LENGTH_SYMBOLS, code);

    uint64_t bits = 2;
    if (w) {
        w->put(0, 1);
        w->put(delta ? 1 : 0, 1);
    }
    // The code-length code's lengths, 4 bits each; 15 is an escape: 15, 0 is
    // the length 15 and 15, z with z > 0 is a run of z + 2 zero lengths.
    for (int i = 0; i < CODE_LENGTH_SYMBOLS;) {
        if (len[i] == 0) {
            int run = 1;
            while (i + run < CODE_LENGTH_SYMBOLS && len[i + run] == 0) run++;
            if (run >= 3) {
                if (run > 17) run = 17;
                if (w) {
                    w->put(15, 4);
                    w->put(uint32_t(run - 2), 4);
                }
                bits += 8;
                i += run;
                continue;
            }
        }
        if (w) {
            w->put(len[i], 4);
            if (len[i] == 15) w->put(0, 4);
        }
        bits += len[i] == 15 ? 8 : 4;
        i++;
    }
    for (int k = 0; k < n; k++) {
        if (w) {
            w->put(code[items[k].symbol], len[items[k].symbol]);
            w->put(items[k].extra, items[k].bits);
        }
        bits += len[items[k].symbol] + items[k].bits;
    }
    return bits;
}

uint64_t LzBlockWriter::bestHeader(const uint8_t* lengths, bool* delta) const {
    uint64_t plain = header(lengths, false, nullptr);
    uint64_t changes = header(lengths, true, nullptr);
    *delta = changes < plain;
    return *delta ? changes : plain;
}

}  // namespace zel
