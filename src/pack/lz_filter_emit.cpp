#include "pack/lz_filter_emit.h"

#include "pack/lz_block_writer.h"

namespace zel {

const uint8_t* LzFilterEmitter::startFile(const uint8_t* data, size_t size, bool solid,
                                          const FilterOptions& options) {
    // The decoder drops its programs at every file that does not continue
    // a solid stream; the encoder's picture of them must follow.
    if (!solid) records_.reset();
    next_ = 0;
    plan_ = FilterPlan();
    if (!options.enabled || size == 0) return data;
    plan_ = planFilters(data, size, options);
    if (plan_.blocks.empty()) {
        plan_ = FilterPlan();
        return data;
    }
    return plan_.stream.data();
}

void LzFilterEmitter::emitRecords(uint64_t position, uint32_t length, LzBlockWriter* writer) {
    while (next_ < plan_.blocks.size() && plan_.blocks[next_].start < position + length) {
        const FilterBlock& b = plan_.blocks[next_++];
        std::vector<uint8_t> record = records_.record(b, position);
        writer->add(LzToken{LzTokenKind::FILTER, 0, 0, 0});
        for (uint8_t byte : record) writer->add(LzToken{LzTokenKind::RECORD_BYTE, 0, 0, byte});
    }
}

}  // namespace zel
