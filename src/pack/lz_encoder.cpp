#include "pack/lz_encoder.h"

#include <cstring>
#include <limits>

#include "pack/lz_block_writer.h"
#include "pack/lz_codes.h"
#include "pack/lz_filter_emit.h"
#include "pack/match_finder.h"

namespace zel {

using namespace lzcode;

namespace {

struct LevelParams {
    bool tree;       // binary trees (else hash rows)
    int hashBits;    // main hash table size
    int ways;        // entries per hash row
    int depth;       // candidates per search
    uint32_t nice;   // a match this long is taken at once
    int parser;      // 0 greedy, 1 lazy, 2 optimal
};

const LevelParams LEVELS[5] = {
    {false, 16, 4, 4, 24, 0},
    {false, 16, 8, 8, 48, 1},
    {false, 16, 16, 16, 96, 1},
    {false, 17, 32, 32, 64, 2},
    {true, 20, 0, 96, 192, 2},
};

// The history buffer: at least a window behind the position being coded
// plus a segment of new data. It slides by whole windows, since the binary
// trees index their links by position modulo the window. Position 0 is
// never data, so 0 marks an empty link.
constexpr uint32_t SEGMENT = 8u << 20;
constexpr uint32_t BUFFER_SIZE = WINDOW_SIZE + SEGMENT;
constexpr uint32_t BUFFER_PAD = 16;
constexpr uint32_t FIRST_POSITION = 1;
// The optimal parser looks at most this many positions ahead at once.
constexpr uint32_t OPT_SPAN = 2048;
// Bytes kept unparsed at the end of a segment so every search sees full length.
constexpr uint32_t LOOKAHEAD = OPT_SPAN + 2 * MAX_COPY + 16;
constexpr uint32_t INFINITE_PRICE = std::numeric_limits<uint32_t>::max();

struct Candidate {
    LzTokenKind kind;
    uint32_t length;
    uint32_t distance;
    int32_t gain;  // 1/16 bits saved against literals
};

struct Node {
    uint32_t price;
    uint32_t from;
    uint32_t distance;
    uint16_t length;
    LzTokenKind kind;
    uint32_t reps[4];
    uint32_t lastLength;
};

}  // namespace

struct LzEncoder::Impl {
    explicit Impl(const LzEncoderOptions& o);

    void encodeFile(const uint8_t* data, size_t size, bool solid, std::vector<uint8_t>* out);
    void slide();
    MatchLimits limitsAt(uint32_t p) const {
        uint32_t avail = bufEnd - p;
        return MatchLimits{histStart, avail < MAX_COPY ? avail : MAX_COPY, params.depth, params.nice};
    }
    void skipRange(uint32_t from, uint32_t to) {
        for (uint32_t q = from; q < to && q + 4 <= bufEnd; q++) finder.skip(buf.data(), q, limitsAt(q));
    }
    int recentIndex(uint32_t distance) const {
        for (int k = 0; k < 4; k++)
            if (reps[k] == distance) return k;
        return -1;
    }

    void evaluate(uint32_t p, Candidate* best);
    void parseGreedy(uint32_t limit, bool lazy);
    void parseOptimal(uint32_t limit);

    void emit(LzToken t, uint32_t p);
    void push(LzToken t, uint32_t p);
    uint32_t nextRandom() {
        random ^= random << 13;
        random ^= random >> 17;
        random ^= random << 5;
        return random;
    }

