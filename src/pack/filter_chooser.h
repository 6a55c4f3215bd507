// Chooses filters for a file by its content and makes the stream the coder
// packs: x86 call (and jump) filtering where the bytes look like 32- or
// 64-bit x86 code, the pixel predictor for 24-bit images, the audio
// predictor for 8-bit samples, byte deltas over interleaved channels for
// other audio and images and for fixed-width records.
//
// How the LZ (or PPM) coder uses a plan: it packs plan.stream instead of the
// file, and for each block b, in order, it emits the record
// FilterRecordEncoder::record(b, p) (symbol 257 and then the record bytes as
// 8-bit fields; in PPM blocks the escape byte, 3 and the record bytes) at a
// stream position p with p <= b.start and b.start - p < 0x3F0000, before
// the byte at b.start is coded and after the previous block's record. The
// encoder's FilterRecordEncoder is reset exactly when the decoder drops its
// filters: at every file that is not a solid continuation.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pack/filter_record_writer.h"

namespace zel {

struct FilterOptions {
    bool enabled = true;  // zelpak -mf- turns filters off
    bool x86 = true;
    bool delta = true;
};

struct FilterPlan {
    std::vector<uint8_t> stream;     // the bytes to pack
    std::vector<FilterBlock> blocks;  // sorted, disjoint, inside stream
};

// Largest blocks the packer makes (the decoders stop at 0x3C000 and 0x1E000).
constexpr uint32_t X86_BLOCK = 0x30000;
constexpr uint32_t DELTA_BLOCK = 0x1C000;

FilterPlan planFilters(const uint8_t* data, size_t size, const FilterOptions& options);

// What the header of a WAV or BMP file says about its samples or pixels.
struct MediaLayout {
    uint32_t channels = 0;  // bytes per frame or pixel; 0: not such a file
    size_t begin = 0, end = 0;
    uint32_t rowBytes = 0;    // images
    uint32_t sampleBits = 0;  // audio
};
MediaLayout mediaLayout(const uint8_t* data, size_t size);

}  // namespace zel
