// Forward transforms of the standard filters.
#include "pack/filter_transforms.h"

#include <cstring>

#include "pack/filter_programs.h"
#include "sys/byte_order.h"
#include "unpack/audio_predictor.h"
#include "unpack/filter_vm.h"
#include "unpack/standard_filters.h"

namespace zel {

// A marker is an 0xE8 byte, or also 0xE9 when jumpsToo is set. The scan stops 4 bytes early so
// that every address read fits in the buffer.
void x86Encode(uint8_t* data, uint32_t size, uint32_t filePos, bool jumpsToo) {
    // The decoder scans the same bytes: markers are never changed and the
    // four address bytes after one are never examined.
    for (int64_t i = 0; i < int64_t(size) - 4;) {
        uint8_t b = data[i++];
        if (b != 0xE8 && !(jumpsToo && b == 0xE9)) continue;
        // The offset is the file position just after the marker.
        uint32_t offset = static_cast<uint32_t>(i) + filePos;
        int32_t rel = static_cast<int32_t>(get32(data + i));
        int64_t low = -int64_t(offset), high = 0x1000000;
        // Example with offset 0x11 and rel 0x100: the target 0x111 is stored. With offset 0x100
        // and rel 0xFFFF80, the second case stores 0xFFFF80 - 0x1000000, which is -0x80. Values in
        // neither range are left unchanged.
        if (rel >= low && rel < high - int64_t(offset)) {
            put32(data + i, static_cast<uint32_t>(rel) + offset);            // 0 <= absolute < 0x1000000
        } else if (rel >= high - int64_t(offset) && rel < high) {
            put32(data + i, static_cast<uint32_t>(rel) - 0x1000000u);        // negative, reaching back past 0
        }
        i += 4;
    }
}

// Steps through 16-byte bundles, numbered from filePos / 16. Templates (the low 5 bits) under 16
// are skipped. For the others, SLOT_MASKS[t - 16] selects which of the three 41-bit slots,
// starting at bit 5, are examined.
void ia64Encode(uint8_t* data, uint32_t size, uint32_t filePos) {
    static const uint8_t SLOT_MASKS[16] = {4, 4, 6, 6, 0, 0, 7, 7, 4, 4, 0, 0, 4, 4, 0, 0};
    uint32_t bundle = filePos >> 4;
    for (int64_t i = 0; i < int64_t(size) - 21; i += 16, bundle++) {
        uint8_t* b = data + i;
        uint32_t t = b[0] & 0x1F;
        if (t < 16) continue;
        for (uint32_t k = 0; k < 3; k++) {
            if (!(SLOT_MASKS[t - 16] & (1u << k))) continue;
            uint32_t s = 41 * k + 5;
            // For slot 2 the opcode sits at bit 124, so get32 reads bytes 15 to 18. The loop bound
            // keeps those bytes inside the buffer.
            uint32_t op = (get32(b + (s + 37) / 8) >> ((s + 37) % 8)) & 0xF;
            if (op != 5) continue;
            uint32_t at = (s + 13) / 8, shift = (s + 13) % 8;
            uint32_t w = get32(b + at);
            uint32_t v = (w >> shift) & 0xFFFFF;
            uint32_t nv = (v + bundle) & 0xFFFFF;
            put32(b + at, w ^ ((v ^ nv) << shift));
        }
    }
}

// Writes one plane per channel, each byte stored as the previous byte minus the current one, with
// the previous byte starting at 0. Example: channels 2 and data 10 20 13 25 give 246 253 236 251.
// Zero channels gives an empty output.
std::vector<uint8_t> deltaEncode(const uint8_t* data, uint32_t size, uint32_t channels) {
    std::vector<uint8_t> out;
    out.reserve(size);
    for (uint32_t ch = 0; ch < channels && ch < size; ch++) {
        uint8_t prev = 0;
        for (uint32_t d = ch; d < size; d += channels) {
            out.push_back(static_cast<uint8_t>(prev - data[d]));
            prev = data[d];
        }
    }
    return out;
}

std::vector<uint8_t> rgbEncode(const uint8_t* data, uint32_t size, uint32_t rowBytes, uint32_t colourStart) {
    std::vector<uint8_t> t(data, data + size);
    // The colour step runs only over whole triples from colourStart onward.
    for (int64_t i = colourStart; i < int64_t(size) - 2; i += 3) {
        t[i] = static_cast<uint8_t>(t[i] - t[i + 1]);
        t[i + 2] = static_cast<uint8_t>(t[i + 2] - t[i + 1]);
    }
    std::vector<uint8_t> out;
    out.reserve(size);
    const int64_t width = rowBytes;
    for (int64_t ch = 0; ch < 3; ch++) {
        int prev = 0;
        for (int64_t i = ch; i < int64_t(size); i += 3) {
            int64_t u = i - width;
            int prediction = prev;
            // Only when a byte above exists, at least 3 bytes in. Then p = left + up - upLeft, and
            // the nearest of left, up and upLeft is chosen, with ties going to left and then up.
            // Example: left 10, up 12, upLeft 11 give p 11, so upLeft is chosen.
            if (u >= 3) {
                int up = t[u], upLeft = t[u - 3];
                int p = prev + up - upLeft;
                int pa = p > prev ? p - prev : prev - p;
                int pb = p > up ? p - up : up - p;
                int pc = p > upLeft ? p - upLeft : upLeft - p;
                if (pa <= pb && pa <= pc) prediction = prev;
                else if (pb <= pc) prediction = up;
                else prediction = upLeft;
            }
            // The prediction comes from colour-stepped bytes (t), not from the written
            // differences.
            out.push_back(static_cast<uint8_t>(prediction - t[i]));
            prev = t[i];
        }
    }
    return out;
}

std::vector<uint8_t> audioEncode(const uint8_t* data, uint32_t size, uint32_t channels) {
    std::vector<uint8_t> out;
    out.reserve(size);
    // The decoder's state, fed with the bytes it will produce.
    for (uint32_t ch = 0; ch < channels && ch < size; ch++) {
        // Each channel starts a fresh predictor.
        AudioPredictor predictor;
        for (uint32_t i = ch; i < size; i += channels) {
            uint32_t prediction = predictor.predict();
            uint32_t value = data[i];
            // Example: prediction 3 and value 5 give 254.
            uint32_t cur = (prediction - value) & 0xFF;
            out.push_back(static_cast<uint8_t>(cur));
            // The update takes both the residual and the true sample.
            predictor.update(cur, value);
        }
    }
    return out;
}

std::vector<uint8_t> uppercaseEncode(const uint8_t* data, uint32_t size) {
    std::vector<uint8_t> out;
    // Each capital letter or 2 byte adds one byte, so "A", 2, "b" becomes 2 'a' 2 2 'b'. The
    // reserve is only an estimate.
    out.reserve(size + size / 8);
    for (uint32_t i = 0; i < size; i++) {
        uint8_t b = data[i];
        if (b == 2) {
            out.push_back(2);
            out.push_back(2);
        } else if (b >= 'A' && b <= 'Z') {
            out.push_back(2);
            out.push_back(static_cast<uint8_t>(b + 32));
        } else {
            out.push_back(b);
        }
    }
    return out;
}

std::vector<uint8_t> decodeStandardFilter(uint32_t type, const std::vector<uint8_t>& block, uint32_t filePos,
                                          uint32_t parameter, uint32_t colourStart) {
    FilterVm vm;
    vm.allocateMemory();
    uint32_t size = static_cast<uint32_t>(block.size());
    vm.loadIntoMemory(0, block.data(), size);
    FilterRecordFields f;
    // All seven registers are loaded first. The lines after this overwrite R3 (unless mask bit 3
    // supplies it), R4 and R6.
    setFilterRegisters(type, size, parameter, colourStart, f);
    for (uint32_t i = 0; i < 7; i++) vm.R[i] = f.registers[i];
    vm.R[3] = (f.registerMask & 8) ? f.registers[3] : GLOBAL_AREA;
    vm.R[4] = size;
    vm.R[6] = filePos;
    vm.R[7] = VM_MEMORY_SIZE;
    // Output size and position start as the whole block at 0. A filter that leaves them untouched
    // therefore returns its block in place.
    vm.write32(GLOBAL_OUTPUT_SIZE, size);
    vm.write32(GLOBAL_OUTPUT_POS, 0);
    vm.runNativeFilter(type);
    uint32_t pos = vm.read32(GLOBAL_OUTPUT_POS) & VM_MEMORY_MASK;
    uint32_t outSize = vm.read32(GLOBAL_OUTPUT_SIZE) & VM_MEMORY_MASK;
    // Position and size are masked into memory. A range that reaches the end of memory yields an
    // empty result.
    if (pos + outSize >= VM_MEMORY_SIZE) return {};
    return std::vector<uint8_t>(vm.memory + pos, vm.memory + pos + outSize);
}

}  // namespace zel
