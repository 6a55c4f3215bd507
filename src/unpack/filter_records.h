// Filter records: the records in the packed stream that queue a program of
// the filter machine on a block of the decoded output, the program list and
// the pending list, and the filter steps of the window flush.
//
// The LZ decoder owns one FilterRecords (which owns the FilterVm) and uses it
// in three places:
//
//  1. Symbol 257 (LZ blocks) and escape code 3 (PPM blocks): call
//     readFilterRecord(source, decodePos, flushedPos) with a FilterByteSource
//     that hands out the record's bytes. Stop the file when it returns false.
//     - LZ form: nextRecordByte(kind) returns the next 8 bits of the LZ input.
//       For RECORD_BODY_BYTE and RECORD_LAST_BYTE it first refills the input
//       (fillInput) when bytePos >= readEnd - 1; if that refill fails it
//       returns -1 for RECORD_BODY_BYTE and still reads the byte for
//       RECORD_LAST_BYTE. RECORD_HEADER_BYTE (the flags byte and the length
//       bytes) is read without a refill test.
//     - PPM form: nextRecordByte returns decodeByte() of the model, -1 on
//       corrupt data, whatever the kind.
//  2. flushWindow: the decoder's whole flushWindow is
//         filters.flushWindow(window, decodePos, flushedPos, sink);
//     flushedPos is updated; sink is a FilterSink of the decoder (below).
//  3. resetState with solid false, and destruction: dropAllFilters() (the
//     destructor does it too).
#pragma once
#include <cstdint>

#include "unpack/filter_vm.h"
#include "unpack/lz_format.h"

namespace zel {

constexpr uint32_t FILTER_WINDOW_MASK = WINDOW_MASK;
constexpr uint32_t FILTER_WINDOW_SIZE = WINDOW_SIZE;

// A filter record starts with a flags byte. Its low 3 bits give the length
// of the record's body: 0..5 for 1..6 bytes, 6 for 7 + the next byte, 7 for
// the next two bytes (high first). The high bits say which fields the body
// holds, in this order:
constexpr uint32_t RECORD_HAS_NUMBER = 0x80;       // filter number + 1 (0 drops every program)
constexpr uint32_t RECORD_START_PLUS_258 = 0x40;   // the block starts 258 bytes further on
constexpr uint32_t RECORD_HAS_LENGTH = 0x20;       // block length (else the program's last one)
constexpr uint32_t RECORD_HAS_REGISTERS = 0x10;    // 7-bit mask, then a number per register set
constexpr uint32_t RECORD_HAS_USER_DATA = 0x08;    // size and bytes of the global user data
constexpr uint32_t RECORD_LENGTH_MASK = 0x07;
constexpr uint32_t RECORD_LENGTH_ONE_BYTE = 6;
constexpr uint32_t RECORD_LENGTH_TWO_BYTES = 7;
constexpr uint32_t RECORD_START_OFFSET = 258;

// Fixed caps on the filter lists. Valid streams stay far below them; a record
// that would pass one fails, so hostile data cannot exhaust memory.
constexpr uint32_t MAX_FILTER_PROGRAMS = 1024;
constexpr uint32_t MAX_PENDING_FILTERS = 8192;
constexpr uint32_t MAX_PROGRAM_CODE_TOTAL = 0x100000;   // byte code of all live programs
constexpr uint32_t MAX_PENDING_DATA_TOTAL = 0x1000000;  // global and static data of all pending filters

// Record bytes go into the parser up to this many.
constexpr uint32_t RECORD_PARSE_LIMIT = 0x8000;

enum RecordByteKind { RECORD_HEADER_BYTE, RECORD_BODY_BYTE, RECORD_LAST_BYTE };

class FilterByteSource {
public:
    // The next byte of a record (0..255), or -1 when the record fails.
    virtual int nextRecordByte(RecordByteKind kind) = 0;

protected:
    ~FilterByteSource() = default;
};

// What the filter steps of flushWindow need from the LZ decoder.
class FilterSink {
public:
    // The decoder's writeRange(from, to): window bytes from..to (wrapping at
    // the window end), through writeClipped.
    virtual void writeWindowRange(uint32_t from, uint32_t to) = 0;
    // Filter output: writeUnpacked(data, size) whole, without the clip at
    // unpackedSize, then writtenSize += size.
    virtual void writeFilterOutput(const uint8_t* data, uint32_t size) = 0;
    // writtenSize of the current file (the bytes already handed to output).
    virtual uint64_t writtenSize() = 0;

protected:
    ~FilterSink() = default;
};

struct FilterProgram {
    VmCode code;  // count 0 when its record failed: such a program only returns
    uint32_t executionCount;
    uint32_t codeSize;
};

struct PendingFilter {
    uint32_t blockStart;
    uint32_t blockLength;
    uint32_t executionCount;
    bool skipNextFlush;
    FilterProgram* program;  // shares the program's instructions
    uint32_t initialRegisters[7];
    uint8_t* globalData;
    uint32_t globalSize;
    uint8_t* staticData;
    uint32_t staticSize;
    uint32_t outputPos;
    uint32_t outputSize;
};

class FilterRecords {
public:
    FilterRecords();
    ~FilterRecords();
    FilterRecords(const FilterRecords&) = delete;
    FilterRecords& operator=(const FilterRecords&) = delete;

    // Reads one record (flags byte, length, bytes) and queues its filter.
    bool readFilterRecord(FilterByteSource& source, uint32_t decodePos, uint32_t flushedPos);

    // Parses one record and queues a PendingFilter.
    bool addFilter(const uint8_t* bytes, uint32_t flags, uint32_t length, uint32_t decodePos,
                   uint32_t flushedPos);

    // Writes the decoded bytes from flushedPos up to decodePos, running every
    // pending filter whose block is complete; sets flushedPos.
    void flushWindow(const uint8_t* window, uint32_t decodePos, uint32_t& flushedPos, FilterSink& sink);

    // Sets up the machine, runs the filter and stores its output range.
    void executeFilter(PendingFilter& filter, uint64_t filePosition);

    void dropAllFilters();

    FilterVm vm;

    // Read-only views for tests.
    uint32_t programCount() const { return programCount_; }
    uint32_t pendingCount() const { return pendingCount_; }
    PendingFilter* pendingAt(uint32_t i) const { return pending_[i]; }
    FilterProgram* programAt(uint32_t i) const { return programs_[i]; }
    uint32_t rememberedLength(uint32_t i) const { return rememberedLengths_[i]; }
    uint32_t lastFilterNumber() const { return lastFilterNumber_; }

private:
    void destroyPending(uint32_t slot);

    FilterProgram** programs_ = nullptr;
    uint32_t* rememberedLengths_ = nullptr;
    uint32_t programCount_ = 0;
    PendingFilter** pending_ = nullptr;
    uint32_t pendingCount_ = 0;  // slots in use, some may be empty
    uint32_t lastFilterNumber_ = 0;
    uint32_t programCodeTotal_ = 0;
    uint32_t pendingDataTotal_ = 0;
    uint8_t* recordBuffer_ = nullptr;
};

}  // namespace zel
