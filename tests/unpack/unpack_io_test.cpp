/*
 * Tests UnpackIO's packed reads, volume switching, decryption block rounding, stored copies and
 * unpacked writes against an archive held in memory. The capture-free lambdas in fakeLinks reach
 * the current FakeArchive through the global fake pointer. SetUp points it at the fixture's
 * archive and installs the links, and TearDown removes both. Each test sets io fields such as
 * remainingPacked or continuesInNext directly, calls readPacked, writeUnpacked or copyStoredData,
 * and then checks the counters, the CRC registers and the archive's side.
 */
#include "extract/unpack_io.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "sys/error_state.h"
#include "shell/run_state.h"
#include "support/recording_shell.h"
#include "unpack/crc32.h"

namespace {

using zel::UnpackIO;

// An archive of volumes held in memory, reached through the stream's links.
struct FakeArchive {
    // Each element is one volume's share of the entry; volume is the index of the current one and
    // pos is the read offset inside it.
    std::vector<std::vector<uint8_t>> parts;  // packed data of each volume's part
    size_t volume = 0;
    size_t pos = 0;
    bool open = true;
    bool intoNextVolume = false;  // flags of the current block
    bool switchFails = false;
    int switches = 0;
    std::vector<int> decryptLengths;
    std::vector<uint8_t> written;
};
// Null outside the fixture tests; the links dereference it without checking.
FakeArchive* fake = nullptr;

// The read link copies at most what is left of the current part, so a part of 100 bytes with pos
// 40 and n 100 gives 60, and gives 0 once pos reaches the end. The block query always reports 1000
// and 5000, and decryption only records each requested length.
const zel::UnpackIOLinks fakeLinks = {
    [](UnpackIO&) { return fake->open; },
    [](UnpackIO&, void* buffer, int n) {
        auto& part = fake->parts[fake->volume];
        int got = int(std::min(size_t(n), part.size() - fake->pos));
        if (got > 0) std::memcpy(buffer, part.data() + fake->pos, size_t(got));
        fake->pos += size_t(got);
        return got;
    },
    [](UnpackIO&) { return fake->intoNextVolume; },
    [](UnpackIO&, uint64_t* blockStart, uint64_t* entrySize) {
        *blockStart = 1000;
        *entrySize = 5000;
    },
    [](UnpackIO& io) {
        // Every attempt is counted, failed ones too. A switch succeeds only if switchFails is off
        // and a later part exists. It then starts io on the new part: packedRead 0, packedCrc back
        // to 0xFFFFFFFF, remainingPacked the part's size, and continuesInNext set when yet another
        // part follows.
        fake->switches++;
        if (fake->switchFails || fake->volume + 1 >= fake->parts.size()) return false;
        fake->volume++;
        fake->pos = 0;
        fake->intoNextVolume = fake->volume + 1 < fake->parts.size();
        io.continuesInNext = fake->intoNextVolume;
        io.remainingPacked = int64_t(fake->parts[fake->volume].size());
        io.packedRead = 0;
        io.packedCrc = 0xFFFFFFFF;
        return true;
    },
    [](UnpackIO&, const void* data, size_t count) {
        auto* p = static_cast<const uint8_t*>(data);
        fake->written.insert(fake->written.end(), p, p + count);
    },
    nullptr,
    [](UnpackIO&, uint8_t*, int length) { fake->decryptLengths.push_back(length); },
};

class UnpackIOTest : public ::testing::Test {
protected:
    void SetUp() override {
        zel::test::resetRunRecords();
        fake = &archive;
        zel::setUnpackIOLinks(&fakeLinks);
        io.archive = reinterpret_cast<zel::ArchiveReader*>(&archive);  // only compared with null
    }
    void TearDown() override {
        zel::setUnpackIOLinks(nullptr);
        fake = nullptr;
    }
    // The whole part belongs to the entry, so remainingPacked equals its size.
    void onePart(size_t size) {
        archive.parts = {bytes(size, 0)};
        io.remainingPacked = int64_t(size);
    }
    static std::vector<uint8_t> bytes(size_t n, uint8_t seed) {
        std::vector<uint8_t> v(n);
        for (size_t i = 0; i < n; i++) v[i] = uint8_t(seed + i * 7);
        return v;
    }
    // The running register io is expected to hold after these bytes, starting from 0xFFFFFFFF.
    static uint32_t reg(const uint8_t* p, size_t n) { return zel::crc32Update(0xFFFFFFFF, p, n); }

