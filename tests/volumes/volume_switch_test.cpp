// The volume switch inside the engine: entries split across volumes, the
// packed CRC of each part, a missing volume, a name corrected in the prompt
// and the fallback to the extension-scheme name.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "archive/archive_reader.h"
#include "archive/block_decode.h"
#include "archive/volumes.h"
#include "sys/error_state.h"
#include "extract/extract_options.h"
#include "extract/extractor.h"
#include "resources/messages.h"
#include "support/recording_shell.h"
#include "sys/paths.h"
#include "unpack/crc32.h"
#include "volume_support.h"

namespace zel::test {
namespace {

class VolumeSwitchTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetRunRecords();
        buildCrcTable();
        files = {{"a.txt", textData(30000)}, {"b.bin", noiseData(50000, 1)}, {"c.txt", "small"}};
    }

    std::vector<std::string> makeSet(bool numbered, const std::string& first, WriterOptions writer = {}) {
        VolumeSetOptions options;
        options.volumeSize = 20000;
        options.numbered = numbered;
        return writeVolumeSet(writeArchive(files, writer), dir / first, options);
    }

    int extract(const std::string& first, bool neverAsk = false) {
        std::filesystem::create_directories(dir / "out");
        ExtractOptions options;
        options.includeMasks.add("*");
        options.archiveNames.add(first.c_str());
        EXPECT_TRUE(options.setDestination((dir / "out/").c_str()));
        options.neverAsk = neverAsk;
        runExtraction(options);
        return errorState.code;
    }

    bool said(int id) const {
        for (const std::string& e : shell.errors())
            if (e.find(std::string(loadText(id)).substr(0, 20)) != std::string::npos) return true;
        return false;
    }

    void expectAllExtracted() {
        for (const SetFile& f : files) EXPECT_TRUE(readFile(dir / ("out/" + f.name)) == f.data) << f.name;
    }

    TempDir dir;
    RecordingShell shell;
    std::vector<SetFile> files;
};

TEST_F(VolumeSwitchTest, SplitEntriesExtractInEitherScheme) {
    for (bool numbered : {false, true}) {
        resetRunRecords();
        std::filesystem::remove_all(dir / "out");
        const auto paths = makeSet(numbered, "set.tav");
        ASSERT_GE(paths.size(), 4u);
        EXPECT_EQ(extract(paths[0]), 0) << numbered;
        expectAllExtracted();
        EXPECT_TRUE(shell.errors().empty());
        // Each new volume is announced by its name part.
        bool announced = false;
        for (const std::string& line : shell.normals())
            if (line.find(nameStart(paths[1].c_str())) != std::string::npos) announced = true;
        EXPECT_TRUE(announced) << numbered;
    }
}

TEST_F(VolumeSwitchTest, SolidLzAndEncryptedSets) {
    // Compression and encryption follow the stream across the volumes.
    struct Case {
        const char* what;
        bool solid;
        const char* password;
    } cases[] = {{"solid", true, nullptr}, {"encrypted", false, "pw"}};
    for (const Case& c : cases) {
        resetRunRecords();
        std::filesystem::remove_all(dir / "out");
        WriterOptions writer;
        writer.solid = c.solid;
        writer.password = c.password;
        const auto paths = makeSet(false, std::string(c.what) + ".tav", writer);
        std::filesystem::create_directories(dir / "out");
        ExtractOptions options;
        options.includeMasks.add("*");
        options.archiveNames.add(paths[0].c_str());
        ASSERT_TRUE(options.setDestination((dir / "out/").c_str()));
        if (c.password) std::strcpy(options.password, c.password);
        runExtraction(options);
        EXPECT_EQ(errorState.code, 0) << c.what;
        expectAllExtracted();
    }
}

TEST_F(VolumeSwitchTest, DamagedPackedCrcIsReportedAndTheFileStillExtracts) {
    const auto paths = makeSet(false, "crc.tav");
    // The first volume's split part: change its packed CRC and seal the
    // header again, so that only the packed CRC is wrong.
    std::string v = readFile(paths[0]);
    size_t pos = MARKER_SIZE + ARCHIVE_HEADER_SIZE;
    bool patched = false;
    while (pos + 7 <= v.size()) {
        uint8_t* h = reinterpret_cast<uint8_t*>(&v[pos]);
        const uint16_t size = get16(h + 5);
        if (h[2] == BLOCK_END) break;
        if (h[2] == BLOCK_FILE && (get16(h + 3) & ENTRY_INTO_NEXT_VOLUME)) {
            h[16] ^= 0xFF;
            put16(h, headerCrc16(h, size));
            patched = true;
            break;
        }
        pos += size + get32(h + 7);
    }
    ASSERT_TRUE(patched);
    writeFile(paths[0], v);
    EXPECT_EQ(extract(paths[0]), 0);
    EXPECT_TRUE(said(MSG_PACKED_CRC_FAILED));
    expectAllExtracted();
}

