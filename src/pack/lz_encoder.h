// LZ compressor producing the packed form the LZ decoder reads: LZ77 over
// the 4 MB window with canonical Huffman tables.
//
// Levels: 1 greedy and 2-3 lazy parsing over hash rows; 4-5 an optimal
// parse priced with the current code lengths, over wider hash rows at 4 and
// over binary trees at 5.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zel {

struct LzEncoderOptions {
    int level = 3;  // 1..5
    // Test-only: tiny blocks, delta tables, every symbol kind and both file
    // endings, so that round trips reach every decoder path.
    bool forceRareConstructs = false;
    // Content filters (x86 code, audio, images, records): the file is
    // packed filtered, with records that tell the decoder how to undo it.
    bool filters = false;
};

class LzEncoder {
public:
    explicit LzEncoder(const LzEncoderOptions& options);
    ~LzEncoder();
    LzEncoder(const LzEncoder&) = delete;
    LzEncoder& operator=(const LzEncoder&) = delete;

    // Compresses one file and appends its packed data to out.
    // solidContinuation: keep window, recent distances and tables from the
    // previous file (solid archive); false starts afresh.
    void encodeFile(const uint8_t* data, size_t size, bool solidContinuation,
                    std::vector<uint8_t>* out);

private:
    struct Impl;
    Impl* impl_;
};

}  // namespace zel
