// Content-based choice of filters.
#include "pack/filter_chooser.h"

#include <cmath>
#include <cstring>

#include "pack/filter_transforms.h"
#include "sys/byte_order.h"
#include "unpack/standard_filters.h"

namespace zel {

namespace {

// x86 code: relative calls whose targets land inside the file. In other
// data an E8 byte followed by such an address is rare.
uint32_t x86Type(const uint8_t* data, size_t size, size_t begin, size_t end) {
    // Targets are measured from the position within the whole file, so a call in one block may
    // point into another block.
    uint32_t e8 = 0, e8Inside = 0, e9 = 0, e9Inside = 0;
    for (size_t i = begin; i + 5 <= end; i++) {
        uint8_t b = data[i];
        if (b != 0xE8 && b != 0xE9) continue;
        int64_t target = int64_t(i) + 5 + static_cast<int32_t>(get32(data + i + 1));
        bool inside = target >= 0 && target < int64_t(size);
        if (b == 0xE8) {
            e8++;
            e8Inside += inside;
        } else {
            e9++;
            e9Inside += inside;
        }
        // Together with the loop's i++, this skips the 4 address bytes, so a marker byte inside an
        // address is not counted.
        i += 4;
    }
    // Needs at least 16 calls landing in the file and at least a quarter of all E8 bytes doing so.
    // Example: 100 E8s with 20 inside fails, since 80 < 100.
    if (e8Inside < 16 || e8Inside * 4 < e8) return FILTER_NONE;
    return (e9Inside >= 8 && e9Inside * 2 >= e9) ? X86_CALLS_JUMPS : X86_CALLS;
}

// Order-0 entropy in bits of the differences at distance step (step 0:
// the bytes themselves).
double entropyBits(const uint8_t* p, size_t n, uint32_t step) {
    uint32_t counts[256] = {};
    for (size_t i = 0; i < n; i++) {
        // The first step bytes have no predecessor and count as themselves.
        uint8_t v = step && i >= step ? static_cast<uint8_t>(p[i] - p[i - step]) : p[i];
        counts[v]++;
    }
    double bits = 0;
    for (uint32_t c : counts) {
        // Sum of -c * log2(c / n) over byte values: the total cost in bits. n equal bytes cost 0.
        if (c) bits -= c * std::log2(double(c) / double(n));
    }
    return bits;
}

// The channel count whose byte differences are clearly cheaper than the
// bytes, or 0.
uint32_t deltaChannels(const uint8_t* p, size_t n) {
    static const uint32_t CANDIDATES[] = {1, 2, 3, 4, 6, 8, 12, 16};
    double raw = entropyBits(p, n, 0);
    if (raw < double(n)) return 0;  // under a bit per byte: LZ does well alone
    double best = raw;
    uint32_t channels = 0;
    for (uint32_t c : CANDIDATES) {
        double h = entropyBits(p, n, c);
        if (h < best) {
            best = h;
            channels = c;
        }
    }
    // Strict < keeps the earlier, smaller channel count on ties. The gain must exceed 20%: raw
    // 8000 bits with best 7000 gives 0, since 7000 is not below 6400.
    return best < raw * 0.8 ? channels : 0;
}

void addBlock(FilterPlan& plan, const uint8_t* data, uint64_t start, uint32_t length, uint32_t type,
              uint32_t parameter) {
    if (length < 16) return;
    // Blocks are disjoint, so stream still holds the file's own bytes over this range when it is
    // encoded.
    uint8_t* block = plan.stream.data() + start;
    std::vector<uint8_t> encoded;
    if (type == X86_CALLS || type == X86_CALLS_JUMPS) {
        encoded.assign(block, block + length);
        x86Encode(encoded.data(), length, static_cast<uint32_t>(start), type == X86_CALLS_JUMPS);
    } else if (type == RGB_PREDICT) {
        encoded = rgbEncode(block, length, parameter, 0);
    } else if (type == AUDIO_PREDICT) {
        encoded = audioEncode(block, length, parameter);
    } else {
        encoded = deltaEncode(block, length, parameter);
    }
    // Keep the block only when the decoding gives the bytes back.
    std::vector<uint8_t> original(data + start, data + start + length);
    // On a mismatch the range stays unfiltered in stream and no block is recorded.
    if (decodeStandardFilter(type, encoded, static_cast<uint32_t>(start), parameter, 0) != original) return;
    std::memcpy(block, encoded.data(), length);
    // Callers add blocks in increasing start order, which keeps plan.blocks sorted.
    plan.blocks.push_back(FilterBlock{start, length, type, parameter});
}

}  // namespace

MediaLayout mediaLayout(const uint8_t* data, size_t size) {
    MediaLayout m;
    // Walks the RIFF chunks from offset 12. The fmt chunk gives block align and bits per sample;
    // chunks are padded to even length.
    if (size >= 44 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WAVE", 4) == 0) {
        uint32_t blockAlign = 0, bits = 0;
        for (size_t pos = 12; pos + 8 <= size;) {
            uint32_t length = get32(data + pos + 4);
            if (std::memcmp(data + pos, "fmt ", 4) == 0 && length >= 16 && pos + 24 <= size) {
                blockAlign = get16(data + pos + 8 + 12);
                bits = get16(data + pos + 8 + 14);
            } else if (std::memcmp(data + pos, "data", 4) == 0) {
                // A data chunk seen before a usable fmt chunk leaves blockAlign 0, and the file
                // counts as plain data.
                if (blockAlign == 0 || blockAlign > 32) return m;
                m.begin = pos + 8;
                // A declared data length beyond the file is clipped to the file's end.
                m.end = length < size - m.begin ? m.begin + length : size;
                m.sampleBits = bits;
                m.channels = blockAlign;
                return m;
            }
            pos += 8 + size_t(length) + (length & 1);
        }
        return m;
    }
    if (size >= 54 && data[0] == 'B' && data[1] == 'M') {
        uint32_t offset = get32(data + 10);
        uint32_t bits = get16(data + 28);
        uint32_t compression = get32(data + 30);
        if (compression != 0 || offset >= size || (bits != 24 && bits != 32)) return m;
        int32_t width = static_cast<int32_t>(get32(data + 18));
        uint64_t w = width < 0 ? uint64_t(-int64_t(width)) : uint64_t(width);
        // Rows are padded to 4 bytes: a width of 10 at 24 bits gives (240 + 31) / 32 * 4 = 32
        // bytes.
        uint64_t row = (w * bits + 31) / 32 * 4;
        m.rowBytes = row < 0x10000000 ? static_cast<uint32_t>(row) : 0;
        m.begin = offset;
        m.end = size;
        m.channels = bits / 8;
    }
    return m;
}

FilterPlan planFilters(const uint8_t* data, size_t size, const FilterOptions& options) {
    FilterPlan plan;
    plan.stream.assign(data, data + size);
    // The stream is already a copy, so an empty plan packs the file unchanged.
    if (!options.enabled || size < 1024) return plan;

    MediaLayout media;
    if (options.delta) media = mediaLayout(data, size);
    if (media.channels) {
        // Whole rows of 24-bit pixels take the pixel predictor, 8-bit
        // samples the audio predictor, other layouts byte deltas.
        uint32_t type = DELTA_CHANNELS, parameter = media.channels, unit = media.channels;
        // A 24-bit image whose row length is not a multiple of 3 (width 10: 32 bytes) falls back
        // to 3-channel deltas; width 12 (36 bytes) takes the pixel predictor.
        if (media.channels == 3 && media.rowBytes % 3 == 0 && media.rowBytes > 0 &&
            media.rowBytes <= DELTA_BLOCK / 2) {
            type = RGB_PREDICT;
            parameter = unit = media.rowBytes;
        } else if (media.sampleBits == 8) {
            type = AUDIO_PREDICT;
        }
        // Rounds the block size down to whole frames or rows, so each block starts on a unit
        // boundary from media.begin. For unit 3, 0x1C000 % 3 is 1, so step is 0x1BFFF.
        uint32_t step = DELTA_BLOCK - DELTA_BLOCK % unit;
        for (size_t s = media.begin; s < media.end; s += step) {
            size_t n = media.end - s < step ? media.end - s : step;
            addBlock(plan, data, s, static_cast<uint32_t>(n), type, parameter);
        }
        // Media files never get x86 analysis, even when no block was kept.
        return plan;
    }

    for (size_t s = 0; s < size; s += X86_BLOCK) {
        size_t n = size - s < X86_BLOCK ? size - s : X86_BLOCK;
        uint32_t type = options.x86 ? x86Type(data, size, s, s + n) : FILTER_NONE;
        if (type != FILTER_NONE) {
            addBlock(plan, data, s, static_cast<uint32_t>(n), type, 0);
            continue;
        }
        if (!options.delta) continue;
        // Two halves, each a delta block of its own when that pays.
        for (size_t h = s; h < s + n; h += X86_BLOCK / 2) {
            size_t m = s + n - h < X86_BLOCK / 2 ? s + n - h : X86_BLOCK / 2;
            // Halves under 4096 bytes are not analysed.
            uint32_t channels = m >= 4096 ? deltaChannels(data + h, m) : 0;
            if (channels) addBlock(plan, data, h, static_cast<uint32_t>(m), DELTA_CHANNELS, channels);
        }
    }
    return plan;
}

}  // namespace zel