TEST_F(VolumeSwitchTest, MissingVolumeWithCancel) {
    const auto paths = makeSet(false, "gone.tav");
    std::remove(paths[2].c_str());
    shell.nextVolumes = {""};  // Cancel
    EXPECT_GE(extract(paths[0]), 1);
    EXPECT_TRUE(said(MSG_VOLUME_ABSENT));
    EXPECT_TRUE(readFile(dir / "out/a.txt") == files[0].data) << "what came before is there";

    // The reader itself is back on the old volume at the old position.
    resetRunRecords();
    ArchiveReader reader;
    ASSERT_TRUE(reader.openArchive(paths[1].c_str(), nullptr));
    reader.seek(static_cast<int64_t>(reader.sfxOffset) + MARKER_SIZE + reader.archive.headerSize, SeekOrigin::START);
    ASSERT_GT(reader.findBlock(BLOCK_END), 0);
    ASSERT_TRUE(reader.end.flags & END_MORE_VOLUMES);
    const int64_t here = reader.tell();
    shell.nextVolumes = {""};
    EXPECT_FALSE(switchVolume(reader, nullptr, nullptr));
    EXPECT_TRUE(reader.isOpen());
    EXPECT_STREQ(reader.name, paths[1].c_str());
    EXPECT_EQ(reader.tell(), here);
    // neverAsk gives up without asking.
    shell.nextVolumes = {paths[1]};
    ExtractOptions options;
    options.neverAsk = true;
    reader.options = &options;
    EXPECT_FALSE(switchVolume(reader, nullptr, nullptr));
    EXPECT_EQ(shell.nextVolumes.size(), 1u);
}

TEST_F(VolumeSwitchTest, NextVolumeWithoutTheContinuation) {
    // The next volume is an archive, but holds no file block to go on with
    // (or another set's): the entry cannot be finished, the run ends with a
    // warning or a CRC error, never a crash or a hang.
    const auto paths = makeSet(false, "cut.tav");
    const auto other = makeSet(false, "other.tav");
    files = {{"x.txt", textData(100)}};
    const auto empty = makeSet(false, "empty.tav");
    struct Case {
        const char* what;
        std::string replacement;
        int minimumCode;
    } cases[] = {
        {"an archive with no entries", readFile(empty[0]), CODE_WARNING},
        {"a volume of another set", readFile(other[2]), CODE_WARNING},
    };
    for (const Case& c : cases) {
        resetRunRecords();
        std::filesystem::remove_all(dir / "out");
        writeFile(paths[1], c.replacement);
        EXPECT_GE(extract(paths[0], true), c.minimumCode) << c.what;
    }
}

TEST_F(VolumeSwitchTest, NameGivenInThePrompt) {
    // The last volume was moved: the user points the prompt at it.
    const auto paths = makeSet(false, "moved.tav");
    std::filesystem::create_directories(dir / "elsewhere");
    const std::string moved = dir / "elsewhere/renamed.bin";
    std::filesystem::rename(paths.back(), moved);
    shell.nextVolumes = {moved};
    EXPECT_EQ(extract(paths[0]), 0);
    EXPECT_TRUE(shell.nextVolumes.empty());
    expectAllExtracted();
}

TEST_F(VolumeSwitchTest, NumberedNameWithoutDigitsFallsBackToTheExtensionScheme) {
    // A numbered set whose first volume is setup.exe: the next numbered name
    // is tetup.tav, which does not exist; setup.t00 is taken without asking.
    const auto paths = makeSet(true, "setup.exe");
    ASSERT_GE(paths.size(), 2u);
    EXPECT_EQ(paths[1], dir / "tetup.tav");
    std::filesystem::rename(paths[1], dir / "setup.t00");
    // Only the first switch falls back; give the set just two volumes.
    files = {{"a.txt", textData(25000)}};
    const auto two = makeSet(true, "setup.exe");
    ASSERT_EQ(two.size(), 2u);
    std::filesystem::rename(two[1], dir / "setup.t00");
    shell.nextVolumes.clear();
    EXPECT_EQ(extract(two[0]), 0);
    expectAllExtracted();
    EXPECT_TRUE(shell.errors().empty());
}

}  // namespace
}  // namespace zel::test
