/*
 * Decodes a PPM-compressed byte stream. startPpmBlock reads a block header, starts the range
 * decoder and, when asked, builds a fresh model in the heap that PpmAllocator carves up. decodeRun
 * then decodes symbols one context at a time: a context with one state is coded against the
 * singleProbs cells, and a larger one against its states' weights. Escapes go to codeEscapes;
 * after each symbol the decoder either steps to the state's child or calls updateModel.
 * updateModel adds the symbol to the longer contexts, creates successor contexts and restarts the
 * model when the heap runs out. All steps share the allocator's heap, currentContext,
 * matchedState, orderGap and the symbolMask/maskStamp exclusion marks.
 */
#include "unpack/ppm_model.h"

#include <climits>
#include <cstring>

#include "unpack/ppm_model_impl.h"

namespace zel {

// Used only by restartModel: column k of every singleProbs row starts at 0x4000 minus this value
// divided by (row + 2), so rows for larger weights start closer to 0x4000.
static const uint16_t SINGLE_SEED_TABLE[8] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3,
                                              0x64A1, 0x5ABC, 0x6632, 0x6051};

namespace ppm {
// One table shared by all models; since every constructor writes identical values, building a
// second model leaves it unchanged.
ByteTables TABLES;
}

[[gnu::cold]] PpmModel::PpmModel() {
    // Every model writes the same values. seeRow: 0, 1, 2 once each, then
    // each v from 3 on v - 2 times.
    for (int i = 0, v = 0, left = 1; i < 256; i++) {
        // Indexed by a parent's state count minus 1: a count of 1 gives 0, 2 gives 2, 3 to 11 give
        // 4, and 12 or more give 6.
        ppm::TABLES.binColumn[i] = uint8_t(2 * ((i > 0) + (i > 1) + (i > 10)));
        // 8 for symbols 64 and above, 0 below; it is added into singleProbs column indices.
        ppm::TABLES.highByteMark[i] = uint8_t(8 * (i >= 64));
        // Traced: seeRow[0..2] = 0, 1, 2, seeRow[3] = 3, seeRow[4..5] = 4 and seeRow[6..8] = 5.
        ppm::TABLES.seeRow[i] = uint8_t(v);
        if (--left == 0) {
            v++;
            left = v < 3 ? 1 : v - 2;
        }
    }
    std::memset(seeTable, 0, sizeof seeTable);
    fixedSee = SeeContext{0, 7, 0};
    std::memset(symbolMask, 0, sizeof symbolMask);
    std::memset(singleProbs, 0, sizeof singleProbs);
}

// Flag bit 0x20 asks for a new model, with a heap-size byte and the order in the low five bits.
// Bit 0x40 brings a new escape byte. Without 0x20, the block goes on with the model already held.
// False means the source ran dry or no usable model exists.
[[gnu::cold]] bool PpmModel::startPpmBlock(PpmByteSource& source, int& escape) {
    decoder.source = &source;
    int flags = source.nextByte();
    if (flags < 0) return false;
    int mb = 0;
    if (flags & 0x20) {
        mb = source.nextByte();
        if (mb < 0) return false;
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
        // Fuzzing builds: heaps of 1 to 4 MB. The sanitizers set up and tear
        // down a heap at a cost per megabyte, which at the 256 MB a header
        // may ask for would dwarf the work of decoding the input.
        mb &= 3;
#endif
    } else if (alloc.heapSize == 0) {
        // Without a new-model flag there must already be a heap to continue from.
        return false;
    }
    if (flags & 0x40) {
        int e = source.nextByte();
        if (e < 0) return false;
        escape = e;
    }
    // The header bytes come before the range coder's first bytes, so the coder can only start once
    // they are read.
    if (!decoder.start()) return false;
    if (flags & 0x20) {
        int order = (flags & 0x1F) + 1;
        // Orders above 16 are spread out: low bits 0x1F give 32, which becomes 16 + 16 * 3 = 64.
        if (order > 16) order = 16 + (order - 16) * 3;
        // Order 1 is refused, and the heap is dropped so no later block can continue it.
        if (order == 1) {
            releaseHeap();
            return false;
        }
        // The size byte counts megabytes minus one: 0 asks for 1 MB and 255 for 256 MB.
        startModel(order, uint32_t(mb + 1) << 20);
    }
    return currentContext != 0;
}

