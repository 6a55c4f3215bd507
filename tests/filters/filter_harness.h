// A small stand-in for the LZ decoder around FilterRecords: a window, its
// positions, a byte source for records and a sink that collects the output.
#pragma once
#include <cstdint>
#include <vector>

#include "pack/filter_record_writer.h"
#include "unpack/filter_records.h"

namespace zel {

using Bytes = std::vector<uint8_t>;

struct ArraySource : FilterByteSource {
    Bytes bytes;
    size_t pos = 0;
    size_t failAt = SIZE_MAX;
    // Returns the bytes in order, then -1 at the end or from failAt on, which lets a test cut a
    // record short. The byte kind is ignored.
    int nextRecordByte(RecordByteKind) override {
        if (pos >= failAt || pos >= bytes.size()) return -1;
        return bytes[pos++];
    }
};

struct TestSink : FilterSink {
    const uint8_t* window = nullptr;
    Bytes out;
    uint64_t written = 0;
    int filterWrites = 0;
    // from > to means the range wraps: first from up to the window end, then from 0 up to to.
    void writeWindowRange(uint32_t from, uint32_t to) override {
        if (from <= to) {
            append(window + from, to - from);
        } else {
            append(window + from, FILTER_WINDOW_SIZE - from);
            append(window, to);
        }
    }
    void writeFilterOutput(const uint8_t* data, uint32_t size) override {
        append(data, size);
        filterWrites++;
    }
    uint64_t writtenSize() override { return written; }
    void append(const uint8_t* p, uint32_t n) {
        out.insert(out.end(), p, p + n);
        written += n;
    }
};

struct Decoder {
    FilterRecords filters;
    Bytes window = Bytes(FILTER_WINDOW_SIZE, 0);
    uint32_t decodePos = 0;
    uint32_t flushedPos = 0;
    TestSink sink;

    Decoder() {
        sink.window = window.data();
        // Every window position holds i * 7 truncated to a byte, a known pattern to compare filter
        // output against.
        for (uint32_t i = 0; i < FILTER_WINDOW_SIZE; i++) window[i] = static_cast<uint8_t>(i * 7);
    }
    // Serialises the fields with the record writer and parses them back at the current decode and
    // flushed positions.
    bool record(const FilterRecordFields& f) {
        ArraySource src;
        src.bytes = writeFilterRecord(f);
        return filters.readFilterRecord(src, decodePos, flushedPos);
    }
    void flush() { filters.flushWindow(window.data(), decodePos, flushedPos, sink); }
    Bytes windowBytes(uint32_t from, uint32_t n) const {
        Bytes b;
        // The mask wraps positions, so a range may run past the window end.
        for (uint32_t i = 0; i < n; i++) b.push_back(window[(from + i) & FILTER_WINDOW_MASK]);
        return b;
    }
};

}  // namespace zel
