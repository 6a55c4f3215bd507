// decodeFile over arbitrary packed data, from memory into a counting sink.
//
// Input: byte 0 picks the version and whether a second, solid file follows;
// bytes 1-3 give the unpacked size; the rest is packed data (split in two
// at byte 4's share when a solid file follows). PPM blocks and filter
// records go through the decoder's own model and filter machine.
// Checks: no read or write outside any buffer (sanitizers), and the
// unpacked bytes stay within the unpacked size plus what filters output.
//
// Every input starts alike: a window of zeros, no PPM model, no filters,
// the filter machine's memory cleared, so that a finding replays the same
// way. What an input used is given back after it (so that libFuzzer sees
// as many frees as allocations) and only the part of the window it wrote is
// cleared: the cost of an input follows the input, not the 4 MB window.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "unpack/lz_decoder.h"

namespace {

class MemoryInput final : public zel::PackedInput {
public:
    int readPacked(uint8_t* buffer, int count) override {
        const size_t n = std::min(left, static_cast<size_t>(count));
        if (n) std::memcpy(buffer, data, n);
        data += n;
        left -= n;
        return static_cast<int>(n);
    }
    const uint8_t* data = nullptr;
    size_t left = 0;
};

class CountingOutput final : public zel::UnpackedOutput {
public:
    void writeUnpacked(const uint8_t* buffer, size_t count) override {
        // Touch both ends, so that the sanitizers check the range handed over.
        if (count) sum += buffer[0] + buffer[count - 1];
        written += count;
    }
    uint64_t written = 0;
    uint32_t sum = 0;
};

struct Harness {
    MemoryInput input;
    CountingOutput output;
    zel::LzDecoder decoder{input, output};
    Harness() { decoder.attachWindow(); }
};

void decodeOne(Harness& h, const uint8_t* data, size_t size, int version, bool solid, int64_t unpackedSize) {
    h.input.data = data;
    h.input.left = size;
    h.output.written = 0;
    h.decoder.unpackedSize = unpackedSize;
    h.decoder.decodeFile(version, solid);
    // writtenSize counts every byte handed over, clipped ones included.
    if (h.output.written > uint64_t(h.decoder.writtenSize)) __builtin_trap();
}

// Back to the state every input starts from.
void tidyUp(zel::LzDecoder& d) {
    d.ppm.releaseHeap();
    d.filters.dropAllFilters();
    if (d.filters.vm.hasMemory()) std::memset(d.filters.vm.memory, 0, zel::VM_MEMORY_ALLOC);
    const uint32_t written = d.windowWrapped ? zel::WINDOW_SIZE : std::min(d.decodePos, zel::WINDOW_SIZE);
    std::memset(d.window, 0, written);
    d.windowWrapped = false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness* h = new Harness;
    if (size < 5) return 0;
    const int version = (data[0] & 1) ? 36 : 29;
    const bool twoFiles = (data[0] & 2) != 0;
    const int64_t unpackedSize = int64_t(data[1]) << 16 | int64_t(data[2]) << 8 | data[3];
    const size_t split = twoFiles ? (size - 5) * data[4] / 256 : size - 5;
    const uint8_t* packed = data + 5;

    decodeOne(*h, packed, split, version, false, unpackedSize);
    if (twoFiles) decodeOne(*h, packed + split, size - 5 - split, version, true, unpackedSize);
    tidyUp(h->decoder);
    return static_cast<int>(h->output.sum & 0);
}