// Escape -1 matches no symbol and INT32_MAX never stops on position, so the run ends after one
// byte or on corruption.
int PpmModel::decodeByte() {
    uint8_t byte;
    RunEnd end;
    return decodeRun(&byte, 1, -1, INT32_MAX, &end) == 1 ? byte : -1;
}

// The steps of codeByte for the decoder, in the same order and with the same
// checks, written for a run of bytes: the range coder, the input position
// and the model's hot fields live in locals (every byte stored in the heap
// would otherwise make the compiler reload each field it reads after it) and
// are handed back to the fields around the rarer steps that use them
// (codeEscapes, rescale, updateModel). A target (value - base) / width is
// below b exactly when value - base < b * width, which needs no division;
// b * width stays below the width before its division, so it cannot
// overflow.
namespace {
// Reads through a raw pointer, so decodeRun can read its local copy of alloc.heap without touching
// the allocator object.
inline uint32_t load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
}  // namespace

int PpmModel::decodeRun(uint8_t* out, int room, int escape, int32_t stopAfter, RunEnd* end) {
    // The damage flag covers one run only; anything earlier has already been reported.
    damaged = false;
    // No model (or a released one): nothing else is looked at, not even the
    // source of the block that started it.
    if (currentContext <= alloc.textPos || currentContext > alloc.heapEnd) {
        *end = RunEnd::Corrupt;
        return 0;
    }
    PpmByteSource* const source = decoder.source;
    int32_t* const position = source->position;
    // Without a buffer to read directly every byte comes from nextByte.
    const int32_t direct = position ? source->directLimit : -1;
    int32_t pos = position ? *position : 0;
    uint8_t* const heap = alloc.heap;
    const uint32_t heapEnd = alloc.heapEnd;
    uint8_t* const outEnd = out + (room > 1 ? room : 1);
    uint8_t* next = out;
    uint32_t base, value, width, textPos, ctx, ms, hits;
    int32_t gap, run;
    bool failed;
    bool bad = false;  // a reference or a free list in the heap was damaged
    // load and save must bracket every call that reads or writes these fields (rescale,
    // codeEscapes, updateModel, shiftIn), or the locals and the fields drift apart.
    auto load = [&] {
        base = decoder.base;
        value = decoder.value;
        width = decoder.width;
        failed = decoder.failed;
        if (position) pos = *position;
        textPos = alloc.textPos;
        ctx = currentContext;
        ms = matchedState;
        gap = orderGap;
        run = hitRun;
        hits = lastHit;
    };
    auto save = [&] {
        decoder.base = base;
        decoder.value = value;
        decoder.width = width;
        decoder.failed = failed;
        if (position) *position = pos;
        currentContext = ctx;
        matchedState = ms;
        orderGap = gap;
        hitRun = run;
        lastHit = uint8_t(hits);
    };
    load();
    for (;;) {
        // Every pass validates ctx again, because a child or updateModel can hand back any offset.
        if (ctx <= textPos || ctx > heapEnd) goto corrupt;
        uint32_t sym, child;
        const uint32_t count = load16(heap + ctx);
        if (count == 1) {
            // codeSingle. The sole state is nearly always the one coded: its
            // child, the next context then, is fetched meanwhile.
            child = load32(heap + ctx + 4);
            if (child <= heapEnd) prefetchAt(heap + child);
            // The mark is taken from the previous symbol, which ms still names; it is also stored
            // in the field for the steps that read it later.
            const uint8_t mark = ppm::TABLES.highByteMark[heap[ms]];
            highByteMark = mark;
            const uint32_t parent = load32(heap + ctx + 8);
            if (parent <= textPos || parent > heapEnd) goto corrupt;
            // The parent's state count minus 1 must fall in 0..255; unsigned wrap also catches a
            // count of 0.
            const uint32_t column = load16(heap + parent) - 1;
            if (column > 255) goto corrupt;
            const uint32_t weight = heap[ctx + 3];
            // Unsigned wrap rejects weight 0 as well as weights above 128.
            if (weight - 1 > 127) goto corrupt;
            // The update will search this parent's state array only when the parent has more than
            // one state, so only then is the array fetched.
            if ((gap != 0 || child <= textPos) && column != 0 && weight < 30) {
                // The update after this symbol looks it up in the parent.
                const uint32_t parentStates = load32(heap + parent + 4);
                if (parentStates <= heapEnd) prefetchAt(heap + parentStates);
            }
            sym = heap[ctx + 2];
            // Row weight - 1. Column = binColumn (0 to 6) + hits (0 or 1) + mark (0 or 8) + 16 for
            // a high symbol + 32 while run is negative, since the sign bit lands on bit 5 after >>
            // 26. The largest index is 6 + 1 + 8 + 16 + 32 = 63.
            uint16_t& cell = singleProbs[weight - 1][ppm::TABLES.binColumn[column] + hits + mark +
                                                     2 * ppm::TABLES.highByteMark[sym] + ((run >> 26) & 0x20)];
            // b is the sole state's probability out of 0x4000, so width is split 14 bits deep.
            const uint32_t b = cell;
            width >>= 14;
            if (width == 0) goto corrupt;
            if (value - base < b * width) {
                width *= b;
                // For example, with b = 8192 a hit adds 128 - 64 = 64, making 8256, while a miss
                // takes 64 away, leaving 8128.
                cell = uint16_t(b + 128 - ((b + 32) >> 7));
                hits = 1;
                // The increment is done in unsigned arithmetic so a long run wraps instead of
                // overflowing a signed int.
                run = int32_t(uint32_t(run) + 1);
                ms = ctx + 2;
                if (weight < 128) heap[ctx + 3] = uint8_t(weight + 1);
            } else {
                base += width * b;
                width *= 0x4000 - b;
                cell = uint16_t(b - ((b + 32) >> 7));
                escapeSeed = ppm::ESCAPE_SEED_TABLE[cell >> 10];
                // The escaped symbol is masked, so codeEscapes excludes it from the shorter
                // contexts.
                maskedCount = 1;
                symbolMask[sym] = maskStamp;
                hits = 0;
                ms = 0;
            }
        } else {
            // codeFirst.
            if (count - 1 > 255) goto corrupt;
            const uint32_t first = load32(heap + ctx + 4);
            // Two 6-byte states fit in a 12-byte unit: a count of 5 needs 3 units, 36 bytes.
            if (first <= textPos || !alloc.inside(first, (count + 1) / 2 * PPM_UNIT_SIZE)) goto corrupt;
            const uint32_t total = load16(heap + ctx + 2);
            width /= total;
            if (width == 0) goto corrupt;
            const uint32_t x = value - base;
            // A target at or beyond the context's total cannot name any state or the escape.
            if (x >= total * width) goto corrupt;
            uint32_t h = heap[first + 1];
            // The first state is the likeliest; its child is fetched meanwhile.
            const uint32_t likely = load32(heap + first + 2);
            if (likely <= heapEnd) prefetchAt(heap + likely);
            if (h >= total || x < h * width) {
                width *= h;
                // hits is 1 only when the first state holds more than half the total.
                hits = 2 * h > total;
                run = int32_t(uint32_t(run) + hits);
                ms = first;
                heap[first + 1] = uint8_t(h + 4);
                alloc.put16(ctx + 2, total + 4);
                // Weights stay small enough for a byte: past 124, rescale halves the context.
                if (h + 4 > 124) {
                    save();
                    rescale();
                    ms = matchedState;
                    bad = alloc.damaged;  // a free list found damaged
                }
            } else {
                // The escape branch below reads the previous symbol through ms, so a zero ms is
                // refused.
                if (ms == 0) goto corrupt;
                // Cumulative weights are summed until they pass the target, searching linearly
                // from the second state.
                const uint32_t target = x / width;
                hits = 0;
                uint32_t p = first, i = 1;
                for (; i < count; i++) {
                    p += 6;
                    h += heap[p + 1];
                    if (h > target) break;
                }
                if (i < count) {
                    if (h > total) goto corrupt;
                    const uint32_t w = heap[p + 1];
                    base += width * (h - w);
                    width *= w;
                    ms = p;
                    heap[p + 1] = uint8_t(w + 4);
                    alloc.put16(ctx + 2, total + 4);
                    // p - 5 is the previous state's weight; swapping one place per hit keeps the
                    // array roughly sorted by falling weight.
                    if (w + 4 > heap[p - 5]) {
                        swapStates(p, p - 6);
                        ms = p - 6;
                        if (w + 4 > 124) {
                            save();
                            rescale();
                            ms = matchedState;
                            bad = alloc.damaged;
                        }
                    }
                } else {
                    // At least one count must be left for the escape.
                    if (h >= total) goto corrupt;
                    highByteMark = ppm::TABLES.highByteMark[heap[ms]];
                    base += width * h;
                    width *= total - h;
                    // Every state of this context is masked, so codeEscapes codes the symbol only
                    // among the others.
                    for (p = first, i = 0; i < count; i++, p += 6) symbolMask[heap[p]] = maskStamp;
                    maskedCount = int32_t(count);
                    ms = 0;
                }
            }
            if (ms != 0) {
                sym = heap[ms];
                child = load32(heap + ms + 2);
            }
        }
        // codeEscapes works on the fields, so the locals are saved first; afterwards ms is read as
        // the decoded symbol's state.
        if (ms == 0) {
            save();
            if (!codeEscapes(decoder, 0)) goto corruptSaved;
            load();
            bad = bad || alloc.damaged;  // a rescale on the way
            sym = heap[ms];
            child = load32(heap + ms + 2);
        }
        // The fast path: with no order gap and a real context as child, the model needs no update.
        if (gap == 0 && child > textPos) {
            ctx = longestContext = child;
        } else {
            save();
            updateModel();
            // A restart inside updateModel leaves maskStamp at 0; the stamp is reset here and the
            // marks cleared so no old mark matches.
            if (maskStamp == 0) {
                maskStamp = 1;
                std::memset(symbolMask, 0, sizeof symbolMask);
            }
            load();
            bad = bad || damaged || alloc.damaged;
        }
        // PpmRangeDecoder::normalize; where the buffer's direct bytes end,
        // the coder's own steps carry on from the same state.
        while (PpmRangeDecoder::wantsByte(base, width, failed)) {
            // Past the directly readable bytes, the coder's own steps finish normalizing from the
            // saved state.
            if (pos > direct) {
                save();
                decoder.shiftIn();
                decoder.normalize();
                load();
                break;
            }
            value = value << 8 | source->buffer[pos++];
            width <<= 8;
            base <<= 8;
        }
        // The allocator's flag is cleared so the next run does not inherit this damage.
        if (failed || bad) {
            alloc.damaged = false;
            goto corrupt;
        }
        // The escape byte ends the run and is not stored.
        if (int(sym) == escape) {
            *end = RunEnd::Escape;
            break;
        }
        *next++ = uint8_t(sym);
        if (next == outEnd || pos > stopAfter) {
            *end = RunEnd::More;
            break;
        }
    }
    save();
    return int(next - out);
// Corruption found after codeEscapes has already saved the locals jumps past this save, so the
// fields it left are not overwritten.
corrupt:
    save();
corruptSaved:
    *end = RunEnd::Corrupt;
    return int(next - out);
}

