// The PPM context model of PPM blocks: an adaptive order-N model with
// binary contexts, secondary escape estimation and a model that restarts
// when its memory is exhausted, driven by a carry-less range coder.
//
// How the LZ decoder drives it:
//   - a block header with bit 15 set: startPpmBlock(source, ppmEscape) reads
//     the flags byte (bit 5 new model: memory byte follows; bit 6: a new
//     escape byte follows; bits 0-4 order code), then four range-coder bytes.
//     False fails the block header.
//   - every byte of the block: decodeByte(); -1 is corrupt data.
//   - the escape codes after a decoded ppmEscape belong to the LZ decoder.
// The model, its heap and ppmEscape survive from one solid file to the next.
//
// The heap holds the model exactly as the format lays it out (see
// ppm_allocator.h); every reference taken from it is checked before use, so
// damaged data ends in -1, never outside the heap.
#pragma once
#include <cstdint>

#include "unpack/ppm_allocator.h"
#include "unpack/ppm_range_decoder.h"

namespace zel {

constexpr int PPM_MAX_ORDER = 64;

struct SeeContext {
    uint16_t accum;
    uint8_t rate;
    uint8_t countdown;
};

class PpmModel {
public:
    PpmModel();
    PpmModel(const PpmModel&) = delete;
    PpmModel& operator=(const PpmModel&) = delete;

    // Reads a PPM block header from source (which the model keeps for the
    // bytes of the block) and starts or continues the model. escape is the
    // LZ decoder's ppmEscape; bit 6 of the flags replaces it.
    bool startPpmBlock(PpmByteSource& source, int& escape);
    // The next byte of the block, or -1 when the data is corrupt.
    int decodeByte();
    // Plain bytes in a row, each decoded with the steps of codeByte, the
    // coder and the model's hot fields held in registers: stores bytes in
    // out until room bytes are stored, or a stored byte left the source's
    // position beyond stopAfter (More), or the escape byte comes (decoded,
    // not stored: Escape), or the data is corrupt (Corrupt). Returns the
    // count stored.
    enum class RunEnd { More, Escape, Corrupt };
    int decodeRun(uint8_t* out, int room, int escape, int32_t stopAfter, RunEnd* end);
    void releaseHeap() {
        alloc.releaseHeap();
        currentContext = 0;
    }

    // Shared with the encoder: starts the model on a heap of heapBytes.
    void startModel(int order, uint32_t heapBytes);
    // Codes one byte through the model with a range decoder or encoder.
    // symbol is only read when encoding.
    template <class Coder>
    int codeByte(Coder& coder, int symbol);

    PpmRangeDecoder decoder;
    PpmAllocator alloc;

    SeeContext seeTable[25][16];
    SeeContext fixedSee;
    uint32_t currentContext = 0;
    uint32_t longestContext = 0;
    uint32_t matchedState = 0;
    int32_t maskedCount = 0;
    int32_t escapeSeed = 0;
    int32_t orderGap = 0;
    int32_t orderLimit = 0;
    int32_t hitRun = 0;
    int32_t hitRunStart = 0;
    uint8_t symbolMask[256];
    uint8_t maskStamp = 0;
    uint8_t lastHit = 0;
    uint8_t highByteMark = 0;
    uint16_t singleProbs[128][64];
    bool damaged = false;  // a reference or count taken from the heap was bad
    uint32_t restartCount = 0;  // restarts since construction (for tests and benchmarks)

    // Context fields (12 bytes): count at 0, weightTotal at 2 and stateArray
    // at 4 (the sole state overlays bytes 2-7), parent at 8.
    // State fields (6 bytes): byteValue at 0, weight at 1, child at 2.
    uint32_t countOf(uint32_t ctx) const { return alloc.get16(ctx); }
    uint32_t totalOf(uint32_t ctx) const { return alloc.get16(ctx + 2); }
    uint32_t arrayOf(uint32_t ctx) const { return alloc.get32(ctx + 4); }
    uint32_t parentOf(uint32_t ctx) const { return alloc.get32(ctx + 8); }
    uint32_t childOf(uint32_t state) const { return alloc.get32(state + 2); }
    uint8_t& symbolAt(uint32_t state) { return alloc.heap[state]; }
    uint8_t& weightAt(uint32_t state) { return alloc.heap[state + 1]; }

    // A context the model may follow: strictly above the text, at or below
    // the heap end, with a sane count and (several states) a state array
    // that lies whole inside the heap.
    bool validContext(uint32_t ctx) const {
        if (ctx <= alloc.textPos || ctx > alloc.heapEnd) return false;
        uint32_t count = countOf(ctx);
        if (count - 1 > 255) return false;
        if (count == 1) return true;
        uint32_t states = arrayOf(ctx);
        return states > alloc.textPos && alloc.inside(states, (count + 1) / 2 * PPM_UNIT_SIZE);
    }
    // Enough for reading a context's count: in the units area, count 1..256.
    bool validCount(uint32_t ctx) const {
        return ctx > alloc.textPos && ctx <= alloc.heapEnd && countOf(ctx) - 1 <= 255;
    }
    uint32_t findState(uint32_t ctx, int symbol);
    // Cache hints only: they change nothing the model computes.
    static void prefetchAt(const uint8_t* p) {
#if defined(__GNUC__)
        __builtin_prefetch(p);
#else
        (void)p;
#endif
    }
    void prefetch(uint32_t at) const { prefetchAt(alloc.heap + at); }
    // The state array of a context about to be coded (already checked to
    // lie in the heap, or not followed when it is bad).
    void prefetchStates(uint32_t ctx) const {
        if (ctx > alloc.textPos && ctx <= alloc.heapEnd && countOf(ctx) != 1) {
            uint32_t states = arrayOf(ctx);
            if (states < alloc.allocSize) prefetch(states);
        }
    }
    void restartModel();
    void rescale();
    void updateModel();
    uint32_t createSuccessors(bool skip, uint32_t p1);
    void swapStates(uint32_t a, uint32_t b);

    template <class Coder>
    bool codeSingle(Coder& coder, int symbol, uint32_t* low, uint32_t* high);
    template <class Coder>
    bool codeFirst(Coder& coder, int symbol, uint32_t* low, uint32_t* high);
    template <class Coder>
    bool codeMasked(Coder& coder, int symbol, uint32_t* low, uint32_t* high);
    template <class Coder>
    bool codeEscapes(Coder& coder, int symbol);
};

}  // namespace zel
