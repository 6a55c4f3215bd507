// Filter records and programs from hostile bytes: records in both forms,
// flushes over a window, and byte code run directly with any registers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "unpack/filter_records.h"
#include "unpack/filter_vm.h"

namespace {

using namespace zel;

struct Input {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    int byte() { return pos < size ? data[pos++] : -1; }
    uint32_t word() {
        uint32_t v = 0;
        for (int i = 0; i < 4; i++) v = v << 8 | static_cast<uint32_t>(byte() & 0xFF);
        return v;
    }
};

struct Source : FilterByteSource {
    Input* in;
    int nextRecordByte(RecordByteKind) override { return in->byte(); }
};

struct Sink : FilterSink {
    const uint8_t* window;
    uint64_t written = 0;
    uint32_t sum = 0;
    void writeWindowRange(uint32_t from, uint32_t to) override {
        if (from <= to) {
            take(window + from, to - from);
        } else {
            take(window + from, FILTER_WINDOW_SIZE - from);
            take(window, to);
        }
    }
    void writeFilterOutput(const uint8_t* data, uint32_t size) override { take(data, size); }
    uint64_t writtenSize() override { return written; }
    void take(const uint8_t* p, uint32_t n) {
        if (n) sum += p[0] + p[n - 1];
        written += n;
    }
};

uint8_t* window() {
    static uint8_t* w = [] {
        uint8_t* p = static_cast<uint8_t*>(std::malloc(FILTER_WINDOW_SIZE));
        for (uint32_t i = 0; i < FILTER_WINDOW_SIZE; i++) p[i] = static_cast<uint8_t>(i * 31 + (i >> 9));
        return p;
    }();
    return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in{data, size};
    static FilterRecords* kept = nullptr;
    if (!kept) kept = new FilterRecords;
    FilterRecords& filters = *kept;  // kept between inputs, like a solid run
    filters.dropAllFilters();
    filters.vm.stepLimit = 200000;
    filters.vm.recognizeStandardFilters = true;
    if (filters.vm.hasMemory()) std::memset(filters.vm.memory, 0, VM_MEMORY_ALLOC);
    Sink sink;
    sink.window = window();
    uint32_t decodePos = 0, flushedPos = 0;
    for (int steps = 0; steps < 16; steps++) {
        int op = in.byte();
        if (op < 0) break;
        switch (op & 3) {
        case 0:
        case 1: {
            Source src;
            src.in = &in;
            filters.readFilterRecord(src, decodePos, flushedPos);
            break;
        }
        case 2: {
            // Decode some bytes, then flush as the decoder does when room runs out.
            uint32_t advance = (in.word() & FILTER_WINDOW_MASK) >> (op >> 4);
            decodePos = (decodePos + advance) & FILTER_WINDOW_MASK;
            filters.flushWindow(window(), decodePos, flushedPos, sink);
            break;
        }
        default: {
            // Byte code straight into the machine with any registers.
            int n = in.byte();
            if (n < 0) break;
            uint32_t length = static_cast<uint32_t>(n) * 4 + 1;
            if (length > in.size - in.pos) length = static_cast<uint32_t>(in.size - in.pos);
            FilterVm& vm = filters.vm;
            vm.allocateMemory();
            vm.recognizeStandardFilters = (op & 4) == 0;
            VmCode code{};
            vm.parseProgram(in.data + in.pos, length, code);
            in.pos += length;
            for (uint32_t& r : vm.R) r = in.word();
            // A standard filter's program runs natively once, then returns
            // through the stack as from any filter run. Below the stack top
            // its return would jump back to the start: each round one whole
            // filter pass, up to the step limit, which is work no archive
            // can ask for (a filter program always starts with that top).
            const bool native = code.count > 0 && code.instructions[0].opcode == VM_NATIVE;
            if ((op & 8) || native) vm.R[7] = VM_MEMORY_SIZE;
            vm.runProgram(code.instructions, code.count);
            if (op & 0x10) vm.runNativeFilter(vm.R[5] & 7);
            freeVmCode(code);
            break;
        }
        }
    }
    filters.dropAllFilters();
    return static_cast<int>(sink.sum & 0);
}