// obtainHeap keeps a heap already held at this size; restartModel then rebuilds the model from
// scratch.
void PpmModel::startModel(int order, uint32_t heapBytes) {
    alloc.obtainHeap(heapBytes);
    maskStamp = 1;
    orderLimit = order;
    restartModel();
    fixedSee.rate = 7;
}

// The root context holds all 256 symbols at weight 1 with a total of 257 and parent 0. Its 256
// six-byte states take 128 units. hitRunStart is -(min(order, 12)) - 1, for example -7 for order
// 6; the negative run selects the upper half of the singleProbs columns.
[[gnu::cold]] void PpmModel::restartModel() {
    restartCount++;
    std::memset(symbolMask, 0, sizeof symbolMask);
    alloc.initialise();
    hitRunStart = -(orderLimit < 12 ? orderLimit : 12) - 1;

    uint32_t ctx = alloc.allocContext();
    currentContext = longestContext = ctx;
    alloc.put32(ctx + 8, 0);
    orderGap = orderLimit;
    alloc.put16(ctx, 256);
    alloc.put16(ctx + 2, 257);
    uint32_t states = alloc.takeUnits(128);
    alloc.put32(ctx + 4, states);
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t s = states + 6 * i;
        alloc.heap[s] = uint8_t(i);
        alloc.heap[s + 1] = 1;
        alloc.put32(s + 2, 0);
    }
    matchedState = states;
    hitRun = hitRunStart;
    lastHit = 0;

    for (int i = 0; i < 128; i++)
        for (int k = 0; k < 8; k++)
            for (int m = 0; m < 64; m += 8)
                singleProbs[i][k + m] = uint16_t(0x4000 - SINGLE_SEED_TABLE[k] / (i + 2));
    // Each SEE cell starts from (5 * i + 10) * 8, for example 80 for row 0.
    for (int i = 0; i < 25; i++)
        for (int k = 0; k < 16; k++) seeTable[i][k] = SeeContext{uint16_t((5 * i + 10) * 8), 3, 4};
}

