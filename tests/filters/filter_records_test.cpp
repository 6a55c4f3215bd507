// Filter records: framing, the program and pending lists, runs, and the
// filter steps of the window flush.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pack/filter_assembler.h"
#include "pack/filter_record_writer.h"
#include "unpack/filter_records.h"
#include "filters/filter_harness.h"
#include "support/sample_data.h"

namespace zel {
namespace {

using test::addOneProgram;

// A single jump to itself, used to run out the instruction budget.
Bytes loopForeverProgram() {
    VmAssembler as;
    int self = as.newLabel();
    as.bind(self);
    as.jump(VM_JMP, self);
    return as.finish();
}

// Sets an output window that the flush treats as empty: OutputPastTheMemoryEndIsEmpty expects
// nothing from the block.
Bytes outputPastEndProgram() {
    VmAssembler as;
    as.emit(VM_MOV, memAt(GLOBAL_OUTPUT_POS), imm(0x3FFF0));
    as.emit(VM_MOV, memAt(GLOBAL_OUTPUT_SIZE), imm(0x10));
    return as.finish();
}

// Copies the global area and the static data behind the block output.
Bytes copyGlobalsProgram() {
    VmAssembler as;
    // R0 counts bytes 0..0x4F; each round copies the global-area byte at R0 to R0 + 0x100 in byte
    // mode.
    as.emit(VM_MOV, reg(0), imm(0));
    int loop = as.newLabel(), done = as.newLabel();
    as.bind(loop);
    as.emit(VM_CMP, reg(0), imm(0x50));
    as.jump(VM_JAE, done);
    as.emit(VM_MOV, true, mem(0, 0x100), mem(0, GLOBAL_AREA));
    as.emit(VM_INC, reg(0));
    as.jump(VM_JMP, loop);
    as.bind(done);
    // Output position 0x100 and size 0x50 make the copied bytes the filter's output, so the test
    // can read the global area from the sink.
    as.emit(VM_MOV, memAt(GLOBAL_OUTPUT_POS), imm(0x100));
    as.emit(VM_MOV, memAt(GLOBAL_OUTPUT_SIZE), imm(0x50));
    // Static data 0xC1 0xC2 is expected right after the user data in the global area.
    return as.finish({0xC1, 0xC2});
}

FilterRecordFields newProgram(uint32_t number, const Bytes& code, uint32_t start, uint32_t length) {
    FilterRecordFields f;
    f.sendNumber = true;
    // Field value 0 means start anew (FilterNumberZeroStartsAnew), so program number n is sent as
    // n + 1.
    f.numberField = number + 1;
    f.blockStart = start;
    f.sendLength = true;
    f.blockLength = length;
    f.code = code;
    return f;
}

// Takes its argument by value; the cast wraps 0xFF to 0x00, matching what addOneProgram is
// expected to produce.
Bytes plusOne(Bytes b) {
    for (uint8_t& x : b) x = static_cast<uint8_t>(x + 1);
    return b;
}

TEST(FilterRecords, FramingOfEveryLengthCode) {
    // Bodies of 1..6 bytes use the flags byte alone, 7..262 one length byte,
    // more two bytes, most significant first.
    for (uint32_t userSize : {0u, 3u, 100u, 300u, 5000u}) {
        Decoder d;
        FilterRecordFields f = newProgram(0, addOneProgram(), 0, 4);
        // A size of 0 sends no user data at all, covering the record without that field.
        f.sendUserData = userSize != 0;
        f.userData.assign(userSize, 0x5A);
        Bytes rec = writeFilterRecord(f);
        ArraySource src;
        src.bytes = rec;
        ASSERT_TRUE(d.filters.readFilterRecord(src, 0, 0)) << userSize;
        // The reader must consume exactly the record, no more and no less.
        EXPECT_EQ(src.pos, rec.size());
        PendingFilter* p = d.filters.pendingAt(0);
        // The global area is a fixed 0x40 bytes followed by the user data, so its last byte sits
        // at 0x40 + size - 1.
        ASSERT_EQ(p->globalSize, 0x40 + userSize);
        if (userSize) {
            EXPECT_EQ(p->globalData[0x40 + userSize - 1], 0x5A);
        }
        // Any byte missing fails the record.
        Decoder e;
        ArraySource cut;
        cut.bytes = rec;
        // The source fails when asked for the last byte, which must make the whole read fail.
        cut.failAt = rec.size() - 1;
        EXPECT_FALSE(e.filters.readFilterRecord(cut, 0, 0));
    }
    // A short form: flags byte 0x00 (length 1), one body byte = start 0.
    Decoder d;
    ArraySource tiny;
    tiny.bytes = {0x00, 0x00};
    EXPECT_FALSE(d.filters.readFilterRecord(tiny, 0, 0));  // program 0 is new: code size 0 fails
    // The failed record must not leave a pending filter behind.
    EXPECT_EQ(d.filters.pendingCount(), 0u);
}

TEST(FilterRecords, FilteredBlockInTheFlush) {
    Decoder d;
    d.decodePos = 0;
    ASSERT_TRUE(d.record(newProgram(0, addOneProgram(), 10, 20)));
    PendingFilter* p = d.filters.pendingAt(0);
    EXPECT_EQ(p->blockStart, 10u);
    // The record fills R3 with the global area address and R4 with the block length, 20.
    EXPECT_EQ(p->initialRegisters[3], GLOBAL_AREA);
    EXPECT_EQ(p->initialRegisters[4], 20u);

    d.decodePos = 20;  // block not complete: flush up to its start and wait
    d.flush();
    // The flush writes the 10 bytes before the block and stops at its start until all 20 block
    // bytes have arrived.
    EXPECT_EQ(d.flushedPos, 10u);
    EXPECT_EQ(d.sink.out, d.windowBytes(0, 10));

    // At 40 the block 10..30 is complete: it is filtered, then the 10 plain bytes after it are
    // written.
    d.decodePos = 40;
    d.flush();
    EXPECT_EQ(d.flushedPos, 40u);
    Bytes expect = d.windowBytes(0, 10);
    Bytes mid = plusOne(d.windowBytes(10, 20));
    Bytes tail = d.windowBytes(30, 10);
    expect.insert(expect.end(), mid.begin(), mid.end());
    expect.insert(expect.end(), tail.begin(), tail.end());
    EXPECT_EQ(d.sink.out, expect);
    // The filtered block counts as one filter write, and its pending slot is then freed.
    EXPECT_EQ(d.sink.filterWrites, 1);
    EXPECT_EQ(d.filters.pendingAt(0), nullptr);
}

TEST(FilterRecords, ReuseOfNumberLengthAndCounts) {
    Decoder d;
    ASSERT_TRUE(d.record(newProgram(0, addOneProgram(), 0, 8)));
    ASSERT_TRUE(d.record(newProgram(1, loopForeverProgram(), 300, 9)));
    EXPECT_EQ(d.filters.programCount(), 2u);
    EXPECT_EQ(d.filters.lastFilterNumber(), 1u);
    // No 0x80: the last filter number (1); no 0x20: its remembered length 9.
    FilterRecordFields again;
    // Without the number flag and the length flag, the record reuses the last filter number (1)
    // and its remembered length (9); mask 0x41 sends R0 and R6.
    again.blockStart = 40;
    again.registerMask = 0x41;  // R0 and R6
    again.registers[0] = 77;
    again.registers[6] = 66;
    ASSERT_TRUE(d.record(again));
    PendingFilter* p = d.filters.pendingAt(2);
    EXPECT_EQ(p->program, d.filters.programAt(1));
    EXPECT_EQ(p->blockLength, 9u);
    EXPECT_EQ(p->blockStart, 40u);
    // The count is 1 on this second use of program 1; it also reaches R5 and global byte 0x2C.
    EXPECT_EQ(p->executionCount, 1u);
    EXPECT_EQ(p->initialRegisters[5], 1u);
    EXPECT_EQ(p->initialRegisters[0], 77u);
    EXPECT_EQ(p->initialRegisters[6], 66u);
    EXPECT_EQ(p->globalData[0x2C], 1);
    EXPECT_EQ(p->globalData[0x18], 66);  // the record's R6
    // Program 0 again by number, with a new length that is remembered.
    FilterRecordFields zero;
    zero.sendNumber = true;
    // Field 1 selects existing program 0, so no code is sent; the new length 5 replaces the
    // remembered one.
    zero.numberField = 1;
    zero.sendLength = true;
    zero.blockLength = 5;
    ASSERT_TRUE(d.record(zero));
    EXPECT_EQ(d.filters.rememberedLength(0), 5u);
    // After two uses, program 0's count is also 1, so the first use leaves it at 0.
    EXPECT_EQ(d.filters.programAt(0)->executionCount, 1u);
}

TEST(FilterRecords, BadRecordsFailAndLeaveNothingRunnable) {
    FilterRecordFields beyond = newProgram(0, addOneProgram(), 0, 4);
    beyond.numberField = 3;  // filter number 2 with one program
    Bytes beyondRecord = writeFilterRecord(beyond);
    // Program 1 is new but carries no code.
    Bytes noCodeRecord = writeFilterRecord(newProgram(1, {}, 0, 4));
    // Program 0 again, with a user data size of 0x10000.
    VmBitWriter w;
    w.putVmNumber(1);
    w.putVmNumber(0);
    w.putVmNumber(0x10000);
    // Flags 0x80 send the number and 0x08 goes with the user data size. The body (6 + 6 + 34 bits
    // = 46, so 6 bytes) uses the short form, with 5 in the low bits.
    Bytes bigUserRecord = {static_cast<uint8_t>(0x80 | 0x08 | (w.bytes().size() - 1))};
    bigUserRecord.insert(bigUserRecord.end(), w.bytes().begin(), w.bytes().end());
    struct Case {
        const char* name;
        Bytes record;
    } cases[] = {{"filter number beyond the programs", beyondRecord},
                 {"code size 0 for a new program", noCodeRecord},
                 {"user data of 0x10000 bytes", bigUserRecord}};
    for (const Case& c : cases) {
        Decoder d;
        // Each case starts from one good pending filter on bytes 0..4 before the bad record is
        // read.
        ASSERT_TRUE(d.record(newProgram(0, addOneProgram(), 0, 4)));
        ArraySource src;
        src.bytes = c.record;
        EXPECT_FALSE(d.filters.readFilterRecord(src, d.decodePos, d.flushedPos)) << c.name;
        // A failed record adds nothing: the count stays at the one good filter.
        EXPECT_EQ(d.filters.pendingCount(), 1u) << c.name;
        d.decodePos = 10;
        // decodePos 10 completes the block 0..4, so exactly one filter write follows.
        d.flush();  // runs only the first filter
        EXPECT_EQ(d.sink.filterWrites, 1) << c.name;
    }
    // A new program whose record failed returns at once when used later.
    Decoder d;
    ASSERT_TRUE(d.record(newProgram(0, addOneProgram(), 0, 4)));
    // Program 1 gets a slot even though its record failed, which the next record can refer to.
    EXPECT_FALSE(d.record(newProgram(1, {}, 0, 4)));
    FilterRecordFields reuse;
    reuse.sendNumber = true;
    // Field 2 selects program 1, the one whose record failed; the record itself reads fine.
    reuse.numberField = 2;
    reuse.blockStart = 4;
    reuse.sendLength = true;
    reuse.blockLength = 4;
    ASSERT_TRUE(d.record(reuse));
    d.decodePos = 10;
    d.flush();
    // Only the first block is incremented; program 1's block 4..8 passes through unchanged.
    Bytes expect = plusOne(d.windowBytes(0, 4));
    Bytes rest = d.windowBytes(4, 6);
    expect.insert(expect.end(), rest.begin(), rest.end());
    EXPECT_EQ(d.sink.out, expect);
}

TEST(FilterRecords, FilterNumberZeroStartsAnew) {
    Decoder d;
    ASSERT_TRUE(d.record(newProgram(0, addOneProgram(), 0, 4)));
    ASSERT_TRUE(d.record(newProgram(1, addOneProgram(), 4, 4)));
    // Field 0 clears the program and pending lists and defines this code as program 0.
    FilterRecordFields reset = newProgram(0, loopForeverProgram(), 8, 4);
    reset.numberField = 0;
    ASSERT_TRUE(d.record(reset));
    EXPECT_EQ(d.filters.programCount(), 1u);
    EXPECT_EQ(d.filters.pendingCount(), 1u);
    EXPECT_EQ(d.filters.lastFilterNumber(), 0u);
    // Its code must follow.
    FilterRecordFields resetNoCode = newProgram(0, {}, 8, 4);
    resetNoCode.numberField = 0;
    // A reset record without code fails, and the lists are already cleared, so no pending filter
    // remains.
    EXPECT_FALSE(d.record(resetNoCode));
    EXPECT_EQ(d.filters.pendingCount(), 0u);
}

TEST(FilterRecords, ExhaustedBudgetDisablesTheProgram) {
    Decoder d;
    ASSERT_TRUE(d.record(newProgram(0, loopForeverProgram(), 0, 4)));
    d.decodePos = 4;
    d.flush();
    EXPECT_EQ(d.sink.out, d.windowBytes(0, 4));  // output fields as set up
    // Exhausting the budget replaces the program's first instruction with VM_RET, so later uses
    // return at once.
    EXPECT_EQ(d.filters.programAt(0)->code.instructions[0].opcode, VM_RET);
    FilterRecordFields again;
    again.blockStart = 0;
    // Default fields reuse program 0 and its length 4; the block starts at the new decodePos 4 and
    // also passes through unchanged.
    ASSERT_TRUE(d.record(again));
    d.decodePos = 8;
    d.flush();
    EXPECT_EQ(d.sink.out, d.windowBytes(0, 8));
}

TEST(FilterRecords, OutputPastTheMemoryEndIsEmpty) {
    Decoder d;
    ASSERT_TRUE(d.record(newProgram(0, outputPastEndProgram(), 0, 4)));
    d.decodePos = 6;
    d.flush();
    // The block 0..4 contributes no bytes, only the plain 4..6 follow, yet it still counts as one
    // filter write.
    EXPECT_EQ(d.sink.out, d.windowBytes(4, 2));
    EXPECT_EQ(d.sink.filterWrites, 1);
}

TEST(FilterRecords, GlobalAreaSetUp) {
    Decoder d;
    FilterRecordFields f = newProgram(0, copyGlobalsProgram(), 0, 4);
    f.sendUserData = true;
    f.userData = {0xA1, 0xA2};
    ASSERT_TRUE(d.record(f));
    // The 64-bit written count is split into a low and a high 32-bit word in the global area, as
    // checked at 0x24 and 0x28.
    d.sink.written = 0x123456789ull;
    d.decodePos = 4;
    d.flush();
    ASSERT_EQ(d.sink.out.size(), 0x50u);
    const uint8_t* g = d.sink.out.data();
    // Reads a little-endian 32-bit word from the copied global area.
    auto at = [&](uint32_t o) { return uint32_t(g[o]) | g[o + 1] << 8 | g[o + 2] << 16 | uint32_t(g[o + 3]) << 24; };
    EXPECT_EQ(at(0x0C), GLOBAL_AREA);            // R3
    EXPECT_EQ(at(0x10), 4u);                     // R4
    EXPECT_EQ(at(0x18), 0u);                     // the record's R6, not the file position
    EXPECT_EQ(at(0x1C), 4u);                     // block length
    EXPECT_EQ(at(0x24), 0x23456789u);            // file position, low
    EXPECT_EQ(at(0x28), 1u);                     // and high
    EXPECT_EQ(g[0x40], 0xA1);                    // user data
    EXPECT_EQ(g[0x42], 0xC1);                    // static data right behind it
    EXPECT_EQ(g[0x43], 0xC2);
}

TEST(FilterRecords, ChainedFiltersOnOneBlock) {
    Decoder d;
    // Two filters on the same block 2..8 run in record order, each adding one, and produce one
    // combined write.
    ASSERT_TRUE(d.record(newProgram(0, addOneProgram(), 2, 6)));
    ASSERT_TRUE(d.record(newProgram(1, addOneProgram(), 2, 6)));
    d.decodePos = 10;
    d.flush();
    Bytes expect = d.windowBytes(0, 2);
    Bytes mid = plusOne(plusOne(d.windowBytes(2, 6)));
    Bytes tail = d.windowBytes(8, 2);
    expect.insert(expect.end(), mid.begin(), mid.end());
    expect.insert(expect.end(), tail.begin(), tail.end());
    EXPECT_EQ(d.sink.out, expect);
    EXPECT_EQ(d.sink.filterWrites, 1);
}

TEST(FilterRecords, BlockWrappingTheWindowEnd) {
    Decoder d;
    // Starting 0x20 bytes before the window end puts the block at 0x3FFFF0, running past the end
    // to 0x10, as the tail expectation shows.
    d.decodePos = d.flushedPos = 0x3FFFE0;
    ASSERT_TRUE(d.record(newProgram(0, addOneProgram(), 0x10, 0x20)));
    // After the wrap, decodePos 0x20 makes the block complete.
    d.decodePos = 0x20;
    d.flush();
    Bytes expect = d.windowBytes(0x3FFFE0, 0x10);
    Bytes mid = plusOne(d.windowBytes(0x3FFFF0, 0x20));
    Bytes tail = d.windowBytes(0x10, 0x10);
    expect.insert(expect.end(), mid.begin(), mid.end());
    expect.insert(expect.end(), tail.begin(), tail.end());
    EXPECT_EQ(d.sink.out, expect);
    EXPECT_EQ(d.flushedPos, 0x20u);
}

TEST(FilterRecords, SkipNextFlushPassesTheFilterOnce) {
    Decoder d;
    d.decodePos = 100;
    d.flushedPos = 50;  // 0x3FFFCE bytes of room before the flushed data
    // A start of 0x3FFFD0 lies beyond the 0x3FFFCE bytes of room, so the filter is marked to be
    // passed over by the next flush.
    ASSERT_TRUE(d.record(newProgram(0, addOneProgram(), 0x3FFFD0, 4)));
    PendingFilter* p = d.filters.pendingAt(0);
    EXPECT_TRUE(p->skipNextFlush);
    d.flush();
    EXPECT_FALSE(p->skipNextFlush);
    EXPECT_EQ(d.flushedPos, 100u);
    // That flush writes all 50 plain bytes and clears the flag instead of running the filter.
    EXPECT_EQ(d.sink.out, d.windowBytes(50, 50));
}

TEST(FilterRecords, ListCaps) {
    Decoder d;
    Bytes code = addOneProgram();
    // Each program is flushed and the positions reset right away, so only the program list grows.
    for (uint32_t i = 0; i < MAX_FILTER_PROGRAMS; i++) {
        ASSERT_TRUE(d.record(newProgram(i, code, 0, 1))) << i;
        d.decodePos = 1;
        d.flush();  // keeps the pending list short
        d.decodePos = d.flushedPos = 0;
    }
    // One program past the cap fails, and the count stays at the cap.
    EXPECT_FALSE(d.record(newProgram(MAX_FILTER_PROGRAMS, code, 0, 1)));
    EXPECT_EQ(d.filters.programCount(), MAX_FILTER_PROGRAMS);

    Decoder e;
    ASSERT_TRUE(e.record(newProgram(0, code, 0, 1)));
    FilterRecordFields again;
    // Reusing program 0 fills the pending list, since nothing is flushed; the record after that
    // fails.
    for (uint32_t i = 1; i < MAX_PENDING_FILTERS; i++) ASSERT_TRUE(e.record(again)) << i;
    EXPECT_FALSE(e.record(again));
    EXPECT_EQ(e.filters.pendingCount(), MAX_PENDING_FILTERS);
}

}  // namespace
}  // namespace zel
