// Match finders over the encoder's history buffer.
//
// Positions are indexes into one byte buffer that the encoder slides now
// and then (shift). The chain and tree links are indexed by position modulo
// the window size, so a candidate is only trusted while it lies less than a
// window behind (hash rows simply hold the last positions of each hash); below `lowest` (the start of the history the decoder
// shares) nothing is looked at.
//
// A search reports matches of rising length: for each new best length the
// nearest distance found for it. Besides the main 4-byte hash, two small
// tables of the last position per 2-byte and 3-byte hash find the short
// matches the format codes cheaply (length 2 within 256 bytes, length 3
// below the first length-bonus distance).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zel {

struct Match {
    uint32_t length;
    uint32_t distance;
};

struct MatchLimits {
    uint32_t lowest;     // smallest position a match may start at
    uint32_t maxLength;  // at most the bytes available from the position
    int depth;           // candidates to try on the main hash
    uint32_t niceLength; // stop searching at this length
};

// Length of the common prefix of a and b, at most limit bytes.
uint32_t commonLength(const uint8_t* a, const uint8_t* b, uint32_t limit);

class MatchFinder {
public:
    // tree: binary trees (better matches, slower); otherwise hash rows of
    // `ways` entries (a bounded hash chain kept in one row: its candidates
    // are read side by side instead of one link after the other).
    MatchFinder(bool tree, int hashBits, int ways);

    // Searches at pos and enters pos into the structures. needs pos + 4 <=
    // available bytes; returns the number of matches written to out (at
    // most MAX_MATCHES).
    int find(const uint8_t* buf, uint32_t pos, const MatchLimits& limits, Match* out);
    // Enters pos without reporting (positions inside a chosen match).
    void skip(const uint8_t* buf, uint32_t pos, const MatchLimits& limits);

    // The buffer moved down by delta bytes.
    void shift(uint32_t delta);

    static constexpr int MAX_MATCHES = 300;

private:
    int findShort(const uint8_t* buf, uint32_t pos, const MatchLimits& limits, Match* out,
                  uint32_t* best);
    int searchRow(const uint8_t* buf, uint32_t pos, const MatchLimits& limits, Match* out,
                  uint32_t best);
    void insertRow(uint32_t hv, uint32_t pos) {
        uint32_t h = hv >> (32 - hashBits_);
        uint8_t i = rowNext_[h]++;
        size_t at = (size_t(h) << waysBits_) + (i & ((1u << waysBits_) - 1));
        links_[at] = pos;
        tags_[at] = uint8_t(hv >> (24 - hashBits_));
    }
    int searchTree(const uint8_t* buf, uint32_t pos, const MatchLimits& limits, Match* out,
                   uint32_t best, bool report);

    bool tree_;
    int hashBits_;
    int waysBits_ = 0;
    std::vector<uint8_t> rowNext_;
    // Eight more hash bits per row entry: most entries that cannot match are
    // passed over without reading the history.
    std::vector<uint8_t> tags_;
    std::vector<uint32_t> head_;
    std::vector<uint32_t> head2_;
    std::vector<uint32_t> head3_;
    std::vector<uint32_t> links_;  // tree: two per window position; rows: the rows
};

}  // namespace zel