// A single-state context keeps its state inline at ctx + 2. Otherwise the array is searched
// linearly; 0 means the symbol is absent.
uint32_t PpmModel::findState(uint32_t ctx, int symbol) {
    uint32_t count = countOf(ctx);
    if (count == 1) return ctx + 2;
    uint32_t p = arrayOf(ctx);
    for (uint32_t i = 0; i < count; i++, p += 6)
        if (symbolAt(p) == symbol) return p;
    return 0;
}

void PpmModel::swapStates(uint32_t a, uint32_t b) {
    uint8_t t[6];
    std::memcpy(t, alloc.heap + a, 6);
    std::memcpy(alloc.heap + a, alloc.heap + b, 6);
    std::memcpy(alloc.heap + b, t, 6);
}

// The matched state is first bubbled to the front. Weights are then halved, rounding up when
// orderGap is nonzero, and re-sorted by falling weight. esc tracks the part of the total that
// belongs to no state. For example, a weight of 125 with adder 1 becomes (129 + 1) >> 1 = 65.
void PpmModel::rescale() {
    uint32_t ctx = currentContext;
    uint32_t oldCount = countOf(ctx);
    uint32_t first = arrayOf(ctx);
    for (uint32_t p = matchedState; p > first; p -= 6) swapStates(p, p - 6);
    uint32_t w = weightAt(first) + 4;
    uint32_t total = totalOf(ctx) + 4;
    int32_t esc = int32_t(total) - int32_t(w);
    uint32_t adder = orderGap != 0;
    w = (w + adder) >> 1;
    weightAt(first) = uint8_t(w);
    total = w;
    for (uint32_t i = 1; i < oldCount; i++) {
        uint32_t p = first + 6 * i;
        uint32_t old = weightAt(p);
        esc -= int32_t(old);
        uint32_t nw = (old + adder) >> 1;
        weightAt(p) = uint8_t(nw);
        total += nw;
        if (nw > weightAt(p - 6)) {
            uint8_t moving[6];
            std::memcpy(moving, alloc.heap + p, 6);
            uint32_t q = p;
            do {
                std::memcpy(alloc.heap + q, alloc.heap + q - 6, 6);
                q -= 6;
            } while (q != first && nw > weightAt(q - 6));
            std::memcpy(alloc.heap + q, moving, 6);
        }
    }
    uint32_t count = oldCount;
    // Trailing states halved to 0 are dropped, and each one adds 1 to esc.
    if (weightAt(first + 6 * (count - 1)) == 0) {
        uint32_t zeros = 0;
        while (zeros < count - 1 && weightAt(first + 6 * (count - 1 - zeros)) == 0) zeros++;
        count -= zeros;
        esc += int32_t(zeros);
        alloc.put16(ctx, count);
        if (count == 1) {
            uint8_t sole[6];
            std::memcpy(sole, alloc.heap + first, 6);
            uint32_t sw = sole[1];
            // The sole state's weight and esc are halved together: sw 40 with esc 5 gives 20 with
            // esc 2, then 10 with esc 1, and the loop stops.
            do {
                sw -= sw >> 1;
                esc >>= 1;
            } while (esc > 1);
            sole[1] = uint8_t(sw);
            // The state is copied aside before the array is freed, then written inline into the
            // context.
            alloc.freeUnits(first, int(oldCount + 1) / 2);
            std::memcpy(alloc.heap + ctx + 2, sole, 6);
            matchedState = ctx + 2;
            return;
        }
    }
    // Halves esc, rounding up: 7 becomes 4.
    esc -= esc >> 1;
    alloc.put16(ctx + 2, total + uint32_t(esc));
    uint32_t oldUnits = (oldCount + 1) / 2, newUnits = (count + 1) / 2;
    if (oldUnits != newUnits) {
        first = alloc.shrinkUnits(first, int(oldUnits), int(newUnits));
        alloc.put32(ctx + 4, first);
    }
    matchedState = first;
}

