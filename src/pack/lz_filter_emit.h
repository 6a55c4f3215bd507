// Filters inside the LZ coder: the file is packed as its filtered stream,
// and each filter's record goes out (symbol 257 and the record bytes) just
// before the token that reaches the first byte of its block, so the decoder
// always reads a record at or before the block's start and never more than
// one token ahead of it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pack/filter_chooser.h"
#include "pack/filter_record_writer.h"

namespace zel {

class LzBlockWriter;

class LzFilterEmitter {
public:
    // Plans the file and returns the bytes to pack (data itself when no
    // filter applies). A file that is not a solid continuation starts the
    // decoder's filter state afresh.
    const uint8_t* startFile(const uint8_t* data, size_t size, bool solid, const FilterOptions& options);
    // Before a token covering stream bytes [position, position + length):
    // writes the records of every block that starts inside it.
    void beforeToken(uint64_t position, uint32_t length, LzBlockWriter* writer) {
        if (next_ < plan_.blocks.size() && plan_.blocks[next_].start < position + length)
            emitRecords(position, length, writer);
    }

private:
    void emitRecords(uint64_t position, uint32_t length, LzBlockWriter* writer);

    FilterPlan plan_;
    size_t next_ = 0;
    FilterRecordEncoder records_;
};

}  // namespace zel
