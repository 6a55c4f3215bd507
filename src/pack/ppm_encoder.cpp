/*
 * Encodes one file with the PPM model shared with the decoder, through a range coder, after a
 * header of flags and optional memory and escape bytes. At each byte it tries a run of the
 * previous byte, then a hashed long match. Either is sent as the escape byte followed by a code
 * and its parameters; otherwise the plain byte goes out. The model and the escape byte carry over
 * between solid files.
 */
#include "pack/ppm_encoder.h"

#include <cstring>

#include "unpack/ppm_model_impl.h"

namespace zel {

namespace {

constexpr int ESCAPE_NEW_BLOCK = 0;
constexpr int ESCAPE_LITERAL = 1;
constexpr int ESCAPE_END = 2;
constexpr int ESCAPE_MATCH = 4;
constexpr int ESCAPE_RUN = 5;

constexpr int RUN_MIN = 4, RUN_MAX = 259;
// The decoder flushes its window with 260 bytes of room, so no match of
// ours is longer than 259 bytes even where code 4 could say 287.
constexpr int MATCH_MIN = 32, MATCH_MAX = 259;
// d = distance - 2 is sent as three byte symbols, so d >> 16 is at most 0x3F here.
constexpr uint32_t MATCH_DISTANCE_MAX = 0x3FFFFF;
constexpr int HASH_BITS = 16;

uint32_t hash4(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return (v * 2654435761u) >> (32 - HASH_BITS);
}

}  // namespace

// Above 16, orders go down to a step of 3: 20 gives 19, 64 stays 64.
int PpmEncoder::storableOrder(int order) {
    if (order < 2) return 2;
    if (order > PPM_MAX_ORDER) return PPM_MAX_ORDER;
    if (order <= 16) return order;
    return 16 + (order - 16) / 3 * 3;
}

// 2..16 map to 1..15 and 19, 22, … to 16, 17, …; 64 gives 31, which fits the 5 header bits.
int PpmEncoder::orderCode(int order) {
    order = storableOrder(order);
    if (order <= 16) return order - 1;
    return 15 + (order - 16) / 3;
}

// The header stores memoryMb - 1 in one byte, hence 1..256.
PpmEncoder::PpmEncoder(int order, int memoryMb)
    : order_(storableOrder(order)),
      memoryMb_(memoryMb < 1 ? 1 : memoryMb > 256 ? 256 : memoryMb) {}

void PpmEncoder::setMatches(int runMin, int matchMin) {
    // Zero or negative turns a kind off; other values are clamped, so matchMin 10 becomes 32.
    runMin_ = runMin <= 0 ? 0 : runMin < RUN_MIN ? RUN_MIN : runMin > RUN_MAX ? RUN_MAX : runMin;
    matchMin_ = matchMin <= 0         ? 0
                : matchMin < MATCH_MIN ? MATCH_MIN
                : matchMin > MATCH_MAX ? MATCH_MAX
                                       : matchMin;
}

bool PpmEncoder::codeSymbol(int symbol) {
    // Fails when the model codes a different symbol than asked for, or when a scale left a zero
    // range.
    return model_.codeByte(coder_, symbol) == symbol && !coder_.failed;
}

bool PpmEncoder::encodeFile(const uint8_t* data, size_t size, bool solidContinuation,
                            std::vector<uint8_t>* out) {
    bool newModel = !solidContinuation || !started_;
    // A new stream starts from escape 2, so an escape byte is written only when the chosen one
    // differs.
    int current = solidContinuation ? escape_ : 2;

    // The escape byte: the rarest byte of the data, the current one on a tie.
    size_t counts[256] = {};
    for (size_t i = 0; i < size; i++) counts[data[i]]++;
    int escape = current;
    for (int b = 0; b < 256; b++)
        if (counts[b] < counts[escape]) escape = b;

    // Flag bits: 0x80 PPM block, 0x20 a new model whose memory byte follows, 0x40 a new escape
    // byte after it.
    int flags = 0x80 | orderCode(order_);
    if (newModel) flags |= 0x20;
    if (escape != current) flags |= 0x40;
    out->push_back(uint8_t(flags));
    if (newModel) out->push_back(uint8_t(memoryMb_ - 1));
    if (escape != current) out->push_back(uint8_t(escape));
    escape_ = escape;

    coder_.start(out);
    if (newModel) {
        model_.startModel(order_, uint32_t(memoryMb_) << 20);
        started_ = true;
    }

    // Heads are reset per file because they index data; each stores position + 1 so that 0 means
    // empty.
    if (matchMin_ != 0) hashHeads_.assign(size_t(1) << HASH_BITS, 0);
    size_t i = 0;
    while (i < size) {
        if (runMin_ != 0 && i > 0) {
            uint8_t b = data[i - 1];
            // A run repeats data[i - 1] and is sent as n - 4; a previous 'a' followed by 10 more
            // gives escape, 5, 6.
            size_t n = 0;
            while (n < size_t(RUN_MAX) && i + n < size && data[i + n] == b) n++;
            if (n >= size_t(runMin_)) {
                if (!codeSymbol(escape) || !codeSymbol(ESCAPE_RUN) || !codeSymbol(int(n - RUN_MIN)))
                    return false;
                i += n;
                continue;
            }
        }
        if (matchMin_ != 0 && i + 4 <= size) {
            uint32_t h = hash4(data + i);
            size_t candidate = hashHeads_[h];  // position + 1
            // The head takes i before comparing, whether or not a match is sent.
            hashHeads_[h] = uint32_t(i + 1);
            if (candidate != 0) {
                size_t from = candidate - 1;
                size_t distance = i - from;
                size_t n = 0;
                while (n < size_t(MATCH_MAX) && i + n < size && data[from + n] == data[i + n]) n++;
                // distance >= 2 keeps d non-negative; n - 32 is at most 227, one symbol.
                if (n >= size_t(matchMin_) && distance >= 2 && distance <= MATCH_DISTANCE_MAX) {
                    uint32_t d = uint32_t(distance - 2);
                    if (!codeSymbol(escape) || !codeSymbol(ESCAPE_MATCH) || !codeSymbol(int(d >> 16)) ||
                        !codeSymbol(int(d >> 8 & 0xFF)) || !codeSymbol(int(d & 0xFF)) ||
                        !codeSymbol(int(n - MATCH_MIN)))
                        return false;
                    // Positions inside the match enter the hash so later matches can start there;
                    // each needs 4 bytes.
                    for (size_t k = 1; k < n && i + k + 4 <= size; k++)
                        hashHeads_[hash4(data + i + k)] = uint32_t(i + k + 1);
                    i += n;
                    continue;
                }
            }
        }
        int b = data[i++];
        if (!codeSymbol(b)) return false;
        // A literal equal to the escape byte is followed by code 1.
        if (b == escape && !codeSymbol(ESCAPE_LITERAL)) return false;
    }
    const int endCode = endWithNewBlock_ ? ESCAPE_NEW_BLOCK : ESCAPE_END;
    // Cleared before the end code goes out, so the request covers only this stream.
    endWithNewBlock_ = false;
    if (!codeSymbol(escape) || !codeSymbol(endCode)) return false;
    // Pushes out the four bytes of low so the decoder can read the last symbols.
    coder_.flush();
    return true;
}

}  // namespace zel
