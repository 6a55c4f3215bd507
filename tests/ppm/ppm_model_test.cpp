// The block header, the model's edge cases, the allocator's layout and
// rules, and damaged data.
#include <gtest/gtest.h>

#include <cstring>

#include "pack/ppm_encoder.h"
#include "ppm_test_support.h"

namespace zel {
namespace {

using ppmtest::VectorSource;

// A header followed by the four range-coder bytes.
bool startWith(PpmModel& model, std::vector<uint8_t> header, int& escape) {
    header.insert(header.end(), {0, 0, 0, 0});
    VectorSource source(header);
    return model.startPpmBlock(source, escape);
}

TEST(PpmHeader, OrderCodesAndMemory) {
    struct Case {
        uint8_t flags;
        int order;
    } cases[] = {{0xA1, 2}, {0xA5, 6}, {0xAE, 15}, {0xAF, 16}, {0xB0, 19}, {0xB1, 22}, {0xBF, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        PpmModel model;
        int escape = 2;
        EXPECT_TRUE(startWith(model, {c.flags, 0}, escape));
        EXPECT_EQ(model.orderLimit, c.order);
        EXPECT_EQ(model.alloc.heapSize, 1u << 20);
        EXPECT_EQ(escape, 2);
    }
}

TEST(PpmHeader, OrderOneReleasesTheHeapAndFails) {
    PpmModel model;
    int escape = 2;
    ASSERT_TRUE(startWith(model, {0xA5, 3}, escape));
    EXPECT_EQ(model.alloc.heapSize, 4u << 20);
    EXPECT_FALSE(startWith(model, {0xA0, 0}, escape));
    EXPECT_EQ(model.alloc.heapSize, 0u);
    EXPECT_EQ(model.decodeByte(), -1);
    // Without a model, a header that continues one fails.
    EXPECT_FALSE(startWith(model, {0x85}, escape));
}

TEST(PpmHeader, ContinuingHeaderOnlyRestartsTheCoderAndMayChangeTheEscape) {
    PpmModel model;
    int escape = 2;
    ASSERT_TRUE(startWith(model, {0xE5, 0, 0x7E}, escape));
    EXPECT_EQ(escape, 0x7E);
    uint32_t context = model.currentContext;
    model.restartCount = 0;
    ASSERT_TRUE(startWith(model, {0xC5, 0x11}, escape));
    EXPECT_EQ(escape, 0x11);
    EXPECT_EQ(model.currentContext, context);
    EXPECT_EQ(model.restartCount, 0u);
    EXPECT_EQ(model.decoder.width, 0xFFFFFFFFu);
}

TEST(PpmHeader, SameHeapSizeKeepsTheAllocation) {
    PpmModel model;
    int escape = 2;
    ASSERT_TRUE(startWith(model, {0xA5, 1}, escape));
    const uint8_t* heap = model.alloc.heap;
    std::memset(model.alloc.heap, 0x5A, 16);  // survives: not reallocated
    ASSERT_TRUE(startWith(model, {0xA7, 1}, escape));
    EXPECT_EQ(model.alloc.heap, heap);
    EXPECT_EQ(model.alloc.heap[5], 0x5A);
    EXPECT_EQ(model.orderLimit, 8);
    ASSERT_TRUE(startWith(model, {0xA7, 2}, escape));
    EXPECT_EQ(model.alloc.heapSize, 3u << 20);
}

TEST(PpmHeader, TruncatedHeaderFails) {
    PpmModel model;
    int escape = 2;
    std::vector<uint8_t> bytes = {0xA5, 0, 1, 2};
    VectorSource source(bytes);
    EXPECT_FALSE(model.startPpmBlock(source, escape));
}

TEST(PpmModelState, MaskStampWrapClearsTheMask) {
    // An escaped byte moves the 8-bit stamp on; from 255 it wraps to 0, and
    // the update that follows clears the mask and sets the stamp to 1. The
    // decoder must do the same at the same byte.
    std::vector<uint8_t> data(300, 'a');
    data.push_back('b');  // unseen: escapes to order 0
    for (int forced = 0; forced < 2; forced++) {
        PpmModel encoderModel;
        encoderModel.startModel(4, 1 << 20);
        PpmRangeEncoder coder;
        std::vector<uint8_t> packed;
        coder.start(&packed);
        for (size_t i = 0; i < data.size(); i++) {
            if (i == data.size() - 1) {
                encoderModel.maskStamp = forced ? 255 : 7;
                std::memset(encoderModel.symbolMask, 9, sizeof encoderModel.symbolMask);
            }
            ASSERT_EQ(encoderModel.codeByte(coder, data[i]), data[i]);
        }
        coder.flush();
        if (forced) {
            EXPECT_EQ(encoderModel.maskStamp, 1);
            uint8_t zeros[256] = {};
            EXPECT_EQ(std::memcmp(encoderModel.symbolMask, zeros, 256), 0);
        } else {
            EXPECT_EQ(encoderModel.maskStamp, 8);
        }
    }
}

TEST(PpmModelState, RestartLeavesOrderZeroWithAllSymbols) {
    PpmModel model;
    model.startModel(6, 1 << 20);
    uint32_t ctx = model.currentContext;
    EXPECT_EQ(model.countOf(ctx), 256u);
    EXPECT_EQ(model.totalOf(ctx), 257u);
    EXPECT_EQ(model.parentOf(ctx), 0u);
    EXPECT_EQ(model.matchedState, model.arrayOf(ctx));
    EXPECT_EQ(model.symbolAt(model.matchedState), 0);
    EXPECT_EQ(model.hitRunStart, -7);
    EXPECT_EQ(model.orderGap, 6);
    EXPECT_EQ(model.singleProbs[0][0], 0x4000 - 0x3CDD / 2);
    EXPECT_EQ(model.singleProbs[127][63], 0x4000 - 0x6051 / 129);
    EXPECT_EQ(model.seeTable[24][15].accum, (5 * 24 + 10) * 8);
    // The context came from the top of the gap, the states from its bottom.
    EXPECT_EQ(ctx, (1u << 20) - 12);
    EXPECT_EQ(model.arrayOf(ctx), 131128u);
    model.startModel(12, 1 << 20);
    EXPECT_EQ(model.hitRunStart, -13);
}

TEST(PpmAllocatorLayout, OneMegabyteHeap) {
    PpmAllocator alloc;
    alloc.obtainHeap(1 << 20);
    alloc.initialise();
    EXPECT_EQ(alloc.highFree - alloc.lowFree, 917448u);  // 76,454 units
    EXPECT_EQ(alloc.unitsBase, 131128u);
    EXPECT_EQ(alloc.reserveBase, 131128u);
    EXPECT_EQ(alloc.textPos, 0u);
    EXPECT_EQ(alloc.heapEnd, 1048572u);
    EXPECT_EQ(alloc.mergeCountdown, 0);
}

TEST(PpmAllocatorLayout, ClassTables) {
    PpmAllocator alloc;
    EXPECT_EQ(alloc.classSize[3], 4);
    EXPECT_EQ(alloc.classSize[4], 6);
    EXPECT_EQ(alloc.classSize[8], 15);
    EXPECT_EQ(alloc.classSize[12], 28);
    EXPECT_EQ(alloc.classSize[37], 128);
    EXPECT_EQ(alloc.classOfUnits[0], 0);
    EXPECT_EQ(alloc.classOfUnits[4], 4);    // 5 units: class of 6
    EXPECT_EQ(alloc.classOfUnits[12], 8);   // 13 units: class of 15
    EXPECT_EQ(alloc.classOfUnits[24], 12);  // 25 units: class of 28
    EXPECT_EQ(alloc.classOfUnits[127], 37);
}

// An allocator whose gap is used up, so that the next allocation that finds
// its free list empty takes the rare path.
struct FullHeap : ::testing::Test {
    void SetUp() override {
        alloc.obtainHeap(1 << 20);
        alloc.initialise();
        while (alloc.lowFree != alloc.highFree) last = alloc.allocContext();
        // last is the lowest context; the ones above it follow every 12 bytes.
    }
    PpmAllocator alloc;
    uint32_t last = 0;
};

TEST_F(FullHeap, FirstRarePathAllocationMerges) {
    alloc.freeUnits(last + 12, 1);
    alloc.freeUnits(last, 1);
    EXPECT_EQ(alloc.takeUnits(2), last);  // the two single units, merged
    EXPECT_EQ(alloc.mergeCountdown, 255);
    EXPECT_EQ(alloc.mergeCount, 1u);
    EXPECT_EQ(alloc.freeChains[0], 0u);
    // No free block now: the reserve below the units gives way.
    uint32_t base = alloc.unitsBase;
    EXPECT_EQ(alloc.takeUnits(2), base - 24);
    EXPECT_EQ(alloc.mergeCountdown, 254);
    EXPECT_EQ(alloc.mergeCount, 1u);
}

TEST_F(FullHeap, MergeCutsWholePiecesFromTheStart) {
    // 130 free units in a row: 128 from the start go to class 37, the last
    // 2 to class 1.
    for (int i = 0; i < 130; i++) alloc.freeUnits(last + 12 * i, 1);
    EXPECT_EQ(alloc.takeUnits(128), last);
    EXPECT_EQ(alloc.freeChains[1], last + 128 * 12);
    EXPECT_EQ(alloc.freeChains[0], 0u);
}

TEST_F(FullHeap, MergeLeavesExcessAtTheEnd) {
    // 5 free units: class 4 (6 units) does not fit, so 4 units go to
    // class 3 and the excess unit at the end to class 0.
    for (int i = 0; i < 5; i++) alloc.freeUnits(last + 12 * i, 1);
    EXPECT_EQ(alloc.allocContext(), last + 48);  // list 0, no rare path yet
    alloc.freeUnits(last + 48, 1);
    EXPECT_EQ(alloc.takeUnits(2), last);  // rare path: merge, then split the 4 units
    EXPECT_EQ(alloc.freeChains[1], last + 24);
    EXPECT_EQ(alloc.freeChains[0], last + 48);
}

TEST_F(FullHeap, SplitChoosesTheLastPieceByWhatIsLeft) {
    // A 128-unit block asked for 5 units (class of 6): 122 units remain;
    // 120 go to their class and the last 2 to class 1.
    alloc.mergeCountdown = 9;  // no merge on this rare path
    alloc.freeUnits(alloc.unitsBase, 128);
    uint32_t block = alloc.unitsBase;
    EXPECT_EQ(alloc.takeUnits(5), block);
    EXPECT_EQ(alloc.freeChains[alloc.classOfUnits[119]], block + 6 * 12);
    EXPECT_EQ(alloc.freeChains[1], block + 126 * 12);
    EXPECT_EQ(alloc.mergeCountdown, 9);
}

TEST_F(FullHeap, ShrinkAndExpand) {
    uint32_t block = alloc.unitsBase;
    alloc.freeUnits(block, 12);
    alloc.mergeCountdown = 9;
    ASSERT_EQ(alloc.takeUnits(12), block);
    std::memset(alloc.heap + block, 0x33, 12 * 12);
    // Shrinking to 2 units with list 1 empty splits in place: 10 units left
    // over, which is a class of its own.
    EXPECT_EQ(alloc.shrinkUnits(block, 12, 2), block);
    EXPECT_EQ(alloc.freeChains[alloc.classOfUnits[9]], block + 24);
    // Growing from 2 to 3 units changes class: the array moves and copies.
    uint32_t moved = alloc.expandUnits(block, 2);
    EXPECT_NE(moved, block);
    EXPECT_EQ(alloc.heap[moved + 23], 0x33);
    EXPECT_EQ(alloc.freeChains[1], block);
    // Within one class (5 to 6 units) nothing moves.
    EXPECT_EQ(alloc.expandUnits(moved, 5), moved);
}

TEST(PpmDamage, BadReferencesGiveMinusOne) {
    std::vector<uint8_t> data(2000);
    for (size_t i = 0; i < data.size(); i++) data[i] = uint8_t("abcabd"[i % 6]);
    PpmEncoder enc(5, 1);
    std::vector<uint8_t> packed;
    ASSERT_TRUE(enc.encodeFile(data.data(), data.size(), false, &packed));

    struct Damage {
        const char* what;
        void (*apply)(PpmModel&);
    } damages[] = {
        {"context beyond the heap", [](PpmModel& m) { m.currentContext = m.alloc.heapEnd + 12; }},
        {"context in the text", [](PpmModel& m) { m.currentContext = m.alloc.textPos; }},
        {"state array beyond the heap",
         [](PpmModel& m) {
             uint32_t ctx = m.currentContext;
             while (m.countOf(ctx) == 1) ctx = m.parentOf(ctx);
             m.alloc.put32(ctx + 4, m.alloc.heapEnd - 12);
             m.currentContext = ctx;
         }},
        {"state count above 256", [](PpmModel& m) { m.alloc.put16(m.currentContext, 300); }},
        {"parent loop",
         [](PpmModel& m) {
             // The context is its own parent and escapes are made likely:
             // the walk to shorter contexts never ends by itself.
             m.alloc.put32(m.currentContext + 8, m.currentContext);
             for (auto& row : m.singleProbs)
                 for (uint16_t& cell : row) cell = 16;
             if (m.countOf(m.currentContext) > 1) m.alloc.put16(m.currentContext + 2, 60000);
         }},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        PpmModel model;
        int escape = 2;
        VectorSource source(packed);
        ASSERT_TRUE(model.startPpmBlock(source, escape));
        for (int i = 0; i < 1000; i++) ASSERT_EQ(model.decodeByte(), data[i]);
        d.apply(model);
        int result = 0;
        for (int i = 0; i < 1000 && result >= 0; i++) result = model.decodeByte();
        EXPECT_EQ(result, -1);
    }
}

TEST(PpmDamage, TruncatedAndFlippedStreamsEndCleanly) {
    std::vector<uint8_t> data(20000);
    for (size_t i = 0; i < data.size(); i++) data[i] = uint8_t("the quick brown fox "[i % 20] + (i % 97 == 0));
    PpmEncoder enc(8, 1);
    std::vector<uint8_t> packed;
    ASSERT_TRUE(enc.encodeFile(data.data(), data.size(), false, &packed));
    {
        std::vector<uint8_t> cut(packed.begin(), packed.begin() + packed.size() / 2);
        PpmModel model;
        int escape = 2;
        std::vector<uint8_t> out;
        EXPECT_EQ(ppmtest::decodeStream(model, escape, cut, &out), ppmtest::StreamEnd::Corrupt);
        EXPECT_LT(out.size(), data.size());
    }
    uint32_t x = 1;
    for (int trial = 0; trial < 200; trial++) {
        std::vector<uint8_t> bad = packed;
        x = x * 1103515245 + 12345;
        bad[3 + (x >> 8) % (bad.size() - 3)] ^= uint8_t(1 + (x >> 24) % 255);
        PpmModel model;
        int escape = 2;
        std::vector<uint8_t> out;
        ppmtest::decodeStream(model, escape, bad, &out, 1 << 20);
    }
}

}  // namespace
}  // namespace zel
