// Filter records, the program and pending lists, and the filter steps of the
// window flush.
#include "unpack/filter_records.h"

#include <cstdlib>
#include <cstring>

#include "sys/error_state.h"
#include "sys/byte_order.h"

namespace zel {

namespace {

// Large enough for the longest body, since the two-byte length form gives at most 0xFFFF bytes.
const uint32_t RECORD_BUFFER_SIZE = 0x10000;

}  // namespace

FilterRecords::FilterRecords() {
    // The arrays are sized to the caps once and never grow; only entries below programCount_ and
    // pendingCount_ are ever read.
    programs_ = static_cast<FilterProgram**>(checkedAlloc(MAX_FILTER_PROGRAMS * sizeof(FilterProgram*)));
    rememberedLengths_ = static_cast<uint32_t*>(checkedAlloc(MAX_FILTER_PROGRAMS * sizeof(uint32_t)));
    pending_ = static_cast<PendingFilter**>(checkedAlloc(MAX_PENDING_FILTERS * sizeof(PendingFilter*)));
}

FilterRecords::~FilterRecords() {
    // The filters are freed before the arrays that point to them.
    dropAllFilters();
    std::free(programs_);
    std::free(rememberedLengths_);
    std::free(pending_);
    std::free(recordBuffer_);
}

void FilterRecords::destroyPending(uint32_t slot) {
    PendingFilter* f = pending_[slot];
    if (!f) return;
    // The data total shrinks by what this filter added; the slot becomes null but pendingCount_ is
    // unchanged, so flushWindow skips it and addFilter compacts it away.
    pendingDataTotal_ -= f->globalSize + f->staticSize;
    std::free(f->globalData);
    std::free(f->staticData);
    std::free(f);
    pending_[slot] = nullptr;
}

void FilterRecords::dropAllFilters() {
    for (uint32_t i = 0; i < pendingCount_; i++) destroyPending(i);
    for (uint32_t i = 0; i < programCount_; i++) {
        freeVmCode(programs_[i]->code);
        std::free(programs_[i]);
    }
    pendingCount_ = 0;
    programCount_ = 0;
    // With the number reset, a following record without a number refers to filter 0, which is then
    // new.
    lastFilterNumber_ = 0;
    programCodeTotal_ = 0;
    pendingDataTotal_ = 0;
}

bool FilterRecords::readFilterRecord(FilterByteSource& source, uint32_t decodePos, uint32_t flushedPos) {
    int flags = source.nextRecordByte(RECORD_HEADER_BYTE);
    if (flags < 0) return false;
    // Worked cases: low bits 3 give 4 bytes; 6 followed by 10 gives 17; 7 followed by 0x01, 0x02
    // gives 258.
    uint32_t length = (static_cast<uint32_t>(flags) & RECORD_LENGTH_MASK) + 1;
    if (length == RECORD_LENGTH_ONE_BYTE + 1) {
        int b = source.nextRecordByte(RECORD_HEADER_BYTE);
        if (b < 0) return false;
        length = static_cast<uint32_t>(b) + 7;
    } else if (length == RECORD_LENGTH_TWO_BYTES + 1) {
        int high = source.nextRecordByte(RECORD_HEADER_BYTE);
        if (high < 0) return false;
        int low = source.nextRecordByte(RECORD_HEADER_BYTE);
        if (low < 0) return false;
        length = static_cast<uint32_t>(high) << 8 | static_cast<uint32_t>(low);
    }
    // Allocated on the first record and kept until destruction.
    if (!recordBuffer_) recordBuffer_ = static_cast<uint8_t*>(checkedAlloc(RECORD_BUFFER_SIZE));
    for (uint32_t i = 0; i < length; i++) {
        // The last byte is marked so the source may read it without first testing for a refill.
        int b = source.nextRecordByte(i + 1 == length ? RECORD_LAST_BYTE : RECORD_BODY_BYTE);
        if (b < 0) return false;
        recordBuffer_[i] = static_cast<uint8_t>(b);
    }
    return addFilter(recordBuffer_, static_cast<uint32_t>(flags), length, decodePos, flushedPos);
}

bool FilterRecords::addFilter(const uint8_t* bytes, uint32_t flags, uint32_t length, uint32_t decodePos,
                              uint32_t flushedPos) {
    // Makes sure the machine's memory exists before any filter queued from here can run.
    vm.allocateMemory();
    VmBitInput in;
    // Bits past RECORD_PARSE_LIMIT, or past the record's end, read as zero rather than failing.
    initBitInput(in, bytes, length < RECORD_PARSE_LIMIT ? length : RECORD_PARSE_LIMIT);

    // Without a number field the record reuses the last filter number.
    uint32_t filterNumber = lastFilterNumber_;
    if (flags & RECORD_HAS_NUMBER) {
        uint32_t n = readVmNumber(in);
        // Number 0 drops every program and filter, so filter 0 comes out new because programCount_
        // is now 0.
        if (n == 0) {
            dropAllFilters();
            filterNumber = 0;
        } else {
            filterNumber = n - 1;
        }
    }
    // One remembered length is kept per program, so one test covers both lists.
    if (filterNumber > programCount_) return false;
    // With two programs, numbers 0 and 1 reuse a program, 2 creates one and 3 was refused above.
    bool isNew = filterNumber == programCount_;
    if (isNew && programCount_ >= MAX_FILTER_PROGRAMS) return false;

    // Compact the pending list: filled slots keep their order at the front.
    uint32_t filled = 0;
    for (uint32_t i = 0; i < pendingCount_; i++) {
        if (pending_[i]) pending_[filled++] = pending_[i];
    }
    pendingCount_ = filled;
    // The cap is tested after compaction, so slots freed by earlier flushes do not count against
    // it.
    if (pendingCount_ >= MAX_PENDING_FILTERS) return false;

    // Set before anything below can fail, so a failed record still changes which filter the next
    // numberless record uses.
    lastFilterNumber_ = filterNumber;
    FilterProgram* program;
    if (isNew) {
        program = static_cast<FilterProgram*>(checkedAlloc(sizeof(FilterProgram)));
        std::memset(program, 0, sizeof *program);
        programs_[programCount_] = program;
        // A new program starts with remembered length 0, the block length for a record that gives
        // none.
        rememberedLengths_[programCount_] = 0;
        programCount_++;
    } else {
        program = programs_[filterNumber];
        // Counts reuses: a program's first filter sees 0, its next one 1.
        program->executionCount++;
    }

    PendingFilter* f = static_cast<PendingFilter*>(checkedAlloc(sizeof(PendingFilter)));
    std::memset(f, 0, sizeof *f);
    uint32_t slot = pendingCount_++;
    pending_[slot] = f;
    f->program = program;
    // Copied, because later records keep raising the program's own counter.
    f->executionCount = program->executionCount;

    uint32_t start = readVmNumber(in);
    if (flags & RECORD_START_PLUS_258) start += RECORD_START_OFFSET;
    // The start is relative to decodePos and wraps at the window end: decodePos at
    // FILTER_WINDOW_SIZE - 10 and start 20 give blockStart 10.
    f->blockStart = (start + decodePos) & FILTER_WINDOW_MASK;
    f->blockLength = (flags & RECORD_HAS_LENGTH) ? readVmNumber(in) : rememberedLengths_[filterNumber];
    // True when blockStart wraps round into the unflushed range from flushedPos to decodePos: with
    // 100 bytes unflushed that is start >= FILTER_WINDOW_SIZE - 100; the next flush then passes
    // over this filter once.
    f->skipNextFlush = flushedPos != decodePos && start >= ((flushedPos - decodePos) & FILTER_WINDOW_MASK);
    // Stored whether read or reused, so the next record for this program without a length gets it.
    rememberedLengths_[filterNumber] = f->blockLength;

    uint32_t* regs = f->initialRegisters;
    // Registers 3, 4 and 5 are preset first, so a register mask below may override them.
    regs[3] = GLOBAL_AREA;
    regs[4] = f->blockLength;
    regs[5] = f->executionCount;
    if (flags & RECORD_HAS_REGISTERS) {
        // Bit i of the mask says register i follows as a number.
        uint32_t mask = in.readBits(7);
        for (uint32_t i = 0; i < 7; i++) {
            if (mask & (1u << i)) regs[i] = readVmNumber(in);
        }
    }

    // From here a failure drops the queued filter, so nothing without
    // instructions is ever run; a new program whose code failed keeps an
    // empty instruction list, which returns at once if a later record uses it.
    auto fail = [&]() {
        destroyPending(slot);
        pendingCount_--;
        return false;
    };

    if (isNew) {
        uint32_t codeSize = readVmNumber(in);
        // Code sizes 0 and 64 KB or more are refused.
        if (codeSize == 0 || codeSize >= 0x10000) return fail();
        // Written as a subtraction so the sum cannot overflow: programCodeTotal_ never exceeds the
        // cap.
        if (codeSize > MAX_PROGRAM_CODE_TOTAL - programCodeTotal_) return fail();
        uint8_t* code = static_cast<uint8_t*>(checkedAlloc(codeSize));
        // Read through the bit input, since the code need not start on a byte boundary after the
        // numbers before it.
        for (uint32_t i = 0; i < codeSize; i++) code[i] = static_cast<uint8_t>(in.readBits(8));
        vm.parseProgram(code, codeSize, program->code);
        std::free(code);
        program->codeSize = codeSize;
        // Counted even when parsing left only a RET, and freed with the program by dropAllFilters.
        programCodeTotal_ += codeSize;
    }

    uint32_t staticSize = program->code.staticSize;
    // Static data of 0 or 0x2000 bytes and more is not copied, so such a filter starts with none.
    if (staticSize >= 1 && staticSize < 0x2000) {
        if (staticSize > MAX_PENDING_DATA_TOTAL - pendingDataTotal_) return fail();
        f->staticData = static_cast<uint8_t*>(checkedAlloc(staticSize));
        std::memcpy(f->staticData, program->code.staticData, staticSize);
        f->staticSize = staticSize;
        pendingDataTotal_ += staticSize;
    }

    uint32_t userSize = 0;
    if (flags & RECORD_HAS_USER_DATA) {
        userSize = readVmNumber(in);
        if (userSize >= 0x10000) return fail();
    }
    // The user size is below 64 KB, so this sum cannot overflow.
    uint32_t globalSize = GLOBAL_FIXED_SIZE + userSize;
    if (globalSize > MAX_PENDING_DATA_TOTAL - pendingDataTotal_) return fail();
    f->globalData = static_cast<uint8_t*>(checkedAlloc(globalSize));
    std::memset(f->globalData, 0, globalSize);
    f->globalSize = globalSize;
    pendingDataTotal_ += globalSize;
    // Registers 0..6 fill the first 28 bytes; 0x24 and 0x28 stay zero until executeFilter stores
    // the file position there.
    for (uint32_t i = 0; i < 7; i++) put32(f->globalData + 4 * i, regs[i]);
    put32(f->globalData + 0x1C, f->blockLength);
    put32(f->globalData + 0x2C, f->executionCount);
    for (uint32_t i = 0; i < userSize; i++) {
        // User bytes follow the fixed part.
        f->globalData[GLOBAL_FIXED_SIZE + i] = static_cast<uint8_t>(in.readBits(8));
    }
    return true;
}

void FilterRecords::executeFilter(PendingFilter& f, uint64_t filePosition) {
    uint32_t low = static_cast<uint32_t>(filePosition);
    // The low half of the file position goes to R6 and the global area; the high half only to the
    // global area.
    f.initialRegisters[6] = low;
    put32(f.globalData + 0x24, low);
    put32(f.globalData + 0x28, static_cast<uint32_t>(filePosition >> 32));

    for (uint32_t i = 0; i < 7; i++) vm.R[i] = f.initialRegisters[i];
    // R7 is the stack pointer, starting at the top of memory so the first push lands just below
    // it.
    vm.R[7] = VM_MEMORY_SIZE;
    vm.flags = 0;

    // Global data, then static data, fill GLOBAL_AREA together up to GLOBAL_AREA_SIZE; when the
    // global data alone fills the area no static data is copied.
    uint32_t g = f.globalSize < GLOBAL_AREA_SIZE ? f.globalSize : GLOBAL_AREA_SIZE;
    std::memcpy(vm.memory + GLOBAL_AREA, f.globalData, g);
    uint32_t s = GLOBAL_AREA_SIZE - g;
    if (f.staticSize < s) s = f.staticSize;
    if (s > 0) std::memcpy(vm.memory + GLOBAL_AREA + g, f.staticData, s);

    VmCode& code = f.program->code;
    if (!vm.runProgram(code.instructions, code.count)) {
        // Out of budget: the program is disabled for every later use.
        code.instructions[0].opcode = VM_RET;
    }

    // The filter reports its output range in the global area; a range that reaches the end of
    // memory is turned into an empty one.
    uint32_t pos = vm.read32(GLOBAL_OUTPUT_POS) & VM_MEMORY_MASK;
    uint32_t size = vm.read32(GLOBAL_OUTPUT_SIZE) & VM_MEMORY_MASK;
    if (pos + size >= VM_MEMORY_SIZE) pos = size = 0;
    f.outputPos = pos;
    f.outputSize = size;
}

void FilterRecords::flushWindow(const uint8_t* window, uint32_t decodePos, uint32_t& flushedPos,
                                FilterSink& sink) {
    // border is the first window position not yet written.
    uint32_t border = flushedPos;
    uint32_t size = (decodePos - border) & FILTER_WINDOW_MASK;
    for (uint32_t i = 0; i < pendingCount_; i++) {
        PendingFilter* f = pending_[i];
        if (!f) continue;
        // Passed over once; the flag is cleared so the next flush considers the filter again.
        if (f->skipNextFlush) {
            f->skipNextFlush = false;
            continue;
        }
        uint32_t blockStart = f->blockStart;
        uint32_t blockLength = f->blockLength;
        // A block starting outside border..decodePos has not been decoded yet, so the filter stays
        // queued.
        if (((blockStart - border) & FILTER_WINDOW_MASK) >= size) continue;
        if (border != blockStart) {
            // Plain bytes before the block are written unchanged.
            sink.writeWindowRange(border, blockStart);
            border = blockStart;
            size = (decodePos - border) & FILTER_WINDOW_MASK;
        }
        if (blockLength > size) {
            // The block is not complete yet: flush up to it and wait.
            for (uint32_t j = i; j < pendingCount_; j++) {
                if (pending_[j]) pending_[j]->skipNextFlush = false;
            }
            // flushedPos stops at the block start, so the next flush picks up from there.
            flushedPos = border;
            return;
        }
        uint32_t end = (blockStart + blockLength) & FILTER_WINDOW_MASK;
        // The block is contiguous, or ends exactly at the window's end (end 0).
        if (blockStart < end || end == 0) {
            vm.loadIntoMemory(0, window + blockStart, blockLength);
        } else {
            // A block that wraps is copied in two parts: the window's tail, then its head.
            uint32_t first = FILTER_WINDOW_SIZE - blockStart;
            vm.loadIntoMemory(0, window + blockStart, first);
            vm.loadIntoMemory(first, window, end);
        }
        // The filter's file position is the count of bytes already written.
        executeFilter(*f, sink.writtenSize());
        const uint8_t* out = vm.memory + f->outputPos;
        uint32_t outSize = f->outputSize;
        // Only the filter record is freed; its output stays in machine memory.
        destroyPending(i);

        // Further filters on the same block take this output as their input.
        while (i + 1 < pendingCount_) {
            PendingFilter* next = pending_[i + 1];
            // A filter chains only on the same start with a length equal to the previous output
            // size and not marked to be passed over.
            if (!next || next->blockStart != blockStart || next->blockLength != outSize || next->skipNextFlush) {
                break;
            }
            i++;
            // loadIntoMemory does nothing when the output already sits at address 0, and memmove
            // handles an overlapping range.
            vm.loadIntoMemory(0, out, outSize);
            executeFilter(*next, sink.writtenSize());
            out = vm.memory + next->outputPos;
            outSize = next->outputSize;
            destroyPending(i);
        }
        sink.writeFilterOutput(out, outSize);
        // Plain writing resumes just past the block.
        border = end;
        size = (decodePos - border) & FILTER_WINDOW_MASK;
    }
    // Whatever remains up to decodePos has no filter and is written as it is.
    sink.writeWindowRange(border, decodePos);
    flushedPos = decodePos;
}

}  // namespace zel