// Walks up the parents and collects the states whose child is still the same text position as the
// matched state's, until a state with a real child context is found or the root is reached. It
// then builds a chain of single-state contexts under that context, each holding the next text
// byte. p1 is a parent state the caller has already found; skip leaves out the current context's
// own state.
uint32_t PpmModel::createSuccessors(bool skip, uint32_t p1) {
    uint32_t pc = currentContext;
    uint32_t up = childOf(matchedState);
    int symbol = symbolAt(matchedState);
    uint32_t list[PPM_MAX_ORDER + 2];
    int listed = 0;
    uint32_t p;
    if (!skip) {
        list[listed++] = matchedState;
        if (parentOf(pc) == 0) goto build;
    }
    if (p1 != 0) {
        pc = parentOf(pc);
        p = p1;
        goto test;
    }
    for (;;) {
        pc = parentOf(pc);
        if (!validContext(pc)) goto broken;
        p = findState(pc, symbol);
        if (p == 0) goto broken;
    test:
        if (childOf(p) != up) {
            pc = childOf(p);
            break;
        }
        if (listed == PPM_MAX_ORDER + 2) goto broken;
        list[listed++] = p;
        if (parentOf(pc) == 0) break;
    }
build:
    if (listed == 0) return pc;
    {
        if (!alloc.inside(up, 1) || !alloc.inside(pc, PPM_UNIT_SIZE)) goto broken;
        uint8_t newSymbol = alloc.heap[up];
        uint32_t newChild = up + 1;
        uint32_t weight;
        if (countOf(pc) == 1) {
            weight = weightAt(pc + 2);
        } else {
            // A pc inside the text area yields 0 without marking damage, which updateModel answers
            // with a restart.
            if (pc <= alloc.textPos) return 0;
            if (!validContext(pc)) goto broken;
            uint32_t q = findState(pc, newSymbol);
            if (q == 0) goto broken;
            int32_t cf = int32_t(weightAt(q)) - 1;
            int32_t s0 = int32_t(totalOf(pc)) - int32_t(countOf(pc)) - cf;
            if (s0 <= 0) goto broken;
            // cf = 10 with s0 = 20 gives 2 * cf = 20, which is not above 20, and 5 * cf > 20, so
            // weight 2. cf = 30 with s0 = 20 gives 1 + 119 / 40 = 3.
            weight = 1 + (2 * cf > s0 ? uint32_t((2 * cf + 3 * s0 - 1) / (2 * s0)) : uint32_t(5 * cf > s0));
        }
        // The list is built from its end, so each new context becomes the parent of the next.
        while (listed > 0) {
            uint32_t ctx = alloc.allocContext();
            // Running out of memory returns 0, which the caller treats as a restart.
            if (ctx == 0) return 0;
            alloc.put16(ctx, 1);
            alloc.heap[ctx + 2] = newSymbol;
            alloc.heap[ctx + 3] = uint8_t(weight);
            alloc.put32(ctx + 4, newChild);
            alloc.put32(ctx + 8, pc);
            alloc.put32(list[--listed] + 2, ctx);
            pc = ctx;
        }
        return pc;
    }
broken:
    damaged = true;
    return 0;
}

