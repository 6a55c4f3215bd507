// The coding steps of PpmModel, shared by the decoder (ppm_model.cpp) and
// the encoder (pack/ppm_encoder.cpp). A Coder is PpmRangeDecoder or the
// encoder's range coder; with a decoder the model looks up the target, with
// an encoder it looks up the symbol, and both then take the same steps.
// The decoder takes the first level and the update in decodeRun, the same
// steps as codeByte with its hot fields in registers; the escapes it shares.
#pragma once
#include <cstring>

#include "unpack/ppm_model.h"

namespace zel {

namespace ppm {

inline constexpr uint8_t ESCAPE_SEED_TABLE[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};

// Small tables indexed by a count or a symbol, filled when a model is made
// (ppm_model.cpp): as a loop they take less room than as data in the module.
struct ByteTables {
    uint8_t binColumn[256];
    uint8_t seeRow[256];
    uint8_t highByteMark[256];
};
extern ByteTables TABLES;

}  // namespace ppm

// The single-symbol (binary) context: one state, probability from a table.
template <class Coder>
bool PpmModel::codeSingle(Coder& coder, int symbol, uint32_t* low, uint32_t* high) {
    uint32_t ctx = currentContext;
    uint32_t s = ctx + 2;
    highByteMark = ppm::TABLES.highByteMark[symbolAt(matchedState)];
    uint32_t parent = parentOf(ctx);
    if (!validCount(parent)) return false;
    uint32_t weight = weightAt(s);
    if (weight == 0 || weight > 128) return false;
    uint32_t sym = symbolAt(s);
    uint16_t& cell = singleProbs[weight - 1][ppm::TABLES.binColumn[countOf(parent) - 1] + lastHit +
                                             highByteMark + 2 * ppm::TABLES.highByteMark[sym] +
                                             ((hitRun >> 26) & 0x20)];
    uint32_t b = cell;
    bool hit;
    if constexpr (Coder::kEncoding) {
        if (!coder.scale14(nullptr)) return false;
        hit = int(sym) == symbol;
    } else {
        uint32_t target;
        if (!coder.scale14(&target)) return false;
        hit = target < b;
    }
    if (hit) {
        matchedState = s;
        if (weight < 128) weightAt(s) = uint8_t(weight + 1);
        *low = 0;
        *high = b;
        cell = uint16_t(b + 128 - ((b + 32) >> 7));
        lastHit = 1;
        hitRun = int32_t(uint32_t(hitRun) + 1);
    } else {
        *low = b;
        *high = 0x4000;
        cell = uint16_t(b - ((b + 32) >> 7));
        escapeSeed = ppm::ESCAPE_SEED_TABLE[cell >> 10];
        maskedCount = 1;
        symbolMask[sym] = maskStamp;
        lastHit = 0;
        matchedState = 0;
    }
    return true;
}

// A context with several states, nothing masked yet.
template <class Coder>
bool PpmModel::codeFirst(Coder& coder, int symbol, uint32_t* low, uint32_t* high) {
    uint32_t ctx = currentContext;
    uint32_t count = countOf(ctx);
    uint32_t total = totalOf(ctx);
    uint32_t p = arrayOf(ctx);
    uint32_t target = 0;
    if constexpr (Coder::kEncoding) {
        if (!coder.scale(total, nullptr)) return false;
    } else {
        if (!coder.scale(total, &target) || target >= total) return false;
    }
    uint32_t h = weightAt(p);
    bool hit;
    if constexpr (Coder::kEncoding) hit = symbolAt(p) == symbol;
    else hit = target < h;
    if (hit) {
        *low = 0;
        *high = h;
        lastHit = 2 * h > total;
        hitRun = int32_t(uint32_t(hitRun) + lastHit);
        matchedState = p;
        weightAt(p) = uint8_t(h + 4);
        alloc.put16(ctx + 2, total + 4);
        if (h + 4 > 124) rescale();
        return true;
    }
    if (matchedState == 0) return false;
    lastHit = 0;
    for (uint32_t i = 1; i < count; i++) {
        p += 6;
        uint32_t w = weightAt(p);
        h += w;
        if constexpr (Coder::kEncoding) hit = symbolAt(p) == symbol;
        else hit = h > target;
        if (hit) {
            if (h > total) return false;
            *low = h - w;
            *high = h;
            matchedState = p;
            weightAt(p) = uint8_t(w + 4);
            alloc.put16(ctx + 2, total + 4);
            if (w + 4 > weightAt(p - 6)) {
                swapStates(p, p - 6);
                matchedState = p - 6;
                if (w + 4 > 124) rescale();
            }
            return true;
        }
    }
    if (h >= total) return false;
    highByteMark = ppm::TABLES.highByteMark[symbolAt(matchedState)];
    *low = h;
    *high = total;
    p = arrayOf(ctx);
    for (uint32_t i = 0; i < count; i++, p += 6) symbolMask[symbolAt(p)] = maskStamp;
    maskedCount = int32_t(count);
    matchedState = 0;
    return true;
}

// A context after an escape: the symbols seen in the longer contexts are
// masked, the escape weight comes from the SEE table.
template <class Coder>
bool PpmModel::codeMasked(Coder& coder, int symbol, uint32_t* low, uint32_t* high) {
    uint32_t ctx = currentContext;
    int32_t count = int32_t(countOf(ctx));
    int32_t d = count - maskedCount;
    if (d <= 0) return false;
    SeeContext* see;
    uint32_t escape;
    if (count == 256) {
        see = &fixedSee;
        escape = 1;
    } else {
        uint32_t parent = parentOf(ctx);
        if (!validCount(parent)) return false;
        int32_t col = (d < int32_t(countOf(parent)) - count) +
                      2 * (totalOf(ctx) < uint32_t(11 * count)) + 4 * (maskedCount > d) + highByteMark;
        see = &seeTable[ppm::TABLES.seeRow[d - 1]][col];
        uint32_t r = see->accum >> see->rate;
        see->accum = uint16_t(see->accum - r);
        escape = r ? r : 1;
    }
    // Without branches: whether a symbol is masked follows no pattern the
    // processor could predict. masked is 1 for a masked symbol (its mask
    // entry equals the stamp), else 0.
    const uint8_t* states[256];
    size_t n = 0;
    uint32_t h = 0;
    const uint8_t* const heap = alloc.heap;
    const uint8_t* q = heap + arrayOf(ctx);
    const uint8_t* const qEnd = q + 6 * count;
    const size_t stamp = maskStamp;
    // Every line of the array at once, not one after the other.
    for (const uint8_t* at = q + 64; at < qEnd; at += 64) prefetchAt(at);
    do {
        const size_t open = 0 - size_t((symbolMask[q[0]] ^ stamp) != 0);  // all ones or 0
        states[n] = q;
        n -= open;
        h += q[1] & uint32_t(open);
        q += 6;
    } while (q != qEnd);
    if (n == 0) return false;
    uint32_t total = h + escape;
    uint32_t target = 0;
    int found = -1;
    if constexpr (Coder::kEncoding) {
        if (!coder.scale(total, nullptr)) return false;
        for (size_t i = 0; i < n; i++)
            if (states[i][0] == symbol) found = int(i);
    } else {
        if (!coder.scale(total, &target) || target >= total) return false;
        if (target < h) found = 0;
    }
    if (found >= 0) {
        uint32_t sum = 0;
        int i = 0;
        for (;; i++) {
            sum += states[i][1];
            if constexpr (Coder::kEncoding) {
                if (i == found) break;
            } else {
                if (sum > target) break;
            }
        }
        const uint32_t p = uint32_t(states[i] - heap);
        uint32_t w = weightAt(p);
        *low = sum - w;
        *high = sum;
        if (see->rate < 7 && --see->countdown == 0) {
            see->accum = uint16_t(see->accum * 2);
            see->countdown = uint8_t(3 << see->rate);
            see->rate++;
        }
        matchedState = p;
        weightAt(p) = uint8_t(w + 4);
        alloc.put16(ctx + 2, totalOf(ctx) + 4);
        if (w + 4 > 124) rescale();
        maskStamp++;
        hitRun = hitRunStart;
    } else {
        *low = h;
        *high = total;
        for (size_t i = 0; i < n; i++) symbolMask[states[i][0]] = maskStamp;
        see->accum = uint16_t(see->accum + total);
        maskedCount = count;
    }
    return true;
}

// After an escape: shorter contexts, their seen symbols masked, until one
// codes the symbol. False on corrupt data.
template <class Coder>
bool PpmModel::codeEscapes(Coder& coder, int symbol) {
    uint32_t low, high;
    while (matchedState == 0) {
        coder.normalize();
        int steps = 0;
        do {
            orderGap++;
            currentContext = parentOf(currentContext);
            if (!validContext(currentContext) || ++steps > PPM_MAX_ORDER + 1) return false;
        } while (int32_t(countOf(currentContext)) == maskedCount);
        if (!codeMasked(coder, symbol, &low, &high)) return false;
        coder.apply(low, high);
    }
    return true;
}

template <class Coder>
int PpmModel::codeByte(Coder& coder, int symbol) {
    damaged = false;
    if (!validContext(currentContext)) return -1;
    uint32_t low, high;
    if (countOf(currentContext) != 1) {
        if (!codeFirst(coder, symbol, &low, &high)) return -1;
    } else {
        if (!codeSingle(coder, symbol, &low, &high)) return -1;
    }
    coder.apply(low, high);
    if (matchedState == 0 && !codeEscapes(coder, symbol)) return -1;
    int result = symbolAt(matchedState);
    uint32_t child = childOf(matchedState);
    if (orderGap == 0 && child > alloc.textPos) {
        currentContext = longestContext = child;
        if (child <= alloc.heapEnd) prefetch(child);
    } else {
        updateModel();
        if (maskStamp == 0) {
            maskStamp = 1;
            std::memset(symbolMask, 0, sizeof symbolMask);
        }
    }
    coder.normalize();
    if (damaged || alloc.damaged || coder.failed) {
        alloc.damaged = false;
        return -1;
    }
    return result;
}

}  // namespace zel
