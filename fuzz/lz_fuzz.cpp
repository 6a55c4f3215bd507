// decodeFile over arbitrary packed data, on memory input and output.
//
// Input: byte 0 picks the version and whether a second, solid file follows;
// bytes 1-3 give the unpacked size; the rest is packed data (split in two
// at byte 4's share when a solid file follows). Filter records are served
// by a small stand-in that reads a start and a length from the LZ input and
// passes the block through, so that flushWindow's filter walk runs too.
// Checks: no read or write outside any buffer (sanitizers), and never more
// output than the unpacked size outside filtered blocks.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "extract/unpack_io.h"
#include "unpack/lz_decoder.h"

namespace {

class PassFilters : public zel::LzFilters {
public:
    struct Slot {
        bool used;
        zel::FilterBlock block;
    };
    std::vector<Slot> slots;
    std::vector<uint8_t> memory = std::vector<uint8_t>(0x40000);
    uint64_t filteredBytes = 0;

    bool readFilterRecord(zel::LzDecoder& d, bool ppmForm) override {
        if (ppmForm) return false;
        if (d.input.bytePos >= d.readEnd - 4 && !d.fillInput()) return false;
        uint32_t start = d.input.getBits(16);
        uint32_t length = d.input.getBits(16) << 2;
        if (slots.size() >= 64) return false;
        bool skip = d.flushedPos != d.decodePos && start >= ((d.flushedPos - d.decodePos) & zel::WINDOW_MASK);
        slots.push_back({true, {(start + d.decodePos) & zel::WINDOW_MASK, length, skip}});
        return true;
    }
    void dropAllFilters() override { slots.clear(); }
    size_t pendingSlotCount() const override { return slots.size(); }
    bool pendingBlock(size_t i, zel::FilterBlock* b) const override {
        if (!slots[i].used) return false;
        *b = slots[i].block;
        return true;
    }
    void setSkipNextFlush(size_t i, bool v) override { slots[i].block.skipNextFlush = v; }
    void loadIntoMemory(uint32_t address, const uint8_t* data, uint32_t size) override {
        if (address >= memory.size()) return;
        if (size > memory.size() - address) size = uint32_t(memory.size() - address);
        if (data != memory.data() + address) std::memmove(memory.data() + address, data, size);
    }
    void executeAndRemove(size_t i, int64_t, const uint8_t** out, uint32_t* size) override {
        uint32_t n = slots[i].block.length & 0x3FFFF;
        if (n >= 0x40000 - 16) n = 0;
        for (uint32_t k = 0; k < n; k++) memory[k] ^= 0x55;
        slots[i].used = false;
        *out = memory.data() + 16;
        *size = n;
        filteredBytes += n;
    }
};

struct Harness {
    zel::UnpackIO io;
    zel::LzDecoder decoder{io};
    PassFilters filters;
    Harness() {
        decoder.attachWindow();
        decoder.attachFilters(&filters);
    }
};

void decodeOne(Harness& h, const uint8_t* data, size_t size, int version, bool solid, int64_t unpackedSize) {
    h.io.reset();
    h.io.testOnly = true;
    h.io.skipCrc = true;
    h.io.setMemoryInput(data, size);
    h.decoder.unpackedSize = unpackedSize;
    h.filters.filteredBytes = 0;
    h.decoder.decodeFile(version, solid);
    uint64_t limit = uint64_t(unpackedSize) + h.filters.filteredBytes;
    if (h.io.unpackedWritten > limit) __builtin_trap();
    if (h.io.memoryInputLeft > size) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness* h = new Harness;
    if (size < 5) return 0;
    int version = (data[0] & 1) ? 36 : 29;
    bool twoFiles = (data[0] & 2) != 0;
    int64_t unpackedSize = int64_t(data[1]) << 16 | int64_t(data[2]) << 8 | data[3];
    size_t split = twoFiles ? (size - 5) * data[4] / 256 : size - 5;
    const uint8_t* packed = data + 5;

    // Same start every time, so a finding replays alike.
    std::memset(h->decoder.window, 0, zel::WINDOW_SIZE);
    decodeOne(*h, packed, split, version, false, unpackedSize);
    if (twoFiles) decodeOne(*h, packed + split, size - 5 - split, version, true, unpackedSize);
    return 0;
}