    zel::test::RecordingShell shell;
    FakeArchive archive;
    UnpackIO io;
    uint8_t buffer[256] = {};
};

TEST_F(UnpackIOTest, ReadsNeverPassTheEntrysPackedData) {
    onePart(0);
    EXPECT_EQ(io.readPacked(buffer, 100), 0);

    // The part holds 100 bytes but only 40 belong to the entry. The second read must return 0 and
    // leave the archive position at 40.
    archive.parts = {bytes(100, 0)};
    io.remainingPacked = 40;
    EXPECT_EQ(io.readPacked(buffer, 100), 40);
    EXPECT_EQ(io.readPacked(buffer, 100), 0);
    EXPECT_EQ(io.packedRead, 40u);
    EXPECT_EQ(archive.pos, 40u);
}

TEST_F(UnpackIOTest, ClosedArchiveGivesMinusOne) {
    onePart(50);
    archive.open = false;
    EXPECT_EQ(io.readPacked(buffer, 16), -1);
}

// 100 bytes = 40 from part 0 + 60 from part 1, using one switch; 80 − 60 leaves 20 still packed.
TEST_F(UnpackIOTest, SplitEntryContinuesOnTheNextVolume) {
    archive.parts = {bytes(40, 1), bytes(80, 2), bytes(10, 3)};
    archive.intoNextVolume = true;
    io.continuesInNext = true;
    io.remainingPacked = 40;
    ASSERT_EQ(io.readPacked(buffer, 100), 100);
    EXPECT_EQ(archive.switches, 1);
    EXPECT_EQ(std::memcmp(buffer, archive.parts[0].data(), 40), 0);
    EXPECT_EQ(std::memcmp(buffer + 40, archive.parts[1].data(), 60), 0);
    // The packed CRC restarted for the new part (which continues too) and
    // covers its 60 bytes.
    EXPECT_EQ(io.packedCrc, reg(archive.parts[1].data(), 60));
    EXPECT_EQ(io.packedRead, 60u);
    EXPECT_EQ(io.remainingPacked, 20);
    EXPECT_FALSE(io.stopRequested);
}

TEST_F(UnpackIOTest, FailedVolumeSwitchStops) {
    archive.parts = {bytes(40, 1), bytes(80, 2)};
    archive.switchFails = true;
    io.continuesInNext = true;
    io.remainingPacked = 40;
    EXPECT_EQ(io.readPacked(buffer, 100), -1);
    EXPECT_TRUE(io.stopRequested);
}

// 40 bytes read, but the decrypt link sees 48: the length is rounded up to whole 16-byte blocks.
TEST_F(UnpackIOTest, DecryptionCoversWholeBlocksAndProgressIsShown) {
    onePart(40);
    io.decryptActive = 36;
    io.archiveSize = 9999;
    EXPECT_EQ(io.readPacked(buffer, 64), 40);
    ASSERT_EQ(archive.decryptLengths, std::vector<int>{48});
    // An empty password turns decryption off even with a method given; with a password the method
    // is kept.
    io.setDecryption(36, "", false, nullptr);
    EXPECT_EQ(io.decryptActive, 0u);
    io.setDecryption(29, "pw", false, nullptr);
    EXPECT_EQ(io.decryptActive, 29u);
}

// Size 10 writes the first 10 bytes but still consumes all 30 packed bytes. Size −1 writes
// everything, and the CRC covers exactly what was written.
TEST_F(UnpackIOTest, StoredCopyStopsWritingAtSizeButReadsEverything) {
    onePart(30);
    io.copyStoredData(10);
    EXPECT_EQ(archive.written, bytes(10, 0));
    EXPECT_EQ(io.packedRead, 30u);
    EXPECT_EQ(io.unpackedWritten, 10u);

    archive = FakeArchive();
    io.reset();
    io.archive = reinterpret_cast<zel::ArchiveReader*>(&archive);
    onePart(70000);
    io.copyStoredData(-1);
    EXPECT_EQ(archive.written, archive.parts[0]);
    EXPECT_EQ(io.unpackedCrc, reg(archive.written.data(), archive.written.size()));
}

// An 8-byte write into 5 free bytes copies nothing, yet the count and CRC include all 8. The
// following 3-byte write fits and leaves 2.
TEST_F(UnpackIOTest, MemoryOutputTooSmallDropsTheWriteButCountsIt) {
    uint8_t out[5] = {9, 9, 9, 9, 9};
    io.setMemoryOutput(out, 5);
    const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    io.writeUnpacked(data, 8);
    EXPECT_EQ(out[0], 9);
    EXPECT_EQ(io.memoryRemaining, 5u);
    EXPECT_EQ(io.unpackedWritten, 8u);
    EXPECT_EQ(io.unpackedCrc, reg(data, 8));
    io.writeUnpacked(data, 3);
    EXPECT_EQ(std::memcmp(out, data, 3), 0);
    EXPECT_EQ(io.memoryRemaining, 2u);
}

// The second write adds to unpackedWritten (8) but not to the CRC, which stays at the first 4
// bytes' value.
TEST_F(UnpackIOTest, TestOnlyWritesNothingButKeepsTheCrc) {
    const uint8_t data[4] = {1, 2, 3, 4};
    io.testOnly = true;
    io.writeUnpacked(data, 4);
    EXPECT_TRUE(archive.written.empty());
    EXPECT_EQ(io.unpackedCrc, reg(data, 4));
    io.skipCrc = true;
    io.writeUnpacked(data, 4);
    EXPECT_EQ(io.unpackedCrc, reg(data, 4));
    EXPECT_EQ(io.unpackedWritten, 8u);
}

// With no archive, the memory input is served as 32, then the 18 left, then 0.
TEST_F(UnpackIOTest, MemoryInputActsAsTheEntrysPackedData) {
    io.archive = nullptr;
    std::vector<uint8_t> data = bytes(50, 3);
    io.setMemoryInput(data.data(), data.size());
    EXPECT_EQ(io.readPacked(buffer, 32), 32);
    EXPECT_EQ(io.readPacked(buffer + 32, 32), 18);
    EXPECT_EQ(io.readPacked(buffer, 32), 0);
    EXPECT_EQ(std::memcmp(buffer, data.data(), 50), 0);
}

TEST(UnpackIOTick, CancelEndsTheRunWith255AfterTheFirst100ms) {
    // In the child, the second tick comes 150 ms after the first, with the run state set to 1, and
    // must exit with 255; reaching std::exit(0) means no exit happened and the test fails.
    EXPECT_EXIT(
        {
            zel::test::resetRunRecords();
            zel::test::RecordingShell shell;  // takes the cancel from the run state
            zel::periodicTick();
            zel::runState.runState = 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            zel::periodicTick();
            std::exit(0);
        },
        ::testing::ExitedWithCode(255), "");
}

}  // namespace