    LzEncoderOptions options;
    LevelParams params;
    std::vector<uint8_t> buf;
    uint32_t bufEnd = FIRST_POSITION;
    uint32_t pos = FIRST_POSITION;
    uint32_t histStart = FIRST_POSITION;  // the decoder's history starts here
    uint32_t reps[4] = {};
    uint32_t lastLength = 0;
    MatchFinder finder;
    LzBlockWriter writer;
    bool haveNext = false;  // next holds the evaluation of pos (lazy parser)
    Candidate next{};
    std::vector<Node> opt;
    Match matches[MatchFinder::MAX_MATCHES];
    uint32_t random = 0x9E3779B9;
    // Filters: streamOrigin is the buffer position of the file's first byte.
    LzFilterEmitter filterEmitter;
    int64_t streamOrigin = 0;
};

LzEncoder::Impl::Impl(const LzEncoderOptions& o)
    : options(o),
      params(LEVELS[(o.level < 1 ? 1 : o.level > 5 ? 5 : o.level) - 1]),
      buf(BUFFER_SIZE + BUFFER_PAD, 0),
      finder(params.tree, params.hashBits, params.ways),
      writer(LzBlockOptions{o.forceRareConstructs}) {
    if (params.parser == 2) opt.resize(OPT_SPAN + MAX_COPY + 2);
}

void LzEncoder::Impl::slide() {
    uint32_t shift = (pos - WINDOW_SIZE) / WINDOW_SIZE * WINDOW_SIZE;
    std::memmove(buf.data(), buf.data() + shift, bufEnd - shift);
    bufEnd -= shift;
    pos -= shift;
    histStart = histStart > shift ? histStart - shift : 0;
    finder.shift(shift);
    streamOrigin -= shift;
}

void LzEncoder::Impl::encodeFile(const uint8_t* data, size_t size, bool solid,
                                 std::vector<uint8_t>* out) {
    if (!solid) {
        // The decoder forgets its history, recent distances and tables.
        histStart = pos;
        for (uint32_t& r : reps) r = 0;
        lastLength = 0;
    }
    writer.startFile(solid, out);
    FilterOptions filterOptions;
    filterOptions.enabled = options.filters;
    data = filterEmitter.startFile(data, size, solid, filterOptions);
    streamOrigin = bufEnd;
    haveNext = false;
    size_t done = 0;
    do {
        if (bufEnd == BUFFER_SIZE) slide();
        size_t n = size - done;
        if (n > BUFFER_SIZE - bufEnd) n = BUFFER_SIZE - bufEnd;
        if (n) std::memcpy(buf.data() + bufEnd, data + done, n);
        bufEnd += uint32_t(n);
        done += n;
        uint32_t limit = done == size ? bufEnd : bufEnd - LOOKAHEAD;
        if (params.parser == 2)
            parseOptimal(limit);
        else
            parseGreedy(limit, params.parser == 1);
    } while (done < size);
    writer.finishFile();
}

// Hands a token to the block writer and follows the decoder's state. The
// token says what the parser meant (a length and distance); the code is
// chosen here against the actual recent distances, so a token stays right
// even when an earlier one was coded differently than planned.
void LzEncoder::Impl::push(LzToken t, uint32_t p) {
    filterEmitter.beforeToken(uint64_t(int64_t(p) - streamOrigin), t.length, &writer);
    if (t.kind == LzTokenKind::LITERAL) {
        writer.add(t);
        return;
    }
    uint32_t d = t.value, len = t.length;
    // Last line of defence for the archive: a copy that would not give the
    // data back is sent as literals. The match finders only report checked
    // matches, so this never fires unless one of them is broken.
    if (d == 0 || d > p - histStart || d > MAX_DISTANCE || len > MAX_COPY ||
        std::memcmp(buf.data() + p - d, buf.data() + p, len) != 0) {
        for (uint32_t i = 0; i < len; i++) writer.add(LzToken{LzTokenKind::LITERAL, 0, 1, buf[p + i]});
        return;
    }
    if (t.kind == LzTokenKind::REPEAT_LAST && !(reps[0] == d && lastLength == len && len != 0))
        t.kind = LzTokenKind::RECENT;
    if (t.kind == LzTokenKind::RECENT) {
        int k = recentIndex(d);
        if (k < 0) {
            if (len >= uint32_t(minMatchLength(d)))
                t.kind = LzTokenKind::MATCH;
            else if (len == 2 && d <= 256)
                t.kind = LzTokenKind::SHORT;
            else {
                for (uint32_t i = 0; i < len; i++)
                    writer.add(LzToken{LzTokenKind::LITERAL, 0, 1, buf[p + i]});
                return;
            }
        } else {
            t.recent = uint8_t(k);
            const LzPrices& pr = writer.prices();
            if (k == 0 && len == lastLength && pr.main[SYM_REPEAT_LAST] <= pr.recent(0, len))
                t.kind = LzTokenKind::REPEAT_LAST;
        }
    }
    switch (t.kind) {
    case LzTokenKind::MATCH:
    case LzTokenKind::SHORT:
        reps[3] = reps[2];
        reps[2] = reps[1];
        reps[1] = reps[0];
        reps[0] = d;
        lastLength = len;
        break;
    case LzTokenKind::RECENT:
        for (int j = t.recent; j > 0; j--) reps[j] = reps[j - 1];
        reps[0] = d;
        lastLength = len;
        break;
    default:
        break;
    }
    writer.add(t);
}

// With forceRareConstructs, codes some tokens in roundabout ways so that
// every symbol kind shows up: a short match followed by a recent-distance
// match, a match split in two with the repeat-last code, and recent
// distances sent again as new matches (which also feeds the low-digit run).
void LzEncoder::Impl::emit(LzToken t, uint32_t p) {
    if (!options.forceRareConstructs || t.kind == LzTokenKind::LITERAL ||
        t.kind == LzTokenKind::REPEAT_LAST) {
        push(t, p);
        return;
    }
    uint32_t d = t.value, len = t.length;
    switch (nextRandom() % 4) {
    case 0:
        if (len >= 4 && d <= 256) {
            push(LzToken{LzTokenKind::SHORT, 0, 2, d}, p);
            push(LzToken{LzTokenKind::RECENT, 0, uint16_t(len - 2), d}, p + 2);
            return;
        }
        break;
    case 1: {
        uint32_t half = len / 2;
        if (half >= uint32_t(minMatchLength(d))) {
            push(LzToken{LzTokenKind::MATCH, 0, uint16_t(half), d}, p);
            push(LzToken{LzTokenKind::REPEAT_LAST, 0, uint16_t(half), d}, p + half);
            uint32_t rest = len - 2 * half;
            if (rest == 1) push(LzToken{LzTokenKind::LITERAL, 0, 1, buf[p + 2 * half]}, p + 2 * half);
            return;
        }
        break;
    }
    case 2:
        if (t.kind == LzTokenKind::RECENT && len >= uint32_t(minMatchLength(d))) {
            push(LzToken{LzTokenKind::MATCH, 0, uint16_t(len), d}, p);
            return;
        }
        break;
    default:
        break;
    }
    push(t, p);
}

// Best single choice at p for the greedy and lazy parsers; enters p into
// the match finder.
void LzEncoder::Impl::evaluate(uint32_t p, Candidate* best) {
    const LzPrices& pr = writer.prices();
    const uint8_t* cur = buf.data() + p;
    uint32_t avail = bufEnd - p;
    uint32_t maxLen = avail < MAX_COPY ? avail : MAX_COPY;
    int32_t lit = int32_t(pr.literalAverage);
    *best = Candidate{LzTokenKind::LITERAL, 1, 0, 0};
    auto consider = [&](LzTokenKind kind, uint32_t len, uint32_t d, uint32_t cost) {
        int32_t gain = int32_t(len) * lit - int32_t(cost);
        if (gain > best->gain) *best = Candidate{kind, len, d, gain};
    };
    for (int k = 0; k < 4; k++) {
        uint32_t d = reps[k];
        if (d == 0 || d > p - histStart || recentIndex(d) != k) continue;
        uint32_t len = commonLength(cur - d, cur, maxLen < MAX_RECENT_LENGTH ? maxLen : MAX_RECENT_LENGTH);
        if (len < 2) continue;
        uint32_t cost = pr.recent(k, len);
        if (k == 0 && len == lastLength && pr.main[SYM_REPEAT_LAST] < cost)
            consider(LzTokenKind::REPEAT_LAST, len, d, pr.main[SYM_REPEAT_LAST]);
        else
            consider(LzTokenKind::RECENT, len, d, cost);
    }
    if (avail < 4) return;
    int n = finder.find(buf.data(), p, limitsAt(p), matches);
    for (int i = 0; i < n; i++) {
        uint32_t d = matches[i].distance, len = matches[i].length;
        if (recentIndex(d) >= 0) continue;
        if (len == 2) {
            if (d <= 256) consider(LzTokenKind::SHORT, 2, d, pr.shortMatch(d));
            continue;
        }
        if (len < uint32_t(minMatchLength(d))) continue;
        if (len > uint32_t(maxMatchLength(d))) len = uint32_t(maxMatchLength(d));
        consider(LzTokenKind::MATCH, len, d, pr.distanceCost(d) + pr.matchLength(len, d));
    }
}

void LzEncoder::Impl::parseGreedy(uint32_t limit, bool lazy) {
    Candidate cur;
    while (pos < limit) {
        if (haveNext) {
            cur = next;
            haveNext = false;
        } else {
            evaluate(pos, &cur);
        }
        if (cur.kind == LzTokenKind::LITERAL) {
            emit(LzToken{LzTokenKind::LITERAL, 0, 1, buf[pos]}, pos);
            pos++;
            continue;
        }
        uint32_t inserted = pos + 1;
        if (lazy && cur.length < params.nice / 2 && pos + 1 < bufEnd) {
            evaluate(pos + 1, &next);
            inserted = pos + 2;
            // A literal now and the next position's match may save more.
            if (next.gain > cur.gain + 8) {
                emit(LzToken{LzTokenKind::LITERAL, 0, 1, buf[pos]}, pos);
                pos++;
                haveNext = true;
                continue;
            }
        }
        emit(LzToken{cur.kind, 0, uint16_t(cur.length), cur.distance}, pos);
        skipRange(inserted, pos + cur.length);
        pos += cur.length;
    }
}

// Optimal parse: the cheapest path of literals and matches over the next
// positions, priced with the current code lengths. Each node carries the
// recent distances of its best path, so recent-distance codes are priced
// exactly along it.
void LzEncoder::Impl::parseOptimal(uint32_t limit) {
    const LzPrices& pr = writer.prices();
    const uint8_t* base = buf.data();
    while (pos < limit) {
        Node* o = opt.data();
        o[0].price = 0;
        std::memcpy(o[0].reps, reps, sizeof reps);
        o[0].lastLength = lastLength;
        uint32_t reach = 0, end = 0;
        auto extend = [&](uint32_t j) {
            while (reach < j) o[++reach].price = INFINITE_PRICE;
        };
        for (uint32_t i = 0;; i++) {
            if ((i > 0 && i >= reach) || i >= OPT_SPAN) {
                end = i;
                break;
            }
            uint32_t p = pos + i;
            const Node& node = o[i];
            const uint8_t* cur = base + p;
            uint32_t avail = bufEnd - p;
            uint32_t maxLen = avail < MAX_COPY ? avail : MAX_COPY;
            auto relax = [&](uint32_t j, uint32_t price, LzTokenKind kind, uint32_t len, uint32_t d,
                             int recent) {
                Node& t = o[j];
                if (price >= t.price) return;
                t.price = price;
                t.from = i;
                t.kind = kind;
                t.length = uint16_t(len);
                t.distance = d;
                if (kind == LzTokenKind::LITERAL || kind == LzTokenKind::REPEAT_LAST) {
                    std::memcpy(t.reps, node.reps, sizeof t.reps);
                    t.lastLength = node.lastLength;
                    return;
                }
                t.lastLength = len;
                int from = recent >= 0 ? recent : 3;
                t.reps[0] = d;
                for (int k = 1; k <= 3; k++) t.reps[k] = node.reps[k <= from ? k - 1 : k];
            };
            extend(i + 1);
            relax(i + 1, node.price + pr.literal(*cur), LzTokenKind::LITERAL, 1, 0, -1);

            int n = avail >= 4 ? finder.find(base, p, limitsAt(p), matches) : 0;
            // Recent distances.
            uint32_t bestRecentLen = 0, bestRecent = 0;
            for (int k = 0; k < 4; k++) {
                uint32_t d = node.reps[k];
                if (d == 0 || d > p - histStart) continue;
                bool dup = false;
                for (int j = 0; j < k; j++) dup |= node.reps[j] == d;
                if (dup) continue;
                uint32_t len = commonLength(cur - d, cur, maxLen < MAX_RECENT_LENGTH ? maxLen : MAX_RECENT_LENGTH);
                if (len < 2) continue;
                if (len > bestRecentLen) {
                    bestRecentLen = len;
                    bestRecent = d;
                }
                extend(i + len);
                uint32_t head = node.price + pr.main[SYM_RECENT + k];
                for (uint32_t l = 2; l <= len; l++) {
                    int r = lengthSlot(l - 2);
                    uint32_t price = head + pr.repeatLength[r] + uint32_t(LENGTH_BITS[r]) * 16;
                    if (k == 0 && l == node.lastLength &&
                        node.price + pr.main[SYM_REPEAT_LAST] < price)
                        relax(i + l, node.price + pr.main[SYM_REPEAT_LAST], LzTokenKind::REPEAT_LAST, l, d, 0);
                    else
                        relax(i + l, price, LzTokenKind::RECENT, l, d, k);
                }
            }
            // A long enough match ends the look-ahead: take it.
            uint32_t longest = 0, longestDist = 0;
            if (n > 0) {
                longestDist = matches[n - 1].distance;
                longest = matches[n - 1].length;
                if (longest >= params.nice) longest = commonLength(cur - longestDist, cur, maxLen);
                if (longest > uint32_t(maxMatchLength(longestDist))) longest = uint32_t(maxMatchLength(longestDist));
            }
            if (bestRecentLen >= params.nice || longest >= params.nice) {
                // A recent distance costs far less than a new one: it wins when
                // it is long anyway or nearly as long.
                bool recent = bestRecentLen >= params.nice || bestRecentLen + 1 >= longest;
                uint32_t len = recent ? bestRecentLen : longest;
                extend(i + len);
                Node& t = o[i + len];
                t.price = node.price;
                t.from = i;
                t.kind = recent ? LzTokenKind::RECENT : LzTokenKind::MATCH;
                t.length = uint16_t(len);
                t.distance = recent ? bestRecent : longestDist;
                skipRange(p + 1, p + len);
                end = i + len;
                break;
            }
            // New matches: each reported length with its distance covers the
            // lengths up to it that the previous one did not.
            uint32_t from = 2;
            for (int m = 0; m < n; m++) {
                uint32_t d = matches[m].distance, len = matches[m].length;
                bool isRecent = false;
                for (int k = 0; k < 4; k++) isRecent |= node.reps[k] == d;
                if (!isRecent) {
                    uint32_t top = len < uint32_t(maxMatchLength(d)) ? len : uint32_t(maxMatchLength(d));
                    uint32_t low = uint32_t(minMatchLength(d));
                    if (from == 2 && d <= 256) {
                        extend(i + 2);
                        relax(i + 2, node.price + pr.shortMatch(d), LzTokenKind::SHORT, 2, d, -1);
                    }
                    uint32_t l = from > low ? from : low;
                    if (l <= top) {
                        extend(i + top);
                        uint32_t head = node.price + pr.distanceCost(d);
                        for (; l <= top; l++)
                            relax(i + l, head + pr.matchLength(l, d), LzTokenKind::MATCH, l, d, -1);
                    }
                }
                from = len + 1;
            }
        }
        // Walk the chosen path back, then code it forwards.
        uint32_t path[OPT_SPAN + MAX_COPY + 2];
        int steps = 0;
        for (uint32_t j = end; j > 0; j = o[j].from) path[steps++] = j;
        uint32_t p = pos;
        while (steps > 0) {
            const Node& t = o[path[--steps]];
            if (t.kind == LzTokenKind::LITERAL)
                emit(LzToken{LzTokenKind::LITERAL, 0, 1, base[p]}, p);
            else
                emit(LzToken{t.kind, 0, t.length, t.distance}, p);
            p += t.length;
        }
        pos += end;
    }
}

LzEncoder::LzEncoder(const LzEncoderOptions& options) : impl_(new Impl(options)) {}

LzEncoder::~LzEncoder() { delete impl_; }

void LzEncoder::encodeFile(const uint8_t* data, size_t size, bool solidContinuation,
                           std::vector<uint8_t>* out) {
    impl_->encodeFile(data, size, solidContinuation, out);
}

}  // namespace zel