void PpmModel::updateModel() {
    const uint32_t fsState = matchedState;
    const uint8_t fsSymbol = symbolAt(fsState);
    const uint32_t fsWeight = weightAt(fsState);
    uint32_t fsChild = childOf(fsState);
    uint32_t ctx = currentContext;
    uint32_t p = 0;
    // The next context is usually fsChild: start fetching it while the
    // update runs.
    if (fsChild > alloc.textPos && fsChild <= alloc.heapEnd) prefetch(fsChild);

    uint32_t parent = parentOf(ctx);
    // The symbol's state in the parent gets more weight: +1 up to 32 in a single-state parent, +2
    // below 115 otherwise, with one swap toward the front.
    if (fsWeight < 31 && parent != 0) {
        if (!validContext(parent)) {
            damaged = true;
            return;
        }
        if (countOf(parent) == 1) {
            p = parent + 2;
            if (weightAt(p) < 32) weightAt(p)++;
        } else {
            p = findState(parent, fsSymbol);
            if (p == 0) {
                damaged = true;
                return;
            }
            if (p != arrayOf(parent) && weightAt(p) >= weightAt(p - 6)) {
                swapStates(p, p - 6);
                p -= 6;
            }
            if (weightAt(p) < 115) {
                weightAt(p) += 2;
                alloc.put16(parent + 2, totalOf(parent) + 2);
            }
        }
    }

    if (orderGap == 0) {
        uint32_t next = createSuccessors(true, p);
        alloc.put32(fsState + 2, next);
        if (next == 0) goto restart;
        currentContext = longestContext = next;
        return;
    }

    {
        // The symbol is written to the text area, and successor points just past it; text reaching
        // the reserve forces a restart.
        alloc.heap[alloc.textPos++] = fsSymbol;
        uint32_t successor = alloc.textPos;
        if (alloc.textPos >= alloc.reserveBase) goto restart;

        if (fsChild != 0) {
            if (fsChild <= alloc.textPos) {
                fsChild = createSuccessors(false, p);
                if (fsChild == 0) goto restart;
            }
            if (--orderGap == 0) {
                successor = fsChild;
                // Once the gap closes, the byte just written is taken back unless longer contexts
                // still need it.
                if (longestContext != currentContext) alloc.textPos--;
            }
        } else {
            alloc.put32(fsState + 2, successor);
            fsChild = currentContext;
        }

        // The raw 16 bits at bytes 2-3, also when the context has one state.
        uint32_t ns = countOf(ctx);
        uint32_t s0 = totalOf(ctx) - ns - (fsWeight - 1);
        int steps = 0;
        for (uint32_t pc = longestContext; pc != currentContext; pc = parentOf(pc)) {
            if (!validContext(pc) || ++steps > PPM_MAX_ORDER + 1) {
                damaged = true;
                return;
            }
            uint32_t n = countOf(pc);
            uint32_t total;
            if (n != 1) {
                if (n >= 256) {
                    damaged = true;
                    return;
                }
                // n states fill n/2 units when n is even, so the n+1th needs one more unit: 4
                // states in 2 units grow to 3.
                if ((n & 1) == 0) {
                    uint32_t states = alloc.expandUnits(arrayOf(pc), int(n >> 1));
                    if (states == 0) goto restart;
                    alloc.put32(pc + 4, states);
                }
                total = totalOf(pc) + (2 * n < ns) + 2 * ((4 * n <= ns) & (totalOf(pc) <= 8 * n));
            } else {
                uint32_t states = alloc.takeUnits(1);
                if (states == 0) goto restart;
                std::memcpy(alloc.heap + states, alloc.heap + pc + 2, 6);
                uint32_t w = weightAt(states);
                // Turning a single-state context into an array doubles the old weight below 30 and
                // caps it at 120 otherwise.
                w = w < 30 ? 2 * w : 120;
                weightAt(states) = uint8_t(w);
                alloc.put32(pc + 4, states);
                total = w + uint32_t(escapeSeed) + (ns > 3);
            }
            total &= 0xFFFF;
            uint32_t cf = 2 * fsWeight * (total + 6);
            uint32_t sf = s0 + total;
            uint32_t weight;
            // For example, fsWeight 5, total 20 and s0 10 give cf = 260 and sf = 30; since 260 >=
            // 180 the weight is 4 and the total rises by 4.
            if (cf < 6 * sf) {
                weight = 1 + (cf > sf) + (cf >= 4 * sf);
                total += 3;
            } else {
                weight = 4 + (cf >= 9 * sf) + (cf >= 12 * sf) + (cf >= 15 * sf);
                total += weight;
            }
            alloc.put16(pc + 2, total);
            uint32_t s = arrayOf(pc) + 6 * n;
            alloc.heap[s] = fsSymbol;
            alloc.heap[s + 1] = uint8_t(weight);
            alloc.put32(s + 2, successor);
            alloc.put16(pc, n + 1);
        }
        longestContext = currentContext = fsChild;
        prefetchStates(fsChild);
        return;
    }

restart:
    restartModel();
    // maskStamp 0 tells decodeRun that a restart happened and the marks must be cleared.
    maskStamp = 0;
}

}  // namespace zel
