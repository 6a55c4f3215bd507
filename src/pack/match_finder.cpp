/*
 * Finds earlier copies of the bytes at a position in the encoder's history buffer, using either
 * hash rows with 8-bit tags or binary trees, as chosen at construction. find first checks the
 * exact 2-byte table and the 3-byte hash table for cheap short matches. It then searches the main
 * 4-byte structure and reports only lengths above the best found so far. skip enters a position
 * into every table without reporting anything. When the buffer slides, shift lowers every stored
 * position.
 */
#include "pack/match_finder.h"

#include <cstring>

#include "pack/lz_codes.h"

namespace zel {

namespace {

constexpr int HASH2_BITS = 16;
constexpr int HASH3_BITS = 15;
// A length-2 match from the 2-byte table is taken only up to 256 bytes back.
constexpr uint32_t SHORT_REACH = 256;                     // length-2 matches
// Length-3 matches stay below the first distance that carries a length bonus.
constexpr uint32_t TRIPLE_REACH = lzcode::BONUS_DISTANCE_1 - 1;  // length-3 matches

// memcpy allows unaligned reads; the value is in the host's byte order.
inline uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Multiplicative hash of 4 bytes; callers take its top bits.
inline uint32_t hashValue4(const uint8_t* p) { return load32(p) * 2654435761u; }
inline uint32_t hash4(const uint8_t* p, int bits) { return hashValue4(p) >> (32 - bits); }
inline uint32_t hash3(const uint8_t* p) {
    // On a little-endian host the mask keeps the first three bytes.
    return ((load32(p) & 0xFFFFFF) * 2246822519u) >> (32 - HASH3_BITS);
}
// The two bytes themselves, so each pair has its own slot among the 2^16.
inline uint32_t hash2(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

}  // namespace

// Compares 8 bytes at a time. On a mismatch, the lowest set bit of x ^ y divided by 8 gives the
// first differing byte on a little-endian load: bytes 0..2 equal and byte 3 different gives ctz in
// 24..31, so 3.
uint32_t commonLength(const uint8_t* a, const uint8_t* b, uint32_t limit) {
    uint32_t n = 0;
    while (n + 8 <= limit) {
        uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y) return n + uint32_t(__builtin_ctzll(x ^ y) >> 3);
        n += 8;
    }
    while (n < limit && a[n] == b[n]) n++;
    return n;
}

MatchFinder::MatchFinder(bool tree, int hashBits, int ways)
    : tree_(tree), hashBits_(hashBits), head2_(size_t(1) << HASH2_BITS, 0), head3_(size_t(1) << HASH3_BITS, 0) {
    if (tree) {
        head_.assign(size_t(1) << hashBits, 0);
        links_.assign(size_t(lzcode::WINDOW_SIZE) * 2, 0);
    } else {
        while ((1 << waysBits_) < ways) waysBits_++;
        rowNext_.assign(size_t(1) << hashBits, 0);
        links_.assign(size_t(1) << (hashBits + waysBits_), 0);
        tags_.assign(links_.size(), 0);
    }
}

void MatchFinder::shift(uint32_t delta) {
    auto sub = [delta](std::vector<uint32_t>& v) {
        // Positions at or below delta become 0, the value a fresh table holds. Tags and row
        // counters depend only on bytes, so they are left alone.
        for (uint32_t& x : v) x = x > delta ? x - delta : 0;
    };
    sub(head_);
    sub(head2_);
    sub(head3_);
    sub(links_);
}

// The last positions with the same 2 and 3 leading bytes, when near enough
// for the short codes.
int MatchFinder::findShort(const uint8_t* buf, uint32_t pos, const MatchLimits& limits, Match* out,
                           uint32_t* best) {
    int n = 0;
    const uint8_t* cur = buf + pos;
    uint32_t h2 = hash2(cur), h3 = hash3(cur);
    uint32_t c2 = head2_[h2], c3 = head3_[h3];
    // Both tables take pos before the candidates are tested, so the next search sees pos.
    head2_[h2] = pos;
    head3_[h3] = pos;
    if (c2 >= limits.lowest && c2 < pos && pos - c2 <= SHORT_REACH && buf[c2] == cur[0] &&
        buf[c2 + 1] == cur[1]) {
        uint32_t len = commonLength(buf + c2, cur, limits.maxLength);
        // best starts at 1 in find, so any confirmed 2-byte match is reported. A 3-byte candidate
        // is then reported only if it is longer.
        if (len > *best) {
            *best = len;
            out[n++] = {len, pos - c2};
        }
    }
    if (c3 >= limits.lowest && c3 < pos && pos - c3 <= TRIPLE_REACH && c3 != c2 &&
        load32(buf + c3) << 8 == load32(cur) << 8) {
        uint32_t len = commonLength(buf + c3, cur, limits.maxLength);
        if (len > *best) {
            *best = len;
            out[n++] = {len, pos - c3};
        }
    }
    return n;
}

int MatchFinder::searchRow(const uint8_t* buf, uint32_t pos, const MatchLimits& limits, Match* out,
                           uint32_t best) {
    const uint8_t* cur = buf + pos;
    uint32_t hv = hashValue4(cur);
    uint32_t h = hv >> (32 - hashBits_);
    // For 16 hash bits the row is hv >> 16 and the tag is the next 8 bits, (hv >> 8) & 0xFF.
    uint8_t tag = uint8_t(hv >> (24 - hashBits_));
    const uint32_t* row = &links_[size_t(h) << waysBits_];
    const uint8_t* tags = &tags_[size_t(h) << waysBits_];
    // Hashing pos + 1 reads bytes 1..4, which needs more than 4 bytes from pos.
    if (limits.maxLength > 4) {
        // The next position's row is most likely wanted next: start loading it.
        size_t next = size_t(hash4(cur + 1, hashBits_)) << waysBits_;
        __builtin_prefetch(&links_[next]);
        __builtin_prefetch(&tags_[next]);
    }
    uint32_t mask = (1u << waysBits_) - 1;
    // rowNext_[h] is the slot the next insert writes, so slots are read from newest to oldest.
    // With 8 ways and rowNext_ 10, the order is 1, 0, 7, 6, …
    uint8_t newest = rowNext_[h];
    int n = 0;
    uint32_t maxLen = limits.maxLength;
    int tries = limits.depth < int(mask + 1) ? limits.depth : int(mask + 1);
    uint32_t head = load32(cur);
    for (int k = 1; k <= tries; k++) {
        uint32_t slot = (newest - k) & mask;
        uint32_t cand = row[slot];
        uint32_t dist = pos - cand;
        // Older entries only lie further back.
        if (cand < limits.lowest || dist == 0 || dist > lzcode::MAX_DISTANCE) break;
        if (tags[slot] != tag) continue;
        const uint8_t* c = buf + cand;
        // A candidate can only beat the best when the byte just past the
        // best length agrees.
        if (c[best] == cur[best] && load32(c) == head) {
            // The tag, the current best byte and the first 4 bytes agree, but only a full compare
            // gives the length.
            uint32_t len = commonLength(c, cur, maxLen);
            if (len > best) {
                best = len;
                out[n++] = {len, dist};
                if (len >= limits.niceLength || len >= maxLen) break;
            }
        }
    }
    // pos enters its row only after the search, so it is never its own candidate.
    insertRow(hv, pos);
    return n;
}

int MatchFinder::searchTree(const uint8_t* buf, uint32_t pos, const MatchLimits& limits, Match* out,
                            uint32_t best, bool report) {
    const uint8_t* cur = buf + pos;
    uint32_t h = hash4(cur, hashBits_);
    uint32_t cand = head_[h];
    head_[h] = pos;
    // pos becomes the root; the old tree is split below it into a left (smaller) and a right
    // (larger) subtree as the walk goes down.
    uint32_t* smaller = &links_[2 * (pos & WINDOW_MASK)];      // left child of pos
    uint32_t* larger = &links_[2 * (pos & WINDOW_MASK) + 1];   // right child of pos
    // These are prefix lengths known to be shared with every node on the smaller or the larger
    // side. Their minimum is surely shared with the next candidate, so comparing can start there.
    uint32_t lenSmaller = 0, lenLarger = 0;
    uint32_t limit = limits.maxLength;
    if (limit > limits.niceLength) limit = limits.niceLength;
    int n = 0;
    int depth = limits.depth;
    for (;;) {
        uint32_t dist = pos - cand;
        if (cand < limits.lowest || dist == 0 || dist > lzcode::MAX_DISTANCE || depth-- <= 0) {
            *smaller = *larger = 0;
            break;
        }
        uint32_t* pair = &links_[2 * (cand & WINDOW_MASK)];
        const uint8_t* c = buf + cand;
        uint32_t len = lenSmaller < lenLarger ? lenSmaller : lenLarger;
        if (c[len] == cur[len]) {
            // Byte len is already known to match, so counting resumes one past it.
            len += 1 + commonLength(c + len + 1, cur + len + 1, limit - len - 1);
            if (len > best) {
                best = len;
                if (report) out[n++] = {len, dist};
            }
            if (len >= limit) {
                // Equal up to the limit: pos takes the candidate's place.
                *smaller = pair[0];
                *larger = pair[1];
                break;
            }
        }
        // The candidate sorts below pos and joins its smaller side; the walk goes on in its right
        // child, whose keys lie above it.
        if (c[len] < cur[len]) {
            *smaller = cand;
            smaller = &pair[1];
            cand = *smaller;
            lenSmaller = len;
        } else {
            *larger = cand;
            larger = &pair[0];
            cand = *larger;
            lenLarger = len;
        }
    }
    return n;
}

int MatchFinder::find(const uint8_t* buf, uint32_t pos, const MatchLimits& limits, Match* out) {
    uint32_t best = 1;
    int n = findShort(buf, pos, limits, out, &best);
    // No longer match can exist, but pos must still enter the main structure or later searches
    // would miss it.
    if (best >= limits.maxLength) {
        // Still enter the position into the main structure.
        if (tree_) {
            MatchLimits l = limits;
            searchTree(buf, pos, l, out + n, best, false);
        } else {
            insertRow(hashValue4(buf + pos), pos);
        }
        return n;
    }
    // A floor of 3 means the main structure reports only lengths of 4 or more.
    if (tree_) return n + searchTree(buf, pos, limits, out + n, best < 3 ? 3 : best, true);
    return n + searchRow(buf, pos, limits, out + n, best < 3 ? 3 : best);
}

void MatchFinder::skip(const uint8_t* buf, uint32_t pos, const MatchLimits& limits) {
    const uint8_t* cur = buf + pos;
    head2_[hash2(cur)] = pos;
    head3_[hash3(cur)] = pos;
    if (tree_) {
        Match unused[1];
        // The tree must be re-rooted at pos to stay ordered. With best at its maximum nothing is
        // reported, so unused is never written.
        searchTree(buf, pos, limits, unused, 0xFFFFFFFF, false);
    } else {
        insertRow(hashValue4(cur), pos);
    }
}

}  // namespace zel
