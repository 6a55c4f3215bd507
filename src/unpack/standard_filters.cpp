// The seven standard filters as native code.
//
// Each works on the machine's memory and registers as the filter records set
// them up: the block at address 0, its size in R4, parameters in R0, R1 and
// R6, and the output described by the global fields at GLOBAL_OUTPUT_SIZE and
// GLOBAL_OUTPUT_POS. Registers come from the packed stream, so every access
// below stays inside the machine's memory whatever they hold.
#include "unpack/standard_filters.h"

#include <cstdlib>

#include "unpack/audio_predictor.h"
#include "unpack/filter_vm.h"

namespace zel {

const StandardFilterRow STANDARD_FILTERS[STANDARD_FILTER_COUNT] = {
    {53, 0xAD576887u, X86_CALLS},
    {57, 0x3CD7E57Eu, X86_CALLS_JUMPS},
    {120, 0x3769893Fu, IA64_BRANCHES},
    {29, 0x0E06077Du, DELTA_CHANNELS},
    {149, 0x1C2C5DC8u, RGB_PREDICT},
    {216, 0xBC85E701u, AUDIO_PREDICT},
    {40, 0x46B9C560u, UPPERCASE_ESCAPE},
};

uint32_t findStandardFilter(uint32_t length, uint32_t crc) {
    for (const StandardFilterRow& row : STANDARD_FILTERS) {
        if (row.length == length && row.crc == crc) return row.type;
    }
    return FILTER_NONE;
}

namespace {

const uint8_t IA64_SLOT_MASKS[16] = {4, 4, 6, 6, 0, 0, 7, 7, 4, 4, 0, 0, 4, 4, 0, 0};

void x86Calls(FilterVm& vm, bool jumpsToo) {
    int64_t size = static_cast<int32_t>(vm.R[4]);
    uint32_t filePos = vm.R[6];
    if (size >= X86_LIMIT) return;
    uint8_t* mem = vm.memory;
    for (int64_t i = 0; i < size - 4;) {
        uint8_t b = mem[i++];
        if (b == 0xE8 || (jumpsToo && b == 0xE9)) {
            uint32_t pos = static_cast<uint32_t>(i);
            uint32_t offset = pos + filePos;
            uint32_t a = vm.read32(pos);
            if (a & 0x80000000u) {
                if (((a + offset) & 0x80000000u) == 0) vm.write32(pos, a + 0x1000000);
            } else if (a < 0x1000000) {
                vm.write32(pos, a - offset);
            }
            i += 4;
        }
    }
}

uint32_t getBundleBits(const FilterVm& vm, uint32_t bundle, uint32_t bit, uint32_t n) {
    return (vm.read32(bundle + bit / 8) >> (bit % 8)) & ((1u << n) - 1);
}

void setBundleBits(FilterVm& vm, uint32_t bundle, uint32_t bit, uint32_t n, uint32_t value) {
    uint32_t at = bundle + bit / 8;
    uint32_t mask = ((1u << n) - 1) << (bit % 8);
    vm.write32(at, (vm.read32(at) & ~mask) | ((value << (bit % 8)) & mask));
}

void ia64Branches(FilterVm& vm) {
    int64_t size = static_cast<int32_t>(vm.R[4]);
    uint32_t bundleNumber = vm.R[6] >> 4;
    if (size >= X86_LIMIT) return;
    for (int64_t i = 0; i < size - 21; i += 16) {
        uint32_t at = static_cast<uint32_t>(i);
        uint32_t t = vm.memory[at] & 0x1F;
        if (t >= 16) {
            uint32_t m = IA64_SLOT_MASKS[t - 16];
            for (uint32_t k = 0; k < 3; k++) {
                if (!(m & (1u << k))) continue;
                uint32_t s = 41 * k + 5;
                if (getBundleBits(vm, at, s + 37, 4) == 5) {
                    uint32_t v = getBundleBits(vm, at, s + 13, 20);
                    setBundleBits(vm, at, s + 13, 20, (v - bundleNumber) & 0xFFFFF);
                }
            }
        }
        bundleNumber++;
    }
}

void rgbPredict(FilterVm& vm) {
    int32_t size = static_cast<int32_t>(vm.R[4]);
    vm.write32(GLOBAL_OUTPUT_POS, static_cast<uint32_t>(size));
    if (size >= PREDICT_LIMIT || size <= 0) return;
    uint8_t* mem = vm.memory;
    uint32_t dest = static_cast<uint32_t>(size);
    uint32_t width = vm.R[0] - 3;
    uint32_t src = 0;
    for (int32_t ch = 0; ch < 3; ch++) {
        uint32_t prev = 0;
        for (int32_t i = ch; i < size; i += 3) {
            int32_t u = static_cast<int32_t>(static_cast<uint32_t>(i) - width);
            uint32_t prediction = prev;
            if (u >= 3) {
                // With a hostile row width u may point past the bytes already
                // produced: reads wrap inside the memory like every access of
                // the machine.
                int up = mem[(dest + static_cast<uint32_t>(u)) & VM_MEMORY_MASK];
                int upLeft = mem[(dest + static_cast<uint32_t>(u) - 3) & VM_MEMORY_MASK];
                int p = static_cast<int>(prev) + up - upLeft;
                int pa = std::abs(p - static_cast<int>(prev));
                int pb = std::abs(p - up);
                int pc = std::abs(p - upLeft);
                if (pa <= pb && pa <= pc) prediction = prev;
                else if (pb <= pc) prediction = static_cast<uint32_t>(up);
                else prediction = static_cast<uint32_t>(upLeft);
            }
            prev = (prediction - mem[src++]) & 0xFF;
            mem[dest + static_cast<uint32_t>(i)] = static_cast<uint8_t>(prev);
        }
    }
    // The colour start is taken as unsigned, so a hostile negative value
    // computes nothing instead of reaching below the output.
    for (int64_t i = vm.R[1]; i < int64_t(size) - 2; i += 3) {
        uint32_t at = dest + static_cast<uint32_t>(i);
        uint8_t g = mem[at + 1];
        mem[at] = static_cast<uint8_t>(mem[at] + g);
        mem[at + 2] = static_cast<uint8_t>(mem[at + 2] + g);
    }
}

void audioPredict(FilterVm& vm) {
    int32_t size = static_cast<int32_t>(vm.R[4]);
    vm.write32(GLOBAL_OUTPUT_POS, static_cast<uint32_t>(size));
    if (size >= PREDICT_LIMIT) return;
    int32_t channels = static_cast<int32_t>(vm.R[0]);
    uint8_t* mem = vm.memory;
    uint32_t dest = static_cast<uint32_t>(size);
    uint32_t src = 0;
    // Channels at or past size produce nothing: stopping there keeps a
    // hostile channel count from spinning through two billion empty channels.
    for (int32_t ch = 0; ch < channels && ch < size; ch++) {
        AudioPredictor predictor;
        for (int64_t i = ch; i < size; i += channels) {
            uint32_t prediction = predictor.predict();
            uint32_t cur = mem[src++];
            uint32_t out = (prediction - cur) & 0xFF;
            mem[dest + static_cast<uint32_t>(i)] = static_cast<uint8_t>(out);
            predictor.update(cur, out);
        }
    }
}

void deltaChannels(FilterVm& vm) {
    int32_t size = static_cast<int32_t>(vm.R[4]);
    vm.write32(GLOBAL_OUTPUT_POS, static_cast<uint32_t>(size));
    if (size >= PREDICT_LIMIT) return;
    int32_t channels = static_cast<int32_t>(vm.R[0]);
    uint8_t* mem = vm.memory;
    uint32_t src = 0;
    // As in audioPredict, channels at or past size produce nothing.
    for (int32_t ch = 0; ch < channels && ch < size; ch++) {
        uint8_t prev = 0;
        for (int64_t d = int64_t(size) + ch; d < 2 * int64_t(size); d += channels) {
            prev = static_cast<uint8_t>(prev - mem[src++]);
            mem[d] = prev;
        }
    }
}

void uppercaseEscape(FilterVm& vm) {
    int32_t size = static_cast<int32_t>(vm.R[4]);
    if (size >= PREDICT_LIMIT) return;
    uint8_t* mem = vm.memory;
    int32_t s = 0;
    uint32_t d = static_cast<uint32_t>(size);
    while (s < size) {
        uint8_t b = mem[s++];
        if (b == 2) {
            b = mem[s++];
            if (b != 2) b = static_cast<uint8_t>(b - 32);
        }
        mem[d++] = b;
    }
    vm.write32(GLOBAL_OUTPUT_SIZE, d - static_cast<uint32_t>(size));
    vm.write32(GLOBAL_OUTPUT_POS, static_cast<uint32_t>(size));
}

}  // namespace

void FilterVm::runNativeFilter(uint32_t type) {
    switch (type) {
    case X86_CALLS: x86Calls(*this, false); break;
    case X86_CALLS_JUMPS: x86Calls(*this, true); break;
    case IA64_BRANCHES: ia64Branches(*this); break;
    case RGB_PREDICT: rgbPredict(*this); break;
    case AUDIO_PREDICT: audioPredict(*this); break;
    case DELTA_CHANNELS: deltaChannels(*this); break;
    case UPPERCASE_ESCAPE: uppercaseEscape(*this); break;
    default: break;
    }
}

}  // namespace zel
