#include "unpack/lz_decoder.h"

#include <cstdlib>
#include <cstring>

#include "sys/error_state.h"
#include "unpack/lz_tables.h"

namespace zel {

namespace {

// The window is flushed when fewer than this many bytes are free in front
// of the unflushed data.
constexpr uint32_t FLUSH_MARGIN = 260;
// Input margins: a table header wants 25 bytes and one code-length
// symbol 5 (the decode loop's is in lz_decoder_io.cpp).
constexpr int HEADER_MARGIN = 25;
constexpr int LENGTH_MARGIN = 5;
// The LZ run copies matches in pieces of this many bytes, the first few
// whatever the match's length: 32 bytes where a piece is one register, 16
// where it takes two (more is slower there).
constexpr uint32_t COPY_PIECE = 8;
constexpr uint32_t FIRST_PIECES = sizeof(void*) >= 8 ? 4 : 2;
static_assert(LzDecoder::WINDOW_SLACK >= FIRST_PIECES * COPY_PIECE, "pieces may run past the window's end");

}  // namespace

[[gnu::cold]] LzDecoder::LzDecoder(PackedInput& in, UnpackedOutput& out) : packedInput(in), unpackedOutput(out) {
    buildDistanceSlots();
}

[[gnu::cold]] void LzDecoder::attachWindow() {
    if (window == nullptr) {
        window = static_cast<uint8_t*>(checkedAlloc(WINDOW_SIZE + WINDOW_SLACK));
        // Cleared: a damaged stream that refers to bytes never written reads
        // zeros on every run.
        std::memset(window, 0, WINDOW_SIZE + WINDOW_SLACK);
    }
    resetState(false);
}

bool LzDecoder::readFilterRecord(bool ppmForm) {
    recordInput_.ppmForm = ppmForm;
    return filters.readFilterRecord(recordInput_, decodePos, flushedPos);
}

[[gnu::cold]] bool LzDecoder::readBlockHeader() {
    if (input.bytePos > readEnd - HEADER_MARGIN && !fillInput()) return false;
    input.alignToByte();
    uint32_t v = input.peek16();
    if (v & 0x8000) {
        blockKind = BLOCK_PPM;
        return ppm.startPpmBlock(ppmInput_, ppmEscape);
    }
    blockKind = BLOCK_LZ;
    lowOffsetValue = 0;
    lowOffsetRepeat = 0;
    if (!(v & 0x4000)) std::memset(previousLengths, 0, sizeof previousLengths);
    input.skipBits(2);

    uint8_t codeLengths[CODE_LENGTH_SYMBOLS];
    for (int i = 0; i < CODE_LENGTH_SYMBOLS;) {
        uint32_t n = input.getBits(4);
        if (n == 15) {
            uint32_t z = input.getBits(4);
            if (z == 0) {
                codeLengths[i++] = 15;
            } else {
                for (uint32_t k = 0; k < z + 2 && i < CODE_LENGTH_SYMBOLS; k++) codeLengths[i++] = 0;
            }
        } else {
            codeLengths[i++] = uint8_t(n);
        }
    }
    codeLengthTable.buildTable(codeLengths, CODE_LENGTH_SYMBOLS);

    uint8_t lengths[TABLE_SET_LENGTHS];
    for (int i = 0; i < TABLE_SET_LENGTHS;) {
        if (input.bytePos > readEnd - LENGTH_MARGIN && !fillInput()) return false;
        uint32_t s = codeLengthTable.decodeSymbol(input);
        if (s < 16) {
            lengths[i] = uint8_t((s + previousLengths[i]) & 15);
            i++;
        } else if (s < 18) {
            uint32_t count = s == 16 ? input.getBits(3) + 3 : input.getBits(7) + 11;
            // A repeat as the very first length has nothing to repeat: the
            // format never sends it, and we repeat a length of 0.
            uint8_t previous = i > 0 ? lengths[i - 1] : 0;
            for (; count > 0 && i < TABLE_SET_LENGTHS; count--) lengths[i++] = previous;
        } else {
            uint32_t count = s == 18 ? input.getBits(3) + 3 : input.getBits(7) + 11;
            for (; count > 0 && i < TABLE_SET_LENGTHS; count--) lengths[i++] = 0;
        }
    }
    tablesValid = true;
    if (input.bytePos > readEnd) return false;

    const uint8_t* l = lengths;
    mainTable.buildTable(l, MAIN_SYMBOLS, mainEntries);
    l += MAIN_SYMBOLS;
    distanceTable.buildTable(l, DISTANCE_SYMBOLS, distanceEntries);
    l += DISTANCE_SYMBOLS;
    lowDistanceTable.buildTable(l, LOW_DISTANCE_SYMBOLS);
    l += LOW_DISTANCE_SYMBOLS;
    repeatLengthTable.buildTable(l, REPEAT_LENGTH_SYMBOLS, repeatLengthEntries);
    std::memcpy(previousLengths, lengths, sizeof previousLengths);
    return true;
}

void LzDecoder::decodeFile(int version, bool solid) {
    if (version != 29 && version != 36) return;
    resetState(solid);
    if (!fillInput()) return;
    if ((!solid || !tablesValid) && !readBlockHeader()) return;

    for (;;) {
        if (decodePos > WINDOW_MASK) windowWrapped = true;
        decodePos &= WINDOW_MASK;
        if (input.bytePos > readLimit && !fillInput()) break;
        if (flushedPos != decodePos && ((flushedPos - decodePos) & WINDOW_MASK) < FLUSH_MARGIN) {
            flushWindow();
            if (writtenSize > unpackedSize) return;
        }
        const uint32_t before = decodePos;
        bool goOn = blockKind == BLOCK_PPM ? decodePpmStep() : decodeLzRun();
        // A step stays short of a whole turn of the window: the position
        // only falls when a match was copied across the end.
        if (decodePos < before) windowWrapped = true;
        if (!goOn) break;
    }
    flushWindow();
}

void LzDecoder::pushDistance(uint32_t distance) {
    recentDistances[3] = recentDistances[2];
    recentDistances[2] = recentDistances[1];
    recentDistances[1] = recentDistances[0];
    recentDistances[0] = distance;
}

#if defined(__GNUC__) || defined(__clang__)
#define ZEL_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define ZEL_ALWAYS_INLINE inline
#endif

// The format copies a match one byte at a time, both indexes taken modulo
// the window size, so that an overlapping match (distance < length) repeats
// its pattern. Whole pieces give the same bytes whenever the source and
// destination ranges both lie inside the window without wrapping; only then
// is the window addressed unmasked (PPM matches reach 287 bytes, more than
// the 260-byte margin the format's own test assumes, which would let them
// run past the window end). Returns the new decode position.
ZEL_ALWAYS_INLINE uint32_t LzDecoder::copyBytes(uint8_t* win, uint32_t dp, uint32_t length, uint32_t distance) {
    uint32_t src = (dp - distance) & WINDOW_MASK;
    if (length <= WINDOW_SIZE - src && dp < WINDOW_SIZE && length <= WINDOW_SIZE - dp) {
        uint8_t* d = win + dp;
        const uint8_t* s = win + src;
        uint32_t apart = dp - src;  // the distance as the window sees it
        if (src >= dp) {
            // The source lies ahead (an older window cycle) or is the
            // destination itself: every byte is read before it is written.
            std::memmove(d, s, length);
        } else if (apart >= length) {
            if (length > 16) {
                std::memcpy(d, s, length);
            } else if (length >= 8) {
                std::memcpy(d, s, 8);
                std::memcpy(d + length - 8, s + length - 8, 8);
            } else if (length >= 4) {
                std::memcpy(d, s, 4);
                std::memcpy(d + length - 4, s + length - 4, 4);
            } else {
                for (uint32_t n = length; n > 0; n--) *d++ = *s++;
            }
        } else if (apart >= 8) {
            // Each 8-byte piece reads only bytes written before it.
            uint32_t n = length;
            while (n >= 8) {
                std::memcpy(d, s, 8);
                d += 8;
                s += 8;
                n -= 8;
            }
            while (n--) *d++ = *s++;
        } else if (apart == 1) {
            std::memset(d, *s, length);
        } else {
            for (uint32_t n = length; n > 0; n--) *d++ = *s++;
        }
        return dp + length;
    }
    for (; length > 0; length--) {
        win[dp & WINDOW_MASK] = win[src];
        src = (src + 1) & WINDOW_MASK;
        dp = (dp + 1) & WINDOW_MASK;
    }
    return dp;
}

uint32_t LzDecoder::copyInWindow(uint8_t* win, uint32_t dp, uint32_t length, uint32_t distance) {
    return copyBytes(win, dp, length, distance);
}

namespace {

// The common LZ match: source and destination inside the window without
// wrapping, at least one piece apart. Pieces of 8 bytes are copied from the
// front, each reading only bytes already final, and the last ones may run
// up to WINDOW_SLACK bytes past the match (into the window's slack at its
// end): the bytes there are read first and put back after, since an older
// window cycle still lives there.
ZEL_ALWAYS_INLINE bool piecewise(uint32_t dp, uint32_t length, uint32_t distance) {
    return distance <= dp && distance >= COPY_PIECE && length <= WINDOW_SIZE - dp;
}

ZEL_ALWAYS_INLINE void copyPieces(uint8_t* d, const uint8_t* s, uint32_t length) {
    uint8_t* const end = d + length;
    uint8_t saved[FIRST_PIECES * COPY_PIECE];
    std::memcpy(saved, end, FIRST_PIECES * COPY_PIECE);
    // The first pieces whatever the length: most matches need no more, and
    // the loop's exit is then mostly foreseen (a loop from the first piece
    // on mispredicts its exit on nearly every match).
    for (uint32_t i = 0; i < FIRST_PIECES; i++) std::memcpy(d + i * COPY_PIECE, s + i * COPY_PIECE, COPY_PIECE);
    d += FIRST_PIECES * COPY_PIECE;
    s += FIRST_PIECES * COPY_PIECE;
    while (d < end) {
        std::memcpy(d, s, COPY_PIECE);
        d += COPY_PIECE;
        s += COPY_PIECE;
    }
    std::memcpy(end, saved, FIRST_PIECES * COPY_PIECE);
}

}  // namespace

// Everything else goes the byte rule's way.
ZEL_ALWAYS_INLINE uint32_t LzDecoder::copyRunMatch(uint8_t* win, uint32_t dp, uint32_t length, uint32_t distance) {
    if (piecewise(dp, length, distance)) {
        copyPieces(win + dp, win + dp - distance, length);
        return dp + length;
    }
    return copyInWindow(win, dp, length, distance);
}

uint32_t LzDecoder::copyInRun(uint8_t* win, uint32_t dp, uint32_t length, uint32_t distance) {
    return copyRunMatch(win, dp, length, distance);
}

namespace {

inline uint64_t loadBigEndian64(const uint8_t* p) {
#if defined(__GNUC__) || defined(__clang__)
    uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
#else
    uint64_t v = 0;
    for (int i = 0; i < 8; i++) v = v << 8 | p[i];
    return v;
#endif
}

}  // namespace

// The first position from dp on (dp < WINDOW_SIZE) where the decode loop's
// flush test holds, or the window's end: the test holds where flushedPos
// lies 1 to FLUSH_MARGIN - 1 bytes ahead (modulo the window).
uint32_t LzDecoder::runLimit(uint32_t dp) const {
    uint32_t gap = (flushedPos - dp) & WINDOW_MASK;
    if (gap == 0) gap = WINDOW_SIZE;
    uint32_t limit = gap > FLUSH_MARGIN - 1 ? dp + (gap - (FLUSH_MARGIN - 1)) : dp;
    return limit < WINDOW_SIZE ? limit : WINDOW_SIZE;
}

// Decodes LZ symbols for as long as the decode loop would have nothing else
// to do before the next one: no window wrap, no refill, no flush due. The
// input is read meanwhile through a 64-bit register holding the next bits
// at its top (the same bits, in the same order, as bytePos and bitPos give);
// the positions are written back before anything else looks at them.
// False ends the file; true hands back to the loop's checks.
bool LzDecoder::decodeLzRun() {
    const uint8_t* buf = input.buffer;
    uint8_t* win = window;
    uint32_t dp = decodePos;
    const uint32_t flushed = flushedPos;
    // The loop's refill test, bytePos > readLimit, on bit positions.
    const int64_t limitBits = (int64_t(readLimit) + 1) * 8;
    // While dp stays in [start, start + span) and next at most at the
    // refill position, none of the tests below can hold: one test on each
    // does (bitPosition is at most 8 * (next - buf)).
    const uint32_t start = dp;
    const uint32_t span = runLimit(dp) - dp;
    const uint8_t* const nextLimit = buf + readLimit;

    // Whole bytes up to next are in bitbuf; bitsLeft of its top bits are
    // still unread. Loading a word past next again only ORs in the same bits
    // at the same places.
    const uint8_t* next = buf + input.bytePos;
    uint64_t bitbuf = 0;
    int bitsLeft = 0;
    auto refill = [&] {
        bitbuf |= loadBigEndian64(next) >> bitsLeft;
        next += (63 - bitsLeft) >> 3;
        bitsLeft |= 56;
    };
    auto entry = [&](const HuffmanTable& table) { return table.entryFor(uint32_t(bitbuf >> 48)); };
    // Takes an entry's code and extra bits; returns the extra bits.
    auto take = [&](uint32_t e) {
        uint32_t n = e & ENTRY_TAKEN_MASK;  // 1..29
        uint32_t top = uint32_t(bitbuf >> 32) >> (32 - n);
        bitbuf <<= n;
        bitsLeft -= int(n);
        return top & ((1u << (e >> 5 & 31)) - 1);
    };
    auto bitPosition = [&] { return int64_t(next - buf) * 8 - bitsLeft; };
    auto writeBack = [&] {
        int64_t at = bitPosition();
        input.bytePos = int32_t(at >> 3);
        input.bitPos = int32_t(at & 7);
        decodePos = dp;
    };
    refill();
    bitbuf <<= input.bitPos;
    bitsLeft -= input.bitPos;

    for (;;) {
        // At least 10 bits are left here (a new match takes at most 44 after
        // its refill): the quick lookup goes ahead of the refill, which only
        // adds bits below those.
        uint32_t e = mainTable.quickEntry(uint32_t(bitbuf >> (64 - HUFFMAN_QUICK_BITS)));
        refill();
        if (e == 0) e = mainTable.slowEntry(uint32_t(bitbuf >> 48));
        if (e < (SYM_END_OF_BLOCK << ENTRY_VALUE_SHIFT)) {
            bitbuf <<= e & ENTRY_TAKEN_MASK;
            bitsLeft -= int(e & ENTRY_TAKEN_MASK);
            win[dp++] = uint8_t(e >> ENTRY_VALUE_SHIFT);
        } else {
            uint32_t length, distance;
            const uint32_t value = e >> ENTRY_VALUE_SHIFT;
            const uint32_t extra = take(e);
            if (value >= MATCH_ENTRY) {
                length = value - MATCH_ENTRY + extra;
                // At most 20 of 56 bits are taken: the distance's quick lookup
                // too goes ahead of the refill.
                uint32_t de = distanceTable.quickEntry(uint32_t(bitbuf >> (64 - HUFFMAN_QUICK_BITS)));
                refill();  // at most 15 + 14 + 15 bits follow
                if (de == 0) de = distanceTable.slowEntry(uint32_t(bitbuf >> 48));
                distance = de >> ENTRY_VALUE_SHIFT;
                const uint32_t high = take(de);
                if (distance < LOW_DIGIT_DISTANCE) {
                    distance += high;
                } else {
                    distance += high << LOW_DIGIT_BITS;
                    if (lowOffsetRepeat > 0) {
                        lowOffsetRepeat--;
                        distance += uint32_t(lowOffsetValue);
                    } else {
                        const uint32_t le = entry(lowDistanceTable);
                        take(le);
                        const uint32_t d = le >> ENTRY_VALUE_SHIFT;
                        if (d == LOW_DIGIT_REPEAT) {
                            lowOffsetRepeat = 15;
                            distance += uint32_t(lowOffsetValue);
                        } else {
                            distance += d;
                            lowOffsetValue = int32_t(d);
                        }
                    }
                }
                length += uint32_t(distance >= BONUS_DISTANCE_1) + uint32_t(distance >= BONUS_DISTANCE_2);
                pushDistance(distance);
            } else if (value >= SHORT_ENTRY) {
                length = SHORT_MATCH_LENGTH;
                distance = value - SHORT_ENTRY + extra;
                pushDistance(distance);
            } else if (value >= SYM_RECENT) {
                // The chosen distance moves to the front, the ones before it
                // one place back (selects rather than a loop: k is random).
                const uint32_t k = value - SYM_RECENT;
                uint32_t* r = recentDistances;
                distance = r[k];
                r[3] = k >= 3 ? r[2] : r[3];
                r[2] = k >= 2 ? r[1] : r[2];
                r[1] = k >= 1 ? r[0] : r[1];
                r[0] = distance;
                const uint32_t re = entry(repeatLengthTable);
                length = (re >> ENTRY_VALUE_SHIFT) + take(re);
            } else if (value == SYM_REPEAT_LAST) {
                // Nothing to repeat before the first match: a copy of 0 bytes.
                length = previousMatchLength;
                distance = previousMatchDistance;
            } else {
                writeBack();
                if (value == SYM_FILTER) return readFilterRecord(false);
                // End of block: 1 = a new table header follows; 0, x = the file
                // ends, and x = 1 makes the next solid file read new tables.
                if (input.getBits(1)) {
                    tablesValid = false;
                    return readBlockHeader();
                }
                tablesValid = input.getBits(1) == 0;
                return false;
            }
            previousMatchDistance = distance;
            previousMatchLength = length;
            dp = copyRunMatch(win, dp, length, distance);
        }
        if (dp - start < span && next <= nextLimit) continue;
        if (bitPosition() >= limitBits || dp >= WINDOW_SIZE ||
            (flushed != dp && ((flushed - dp) & WINDOW_MASK) < FLUSH_MARGIN))
            break;
    }
    writeBack();
    return true;
}

bool LzDecoder::decodePpmStep() {
    // Plain bytes in a row for as long as the decode loop would have
    // nothing else to do before the next one: the run stops where the
    // loop's refill test or its flush test would hold, or at the window's
    // end (decodePos grows by one per byte, so it stops exactly there).
    PpmModel::RunEnd end;
    decodePos += uint32_t(ppm.decodeRun(window + decodePos, int(runLimit(decodePos) - decodePos), ppmEscape,
                                        readLimit, &end));
    if (end == PpmModel::RunEnd::Corrupt) {
        ppmFailed = true;
        return false;
    }
    if (end == PpmModel::RunEnd::More) return true;
    int code = ppm.decodeByte();
    switch (code) {
    case 0:
        return readBlockHeader();
    case 2:
    case -1:
        return false;
    case 3:
        return readFilterRecord(true);
    case 4: {
        uint32_t distance = 0;
        int b = 0;
        for (int i = 0; i < 4; i++) {
            b = ppm.decodeByte();
            if (b < 0) return false;
            if (i < 3) distance = distance << 8 | uint32_t(b);
        }
        copyMatch(uint32_t(b) + 32, distance + 2);
        return true;
    }
    case 5: {
        int n = ppm.decodeByte();
        if (n < 0) return false;
        copyMatch(uint32_t(n) + 4, 1);
        return true;
    }
    default:
        window[decodePos++] = uint8_t(ppmEscape);
        return true;
    }
}

void LzDecoder::copyMatch(uint32_t length, uint32_t distance) {
    decodePos = copyInWindow(window, decodePos, length, distance);
}

// Writes the decoded bytes from flushedPos up to decodePos; the filter
// records run every pending filter whose block is complete on the way and
// write its output in place of the block.
void LzDecoder::flushWindow() { filters.flushWindow(window, decodePos, flushedPos, output_); }

}  // namespace zel
