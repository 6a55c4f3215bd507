// The standard filters run natively on the machine's memory and registers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "unpack/filter_vm.h"
#include "unpack/standard_filters.h"

namespace zel {
namespace {

struct NativeRun {
    FilterVm vm;
    explicit NativeRun(const std::vector<uint8_t>& block) {
        vm.allocateMemory();
        std::memcpy(vm.memory, block.data(), block.size());
        vm.R[4] = static_cast<uint32_t>(block.size());
        vm.write32(GLOBAL_OUTPUT_SIZE, static_cast<uint32_t>(block.size()));
        vm.write32(GLOBAL_OUTPUT_POS, 0);
    }
    std::vector<uint8_t> output() const {
        uint32_t pos = vm.read32(GLOBAL_OUTPUT_POS), size = vm.read32(GLOBAL_OUTPUT_SIZE);
        return std::vector<uint8_t>(vm.memory + pos, vm.memory + pos + size);
    }
};

using Bytes = std::vector<uint8_t>;

TEST(StandardFilters, RecognitionTable) {
    EXPECT_EQ(findStandardFilter(53, 0xAD576887u), X86_CALLS);
    EXPECT_EQ(findStandardFilter(57, 0x3CD7E57Eu), X86_CALLS_JUMPS);
    EXPECT_EQ(findStandardFilter(120, 0x3769893Fu), IA64_BRANCHES);
    EXPECT_EQ(findStandardFilter(29, 0x0E06077Du), DELTA_CHANNELS);
    EXPECT_EQ(findStandardFilter(149, 0x1C2C5DC8u), RGB_PREDICT);
    EXPECT_EQ(findStandardFilter(216, 0xBC85E701u), AUDIO_PREDICT);
    EXPECT_EQ(findStandardFilter(40, 0x46B9C560u), UPPERCASE_ESCAPE);
    EXPECT_EQ(findStandardFilter(54, 0xAD576887u), FILTER_NONE);  // length and CRC must both match
    EXPECT_EQ(findStandardFilter(53, 0x0E06077Du), FILTER_NONE);
}

TEST(StandardFilters, X86Examples) {
    struct Case {
        const char* name;
        uint32_t type;
        uint32_t filePos;
        Bytes in, out;
    } cases[] = {
        {"E8 absolute 16 at 0 becomes 15", X86_CALLS, 0,
         {0xE8, 0x10, 0, 0, 0, 0x90}, {0xE8, 0x0F, 0, 0, 0, 0x90}},
        {"file position counts", X86_CALLS, 0x100,
         {0xE8, 0x10, 0x02, 0, 0, 0x90}, {0xE8, 0x0F, 0x01, 0, 0, 0x90}},
        {"E8 in the last four bytes untouched", X86_CALLS, 0,
         {0x90, 0x90, 0xE8, 0x10, 0, 0}, {0x90, 0x90, 0xE8, 0x10, 0, 0}},
        {"five bytes are converted", X86_CALLS, 0, {0xE8, 0x10, 0, 0, 0}, {0xE8, 0x0F, 0, 0, 0}},
        {"four bytes are not", X86_CALLS, 0, {0xE8, 0x10, 0, 0}, {0xE8, 0x10, 0, 0}},
        {"E9 copied with type 1", X86_CALLS, 0,
         {0xE9, 0x10, 0, 0, 0, 0x90}, {0xE9, 0x10, 0, 0, 0, 0x90}},
        {"E9 converted with type 2", X86_CALLS_JUMPS, 0,
         {0xE9, 0x10, 0, 0, 0, 0x90}, {0xE9, 0x0F, 0, 0, 0, 0x90}},
        {"address 0x1000000 or more unchanged", X86_CALLS, 0,
         {0xE8, 0, 0, 0, 0x01, 0x90}, {0xE8, 0, 0, 0, 0x01, 0x90}},
        {"negative address whose sum stays negative unchanged", X86_CALLS, 0,
         {0xE8, 0xFE, 0xFF, 0xFF, 0xFF, 0x90}, {0xE8, 0xFE, 0xFF, 0xFF, 0xFF, 0x90}},
        {"negative address reaching back past 0 gets 0x1000000 added", X86_CALLS, 0,
         {0xE8, 0xFF, 0xFF, 0xFF, 0xFF, 0x90}, {0xE8, 0xFF, 0xFF, 0xFF, 0x00, 0x90}},
        {"address bytes are not markers", X86_CALLS, 0,
         {0xE8, 0xE8, 0, 0, 0, 0x90, 0x90}, {0xE8, 0xE7, 0, 0, 0, 0x90, 0x90}},
    };
    for (const Case& c : cases) {
        NativeRun run(c.in);
        run.vm.R[6] = c.filePos;
        run.vm.runNativeFilter(c.type);
        EXPECT_EQ(run.output(), c.out) << c.name;
    }
}

TEST(StandardFilters, UppercaseEscape) {
    NativeRun run({2, 'a', 2, 2, 'b'});
    run.vm.runNativeFilter(UPPERCASE_ESCAPE);
    EXPECT_EQ(run.output(), (Bytes{'A', 2, 'b'}));
    EXPECT_EQ(run.vm.read32(GLOBAL_OUTPUT_POS), 5u);
    // An escape as the last byte takes the byte after the block.
    NativeRun tail({'x', 2});
    tail.vm.runNativeFilter(UPPERCASE_ESCAPE);
    EXPECT_EQ(tail.output().size(), 2u);
}

TEST(StandardFilters, DeltaChannels) {
    NativeRun one({1, 1, 1});
    one.vm.R[0] = 1;
    one.vm.runNativeFilter(DELTA_CHANNELS);
    EXPECT_EQ(one.output(), (Bytes{255, 254, 253}));
    // Two channels: the first half of the input is channel 0.
    NativeRun two({1, 1, 2, 2});
    two.vm.R[0] = 2;
    two.vm.runNativeFilter(DELTA_CHANNELS);
    EXPECT_EQ(two.output(), (Bytes{255, 254, 254, 252}));  // interleaved back
}

TEST(StandardFilters, PredictLimitsSetOnlyThePosition) {
    for (uint32_t type : {DELTA_CHANNELS, RGB_PREDICT, AUDIO_PREDICT, UPPERCASE_ESCAPE}) {
        for (uint32_t size : {0x1E000u, 0x1DFFFu}) {
            FilterVm vm;
            vm.allocateMemory();
            std::memset(vm.memory, 7, size);
            vm.R[0] = 1;
            vm.R[4] = size;
            vm.write32(GLOBAL_OUTPUT_POS, 0xABCD);
            vm.runNativeFilter(type);
            bool computed = vm.memory[size] != 0;
            EXPECT_EQ(computed, size < 0x1E000u) << type << " " << size;
            uint32_t expectPos = (type == UPPERCASE_ESCAPE && size == 0x1E000u) ? 0xABCDu : size;
            EXPECT_EQ(vm.read32(GLOBAL_OUTPUT_POS), expectPos) << type << " " << size;
        }
    }
    // The x86 filters stop at 0x3C000.
    FilterVm vm;
    vm.allocateMemory();
    vm.memory[0] = 0xE8;
    vm.memory[1] = 0x10;
    vm.R[4] = 0x3C000;
    vm.runNativeFilter(X86_CALLS);
    EXPECT_EQ(vm.memory[1], 0x10);
    vm.R[4] = 0x3BFFF;
    vm.runNativeFilter(X86_CALLS);
    EXPECT_EQ(vm.memory[1], 0x0F);
}

TEST(StandardFilters, RgbWithWideRowsIsARunningDifference) {
    Bytes in = {1, 2, 3, 1, 2, 3, 1, 2, 3};
    NativeRun run(in);
    run.vm.R[0] = 1000;  // u = i - 997 is always below 3
    run.vm.R[1] = 3;     // colour step from the second pixel on
    run.vm.runNativeFilter(RGB_PREDICT);
    Bytes out = run.output();
    ASSERT_EQ(out.size(), 9u);
    // The input is planar (each channel reads the next third); every
    // channel subtracts 1, 2, 3 from its previous output.
    Bytes expect = {255, 255, 255, 253, 253, 253, 250, 250, 250};
    for (uint32_t i = 3; i + 2 < 9; i += 3) {
        expect[i] = static_cast<uint8_t>(expect[i] + expect[i + 1]);
        expect[i + 2] = static_cast<uint8_t>(expect[i + 2] + expect[i + 1]);
    }
    EXPECT_EQ(out, expect);
}

TEST(StandardFilters, Ia64BranchField) {
    // Template 16 examines slot 2 (bits 87..127): field at bit 124 = 5, the
    // 20-bit target at bit 100 loses the bundle number.
    Bytes bundle(32, 0);
    bundle[0] = 16;
    bundle[124 / 8] |= 5 << (124 % 8);
    uint32_t target = 0x12345;
    for (uint32_t b = 0; b < 20; b++) {
        if ((target >> b) & 1) bundle[(100 + b) / 8] |= static_cast<uint8_t>(1 << ((100 + b) % 8));
    }
    NativeRun run(bundle);
    run.vm.R[6] = 0x20;  // bundle 2
    run.vm.runNativeFilter(IA64_BRANCHES);
    uint32_t v = (run.vm.read32(100 / 8) >> (100 % 8)) & 0xFFFFF;
    EXPECT_EQ(v, target - 2);
    EXPECT_EQ(run.vm.memory[124 / 8] >> (124 % 8), 5);
    // 21 bytes or fewer are left alone.
    Bytes shortBlock(bundle.begin(), bundle.begin() + 21);
    NativeRun none(shortBlock);
    none.vm.R[6] = 0x20;
    none.vm.runNativeFilter(IA64_BRANCHES);
    EXPECT_EQ(none.output(), shortBlock);
}

// Registers come from the packed stream: whatever their values, a filter
// works on the block and its output below the global area, and of the
// global area (with the spare bytes behind memory) it changes the two
// output fields at most. The block area is filled so that every filter
// finds work to do.
TEST(StandardFilters, HostileRegistersStayInside) {
    const uint32_t values[] = {0, 1, 2, 3, 4, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFFDu, 0x3FFFF, 0x1DFFF};
    for (uint32_t type = 0; type <= 8; type++) {
        for (uint32_t r0 : values) {
            for (uint32_t r4 : values) {
                FilterVm vm;
                vm.allocateMemory();
                for (uint32_t i = 0; i < GLOBAL_AREA; i++) vm.memory[i] = static_cast<uint8_t>(i % 7 ? 0xE8 : 0x02);
                std::memset(vm.memory + GLOBAL_AREA, 0x5A, VM_MEMORY_ALLOC - GLOBAL_AREA);
                vm.R[0] = r0;
                vm.R[1] = r0 ^ 0xFFFFFFFFu;
                vm.R[4] = r4;
                vm.R[6] = r0;
                vm.runNativeFilter(type);
                size_t changed = 0;
                for (uint32_t a = GLOBAL_AREA; a < VM_MEMORY_ALLOC; a++) {
                    const bool outputField = (a >= GLOBAL_OUTPUT_SIZE && a < GLOBAL_OUTPUT_SIZE + 4) ||
                                             (a >= GLOBAL_OUTPUT_POS && a < GLOBAL_OUTPUT_POS + 4);
                    if (!outputField && vm.memory[a] != 0x5A) changed++;
                }
                EXPECT_EQ(changed, 0u) << "type " << type << " R0 " << r0 << " R4 " << r4;
            }
        }
    }
}

}  // namespace
}  // namespace zel
