// The archive reader on archives made by the writer, many of them damaged
// on purpose.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/block_decode.h"
#include "sys/error_state.h"
#include "pack/archive_writer.h"
#include "support/programs.h"
#include "support/recording_shell.h"

namespace zel {
namespace {

using Bytes = std::vector<uint8_t>;

const char CORRUPT_UNKNOWN[] = "The file \"???\" header is corrupt";
// Expected report when identification fails; every rejected file in FindsTheMarker must produce
// exactly this one line.
const char NOT_ARCHIVE[] = "The archive is either in unknown format or damaged";

// Where the writer put each block of the sample archive.
struct Layout {
    // Not recorded by sampleArchive: the archive block follows the marker, and sampleArchive
    // writes the marker at offset 0, so this is where ArchiveBlockCrc damages it.
    size_t archiveBlock = 7;
    // Equals file when sampleArchive is called without a comment, because nothing is written
    // between the two size readings.
    size_t first = 0;  // first block after the archive block
    // Each offset is the sink's size just before a writer call, so it is where that call's block
    // begins; end is the start of the end block that finish() writes.
    size_t file = 0, acl = 0, file2 = 0, file2Data = 0, end = 0;
};

// Fixes host, attributes and time so the entries in one archive differ only by name.
EntryInfo entry(const std::u16string& name) {
    EntryInfo info;
    info.name = name;
    info.hostOs = HOST_WINDOWS;
    info.attributes = 0x20;
    info.modified = LocalDateTime{2024, 5, 6, 7, 8, 10, 1234567, 0, 0};
    return info;
}

// Marker, archive block, [CMT], a.txt, "ACL" service block, b.txt, end.
Bytes sampleArchive(Layout* at, bool comment = false, uint16_t archiveFlags = 0) {
    // Offsets come from sink.bytes.size() taken before each writer call, so the writer must append
    // in call order for Layout to be right.
    MemorySink sink;
    ArchiveWriter w(&sink, WriterOptions{});
    w.begin(archiveFlags);
    at->first = sink.bytes.size();
    if (comment) w.addComment({'T', 'i', 't', 'l', 'e', '=', 'S', 'e', 't', 'u', 'p'});
    at->file = sink.bytes.size();
    const char first[] = "hello world";
    MemorySource s1(first, sizeof first - 1);
    w.addEntry(entry(u"a.txt"), &s1);
    at->acl = sink.bytes.size();
    w.addService("ACL", {1, 2, 3, 4});
    at->file2 = sink.bytes.size();
    const char second[] = "second file data";
    MemorySource s2(second, sizeof second - 1);
    w.addEntry(entry(u"b.txt"), &s2);
    // Assumes the 16 data bytes of b.txt are the last bytes addEntry wrote; if the sink holds 200
    // bytes after the call, the data starts at 184.
    at->file2Data = sink.bytes.size() - (sizeof second - 1);
    at->end = sink.bytes.size();
    w.finish();
    return sink.bytes;
}

// Takes the left side by value so it can append in place; tests use it to splice prefixes,
// hand-made headers and archive pieces together.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// A prefix of 'x' bytes, which holds no marker, to move the real marker to a chosen offset.
Bytes filler(size_t n) { return Bytes(n, 'x'); }

class ReaderTest : public ::testing::Test {
protected:
    // Clears the recorded run state so errorState.code starts at 0 in every test.
    void SetUp() override { test::resetRunRecords(); }

    // Every call with the default name rewrites the same file, so the loop cases reuse one path
    // without leftovers from the previous case.
    std::string put(const Bytes& bytes, const std::string& name = "a.tav") {
        std::string path = dir / name;
        test::writeFile(path, std::string(bytes.begin(), bytes.end()));
        return path;
    }
    // Messages in the order the reader reported them; tests compare whole vectors, so extra or
    // reordered messages fail.
    std::vector<std::string> errors() const { return shell.errors(); }
    bool hasError(const std::string& text) const {
        for (const std::string& e : shell.errors())
            if (e == text) return true;
        return false;
    }

    // Records reported lines and hands out queued passwords when the reader asks (see
    // PasswordAskedOnce).
    test::RecordingShell shell;
    test::TempDir dir;
};

// The scan window: a marker starting at offset MARKER_SCAN_FILL is the last accepted, while one
// more filler byte moves it out and the file is rejected; the two-marker case shows the scan stops
// at the first hit.
TEST_F(ReaderTest, FindsTheMarker) {
    Layout at;
    const Bytes archive = sampleArchive(&at);
    struct Case {
        const char* what;
        Bytes file;
        bool isArchive;
        uint32_t sfxOffset;
    } cases[] = {
        {"marker at 0", archive, true, 0},
        {"marker at 100000", filler(100000) + archive, true, 100000},
        {"marker at 600000, beyond the window", filler(600000) + archive, false, 0},
        {"marker at the last place of the window", filler(7 + MARKER_SCAN_FILL - 7) + archive, true,
         static_cast<uint32_t>(MARKER_SCAN_FILL)},
        {"marker one byte too far", filler(7 + MARKER_SCAN_FILL - 6) + archive, false, 0},
        {"marker at 3 (the scan starts at 7)", filler(3) + archive, false, 0},
        {"two markers: the first wins", filler(1000) + archive + filler(500) + archive, true, 1000},
        {"a cut marker at the end of the file", filler(100) + Bytes(MARKER, MARKER + 5), false, 0},
        {"shorter than a marker", Bytes{'T', 'a'}, false, 0},
    };
    // Records and shell lines are cleared per case because reports accumulate across readers.
    for (const Case& c : cases) {
        test::resetRunRecords();
        shell.lines.clear();
        ArchiveReader reader;
        const bool ok = reader.openArchive(put(c.file).c_str(), nullptr);
        EXPECT_EQ(ok, c.isArchive) << c.what;
        if (ok) {
            EXPECT_EQ(reader.sfxOffset, c.sfxOffset) << c.what;
            // After a successful open the reader sits 20 bytes past the marker's start, at the
            // first block after the archive block, since this sample has no comment.
            EXPECT_EQ(reader.tell(), c.sfxOffset + 20) << c.what;
            ASSERT_GT(reader.readBlock(), 0) << c.what;
            EXPECT_STREQ(reader.file.name, "a.txt") << c.what;
            EXPECT_TRUE(errors().empty()) << c.what;
        } else {
            EXPECT_FALSE(reader.isOpen()) << c.what;
            // A file that is not an archive gives one message but leaves errorState.code at 0.
            EXPECT_EQ(errors(), std::vector<std::string>{NOT_ARCHIVE}) << c.what;
            EXPECT_EQ(errorState.code, 0) << c.what;
        }
    }
}

TEST_F(ReaderTest, ArchiveBlockCrc) {
    Layout at;
    Bytes bad = sampleArchive(&at);
    // Flipping one bit changes the block's bytes while its stored CRC stays the same, so the CRC
    // check must fail.
    bad[at.archiveBlock + 8] ^= 0x01;  // reserved1
    const std::string path = put(bad);
    {
        ArchiveReader reader;
        // openArchive treats the bad CRC as fatal and adds the not-archive message after the
        // corrupt-header one.
        EXPECT_FALSE(reader.openArchive(path.c_str(), nullptr));
        EXPECT_EQ(errors(), (std::vector<std::string>{"The archive header is corrupt", NOT_ARCHIVE}));
    }
    shell.lines.clear();
    {
        // Extraction tolerates it.
        ArchiveReader reader;
        ASSERT_TRUE(reader.open(path.c_str()));
        // With identifyArchive(true) the same damage is only reported, and block reading goes on
        // from the first file block.
        EXPECT_TRUE(reader.identifyArchive(true));
        EXPECT_EQ(errors(), std::vector<std::string>{"The archive header is corrupt"});
        EXPECT_GT(reader.readBlock(), 0);
        EXPECT_EQ(reader.currentType, BLOCK_FILE);
    }
    EXPECT_EQ(errorState.code, 0);
}

TEST_F(ReaderTest, ArchiveAttributes) {
    Layout at;
    {
        ArchiveReader reader;
        // Built with a comment and the solid flag, so both attributes must be seen during
        // identification.
        ASSERT_TRUE(reader.openArchive(put(sampleArchive(&at, true, ARCHIVE_SOLID)).c_str(), nullptr));
        EXPECT_TRUE(reader.hasComment);
        EXPECT_TRUE(reader.isSolid);
        EXPECT_FALSE(reader.encryptedHeaders);
        // The look-ahead came back to the first block after the archive block.
        EXPECT_EQ(reader.tell(), static_cast<int64_t>(at.first));
        EXPECT_GT(reader.findServiceBlock("CMT"), 0);
        // 11 is the length of the comment "Title=Setup".
        EXPECT_EQ(reader.service.packSize, 11u);
    }
    {
        // A "CMT" block behind a file block is not the archive comment.
        MemorySink sink;
        ArchiveWriter w(&sink, WriterOptions{});
        w.begin();
        MemorySource none("", 0);
        w.addEntry(entry(u"first"), &none);
        w.addComment({'x'});
        w.finish();
        ArchiveReader reader;
        ASSERT_TRUE(reader.openArchive(put(sink.bytes, "late.tav").c_str(), nullptr));
        EXPECT_FALSE(reader.hasComment);
        EXPECT_FALSE(reader.isSolid);
    }
    {
        // cryptVersion above 36: unusable, code 1.
        Bytes bytes(MARKER, MARKER + MARKER_SIZE);
        // cryptVersion 37 is one above the highest accepted value, which gives errorState.code 1.
        bytes = bytes + encodeArchiveHeader(ARCHIVE_CRYPT_VERSION, 37) + encodeEndHeader(0);
        ArchiveReader reader;
        EXPECT_FALSE(reader.openArchive(put(bytes, "crypt.tav").c_str(), nullptr));
        EXPECT_EQ(errorState.code, 1);
    }
}

// Each loop turn reads a header and then skips its data with seekToNextBlock; skipping that call
// would read packed data as a header.
TEST_F(ReaderTest, WalksEveryBlock) {
    Layout at;
    ArchiveReader reader;
    ASSERT_TRUE(reader.openArchive(put(sampleArchive(&at)).c_str(), nullptr));
    std::vector<std::string> seen;
    while (reader.readBlock() > 0) {
        if (reader.currentType == BLOCK_FILE) seen.push_back(reader.file.name);
        if (reader.currentType == BLOCK_SERVICE) seen.push_back(std::string("<") + reader.service.name + ">");
        if (reader.currentType == BLOCK_END) {
            seen.push_back("end");
            // The end block carries no data, so the next block would start right after its 7-byte
            // header.
            EXPECT_EQ(reader.nextBlockStart, reader.blockStart + 7);
            break;
        }
        reader.seekToNextBlock();
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"a.txt", "<ACL>", "b.txt", "end"}));
    EXPECT_TRUE(errors().empty());
    EXPECT_FALSE(reader.brokenHeader);

    // The second file: positions, sizes and the reader left at its data.
    reader.seek(static_cast<int64_t>(at.file2), SeekOrigin::START);
    ASSERT_GT(reader.readBlock(), 0);
    EXPECT_EQ(reader.blockStart, static_cast<int64_t>(at.file2));
    EXPECT_EQ(reader.tell(), static_cast<int64_t>(at.file2Data));
    EXPECT_EQ(reader.nextBlockStart, static_cast<int64_t>(at.end));
    EXPECT_EQ(reader.file.unpackSize64, 16u);
    // An undamaged header: the CRC the reader computed matches the stored one.
    EXPECT_EQ(reader.computedHeaderCrc, reader.file.headerCrc);

    // findServiceBlock scans forward from the current position, so each search first seeks back to
    // the first block.
    reader.seek(static_cast<int64_t>(at.first), SeekOrigin::START);
    EXPECT_GT(reader.findServiceBlock("ACL"), 0);
    EXPECT_EQ(reader.blockStart, static_cast<int64_t>(at.acl));
    reader.seek(static_cast<int64_t>(at.first), SeekOrigin::START);
    // No "STM" block exists; the search gives up at the end block and returns 0.
    EXPECT_EQ(reader.findServiceBlock("STM"), 0);  // stops at the end block
    reader.seek(static_cast<int64_t>(at.acl), SeekOrigin::START);
    EXPECT_GT(reader.findBlock(BLOCK_FILE), 0);
    EXPECT_STREQ(reader.file.name, "b.txt");
    // Skipping past b.txt leaves only the end block, so the next findBlock finds no file.
    reader.seekToNextBlock();
    EXPECT_EQ(reader.findBlock(BLOCK_FILE), 0);  // the end block ends the search
}

// Damaged archives: what readBlock returns, reports and records.
TEST_F(ReaderTest, DamagedBlocks) {
    Layout at;
    const Bytes good = sampleArchive(&at);
    // head is marker plus archive block and tail is everything from a.txt on, so a hand-made
    // header can be spliced in front of the real blocks.
    const Bytes head(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(at.first));
    const Bytes tail(good.begin() + static_cast<std::ptrdiff_t>(at.file), good.end());

    Bytes badFile = good;
    // Changing a field covered by the header CRC leaves a readable header whose check fails; the
    // reader still returns it, names the file, sets code 1 and marks brokenHeader.
    badFile[at.file + 16] ^= 0x55;  // dataCrc of a.txt
    Bytes badAcl = good;
    badAcl[at.acl + 16] ^= 0x55;
    // A 7-byte header whose size field claims 5, below the 7 bytes every header takes.
    Bytes shortHeader = head + Bytes{0, 0, 0x74, 0, 0, 5, 0} + tail;  // headerSize 5
    // Cut 4 bytes into a.txt's header, before its size field at offset 5 is complete.
    Bytes cutHeader(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(at.file + 4));
    // Keeps 20 bytes of the header, so the fixed fields after the base header run past the end of
    // the file.
    Bytes cutFields(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(at.file + 20));
    Bytes smallFile = head;
    {
        // A file block whose headerSize leaves no room for its name.
        Bytes h = {0, 0, BLOCK_FILE, 0, 0, 0, 0};
        h.resize(32, 0);
        put16(h.data() + 26, 10);  // nameSize 10, but the header ends at 32
        sealHeader(&h);
        smallFile = smallFile + h + tail;
    }
    Bytes hugePack = head;
    {
        EntryBlock b;
        b.nameField = {'h'};
        // With a pack size this close to 2^64, blockStart plus header size plus pack size
        // overflows 64 bits.
        b.packSize = 0xFFFFFFFFFFFFFF00ull;
        hugePack = hugePack + encodeEntryHeader(b) + tail;
    }

    struct Case {
        const char* what;
        Bytes file;
        int resultSign;  // 1: a block (> 0), 0: nothing
        std::vector<std::string> errors;
        int code;
        bool broken;
    } cases[] = {
        {"damaged file header", badFile, 1, {"The file \"a.txt\" header is corrupt"}, 1, true},
        {"headerSize below 7", shortHeader, 0, {CORRUPT_UNKNOWN}, 3, true},
        {"header cut by the end of the file", cutHeader, 0, {CORRUPT_UNKNOWN}, 3, true},
        {"fixed fields cut by the end of the file", cutFields, 0, {CORRUPT_UNKNOWN}, 3, true},
        {"header too small for its name", smallFile, 0, {CORRUPT_UNKNOWN}, 3, true},
        {"next block beyond 64 bits", hugePack, 0, {CORRUPT_UNKNOWN}, 3, true},
    };
    for (const Case& c : cases) {
        test::resetRunRecords();
        shell.lines.clear();
        ArchiveReader reader;
        ASSERT_TRUE(reader.openArchive(put(c.file).c_str(), nullptr)) << c.what;
        // The look-ahead of the identification reads the same block; start
        // the record afresh.
        test::resetRunRecords();
        shell.lines.clear();
        reader.brokenHeader = false;
        const int n = reader.readBlock();
        // Only the sign matters here: readBlock returns the header size for a block and 0 for
        // nothing.
        EXPECT_EQ(n > 0 ? 1 : 0, c.resultSign) << c.what;
        EXPECT_EQ(errors(), c.errors) << c.what;
        EXPECT_EQ(errorState.code, c.code) << c.what;
        EXPECT_EQ(reader.brokenHeader, c.broken) << c.what;
    }

    // The "ACL" block: its name gets "- ???" and the block is still returned.
    test::resetRunRecords();
    shell.lines.clear();
    ArchiveReader reader;
    ASSERT_TRUE(reader.openArchive(put(badAcl).c_str(), nullptr));
    // The look-ahead stops before the ACL block, so the test seeks there directly.
    reader.seek(static_cast<int64_t>(at.acl), SeekOrigin::START);
    EXPECT_GT(reader.readBlock(), 0);
    EXPECT_STREQ(reader.service.name, "ACL- ???");
    EXPECT_EQ(errors(), std::vector<std::string>{"The file \"ACL- ???\" header is corrupt"});
    EXPECT_EQ(errorState.code, 1);
    EXPECT_TRUE(reader.brokenHeader);
    reader.seekToNextBlock();
    EXPECT_GT(reader.readBlock(), 0);
    EXPECT_STREQ(reader.file.name, "b.txt");
}

TEST_F(ReaderTest, CutInsidePackedData) {
    Layout at;
    Bytes bytes = sampleArchive(&at);
    // b.txt keeps only 3 of its 16 data bytes, so its nextBlockStart lies past the end of the
    // file.
    bytes.resize(at.file2Data + 3);
    ArchiveReader reader;
    ASSERT_TRUE(reader.openArchive(put(bytes).c_str(), nullptr));
    int blocks = 0;
    while (reader.readBlock() > 0) {
        blocks++;
        reader.seekToNextBlock();
    }
    // a.txt, ACL and b.txt are read, then the next read finds the file ends before the block it
    // was promised, which reports the message and code 1.
    EXPECT_EQ(blocks, 3);
    EXPECT_EQ(errors(), std::vector<std::string>{"Unexpected end of archive"});
    EXPECT_EQ(errorState.code, 1);

    // An archive that simply ends (no end block) ends without a message.
    shell.lines.clear();
    test::resetRunRecords();
    // Cut exactly at the end block: no promised data is missing, so running out of blocks is
    // silent.
    bytes.resize(at.end);
    ArchiveReader whole;
    ASSERT_TRUE(whole.openArchive(put(bytes, "b.tav").c_str(), nullptr));
    while (whole.readBlock() > 0) whole.seekToNextBlock();
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(errorState.code, 0);
}

TEST_F(ReaderTest, OtherBlockTypes) {
    Layout at;
    const Bytes good = sampleArchive(&at);
    const Bytes head(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(at.first));
    const Bytes tail(good.begin() + static_cast<std::ptrdiff_t>(at.file), good.end());
    // The 4-byte little-endian data size 5, placed at offset 7 of the header.
    Bytes withData = {5, 0, 0, 0};  // data size 5 at offset 7
    const Bytes bytes = head + encodeOtherHeader(0x70, 0, {}) + encodeOtherHeader(0x76, BLOCK_WITH_DATA, withData) +
                        Bytes{1, 2, 3, 4, 5} + encodeOtherHeader(0x71, BLOCK_WITH_DATA, {1, 0}) + tail;
    ArchiveReader reader;
    ASSERT_TRUE(reader.openArchive(put(bytes).c_str(), nullptr));
    // A bare block of unknown type is just its 7-byte header.
    EXPECT_EQ(reader.readBlock(), 7);
    EXPECT_EQ(reader.currentType, 0x70u);
    EXPECT_EQ(reader.nextBlockStart, reader.blockStart + 7);
    reader.seekToNextBlock();
    // With BLOCK_WITH_DATA the header grows to 11 (7 plus the 4-byte size), and the 5 data bytes
    // lie between this block and the next.
    EXPECT_EQ(reader.readBlock(), 11);
    EXPECT_EQ(reader.nextBlockStart, reader.blockStart + 11 + 5);
    reader.seekToNextBlock();
    // BLOCK_WITH_DATA in a header too small for the data size.
    EXPECT_EQ(reader.readBlock(), 0);
    EXPECT_EQ(errors(), std::vector<std::string>{CORRUPT_UNKNOWN});
    EXPECT_EQ(errorState.code, 3);
}

TEST_F(ReaderTest, InlineCommentCrcCoversTheFieldsRead) {
    Layout at;
    const Bytes good = sampleArchive(&at);
    const Bytes head(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(at.first));
    EntryBlock b;
    b.flags = ENTRY_INLINE_COMMENT;
    b.nameField = {'c', '.', 't', 'x', 't'};
    Bytes h = encodeEntryHeader(b);
    // Marks where the fields the reader parses end; the 4 bytes appended next lie outside the CRC.
    const size_t fieldsEnd = h.size();
    h.insert(h.end(), {'n', 'o', 't', 'e'});  // bytes outside the check
    // The size field is set before the CRC is computed because the CRC range covers it.
    put16(h.data() + 5, static_cast<uint16_t>(h.size()));
    put16(h.data(), headerCrc16(h.data(), fieldsEnd));
    ArchiveReader reader;
    ASSERT_TRUE(reader.openArchive(put(head + h + encodeEndHeader(0)).c_str(), nullptr));
    // The header is accepted with no report: the check compares the CRC of the parsed fields only.
    EXPECT_EQ(reader.readBlock(), static_cast<int>(h.size()));
    EXPECT_TRUE(errors().empty());
    EXPECT_FALSE(reader.brokenHeader);
    // computedHeaderCrc covers the whole header, trailing bytes included, so it differs from the
    // stored value here.
    EXPECT_EQ(reader.computedHeaderCrc, headerCrc16(h.data(), h.size()));
    EXPECT_NE(reader.computedHeaderCrc, reader.file.headerCrc);
}

// Encrypted headers with a stand-in cipher (XOR with a key made of the
// password and the salt), to check the layout: salt, 16-byte rounding,
// positions and the zero-tail rule.
uint8_t xorKey = 0;
void xorPrepare(Aes128Decryptor*, const char* password, const uint8_t* salt, bool, bool) {
    // With a one-character password and a salt filled with one byte, this equals the key
    // encryptedBlock uses, for example 'p' ^ 0x21.
    xorKey = static_cast<uint8_t>(password[0] ^ salt[0]);
}
void xorDecrypt(Aes128Decryptor*, uint8_t* data, int length) {
    for (int i = 0; i < length; i++) data[i] ^= xorKey;
}
const HeaderCryptLinks XOR_LINKS = {xorPrepare, xorDecrypt};

// Stored form: SALT_SIZE bytes of saltByte, then the header zero-padded to a multiple of 16 and
// XORed; a 7-byte end header becomes 16 bytes, since (7 + 15) & ~15 = 16.
Bytes encryptedBlock(Bytes header, char password, uint8_t saltByte) {
    Bytes out(SALT_SIZE, saltByte);
    header.resize((header.size() + 15) & ~size_t(15), 0);
    for (uint8_t& b : header) b ^= static_cast<uint8_t>(password ^ saltByte);
    return out + header;
}

class EncryptedHeaders : public ReaderTest {
protected:
    // The links are installed before each test and removed in TearDown so the other tests use the
    // system's cipher.
    void SetUp() override {
        ReaderTest::SetUp();
        setHeaderCryptLinks(&XOR_LINKS);
    }
    void TearDown() override { setHeaderCryptLinks(nullptr); }

    // Marker, archive block, an encrypted file block with 5 data bytes and
    // an encrypted end block.
    Bytes archive(uint16_t endFlags, bool damageEnd, bool zeroTail) {
        Bytes bytes = Bytes(MARKER, MARKER + MARKER_SIZE) + encodeArchiveHeader(ARCHIVE_ENCRYPTED_HEADERS);
        EntryBlock b;
        b.nameField = {'s', 'e', 'c', 'r', 'e', 't'};
        b.packSize = b.unpackSize = 5;
        // Kept so tests can check the plain header size readBlock returns and the padded size
        // stored.
        fileHeaderSize = encodeEntryHeader(b).size();
        bytes = bytes + encryptedBlock(encodeEntryHeader(b), 'p', 0x21) + Bytes{1, 2, 3, 4, 5};
        Bytes end = encodeEndHeader(endFlags);
        // Byte 0 is part of the stored CRC, so the end header's check fails unless the zero-tail
        // rule accepts it.
        if (damageEnd) end[0] ^= 1;
        Bytes stored = encryptedBlock(end, 'p', 0x42);
        // Zeroes the last 7 stored bytes after encryption.
        if (zeroTail) std::fill(stored.end() - 7, stored.end(), 0);
        return bytes + stored;
    }
    size_t fileHeaderSize = 0;
};

TEST_F(EncryptedHeaders, LayoutAndPositions) {
    ReaderSettings options;
    std::strcpy(options.password, "p");
    ArchiveReader reader(&options);
    ASSERT_TRUE(reader.openArchive(put(archive(0, false, false)).c_str(), nullptr));
    EXPECT_TRUE(reader.encryptedHeaders);
    ASSERT_EQ(reader.readBlock(), static_cast<int>(fileHeaderSize));
    EXPECT_STREQ(reader.file.name, "secret");
    EXPECT_EQ(reader.headerSalt[0], 0x21);
    // 8 is the salt in front of the header, and the padded header follows; readBlock itself
    // returns the plain size.
    const int64_t stored = 8 + static_cast<int64_t>((fileHeaderSize + 15) & ~size_t(15));
    EXPECT_EQ(reader.tell(), 20 + stored);
    EXPECT_EQ(reader.nextBlockStart, 20 + stored + 5);
    reader.seekToNextBlock();
    EXPECT_EQ(reader.readBlock(), 7);
    EXPECT_EQ(reader.currentType, BLOCK_END);
    // The end block is stored as 8 salt bytes plus its 7-byte header padded to 16.
    EXPECT_EQ(reader.nextBlockStart, reader.blockStart + 8 + 16);
    EXPECT_TRUE(errors().empty());
}

// A damaged end header is accepted only when END_ZERO_TAIL is set and its stored tail is zero; any
// other mix closes the reader with code 3.
TEST_F(EncryptedHeaders, CrcFailuresAndTheZeroTail) {
    struct Case {
        const char* what;
        uint16_t endFlags;
        bool damage, zeroTail;
        bool accepted;
    } cases[] = {
        {"zero tail accepted", END_ZERO_TAIL, true, true, true},
        {"zero tail flag, tail not zero", END_ZERO_TAIL, true, false, false},
        {"zero tail without the flag", 0, true, true, false},
    };
    for (const Case& c : cases) {
        test::resetRunRecords();
        shell.lines.clear();
        ReaderSettings options;
        std::strcpy(options.password, "p");
        ArchiveReader reader(&options);
        ASSERT_TRUE(reader.openArchive(put(archive(c.endFlags, c.damage, c.zeroTail)).c_str(), nullptr)) << c.what;
        ASSERT_GT(reader.readBlock(), 0);
        reader.seekToNextBlock();
        const int n = reader.readBlock();
        EXPECT_EQ(n > 0, c.accepted) << c.what;
        if (!c.accepted) {
            EXPECT_FALSE(reader.isOpen()) << c.what;
            EXPECT_EQ(errorState.code, 3) << c.what;
            ASSERT_EQ(errors().size(), 1u) << c.what;
            EXPECT_NE(errors()[0].find("CRC failed in the encrypted file"), std::string::npos) << c.what;
            EXPECT_TRUE(reader.brokenHeader);
        }
    }
}

// No password in the settings: the reader asks the shell once and keeps the answer in its options.
TEST_F(EncryptedHeaders, PasswordAskedOnce) {
    shell.passwords = {"p"};
    ArchiveReader reader;
    ASSERT_TRUE(reader.openArchive(put(archive(0, false, false)).c_str(), nullptr));
    EXPECT_STREQ(reader.options->password, "p");
    EXPECT_GT(reader.readBlock(), 0);
    EXPECT_STREQ(reader.file.name, "secret");
}

// With 'q' the key differs from the writer's, so the decrypted header fails its CRC.
TEST_F(EncryptedHeaders, WrongPasswordStopsTheReader) {
    ReaderSettings options;
    std::strcpy(options.password, "q");
    ArchiveReader reader(&options);
    // The look-ahead of the identification meets the first encrypted header.
    const bool opened = reader.openArchive(put(archive(0, false, false)).c_str(), nullptr);
    EXPECT_EQ(errorState.code, 3);
    EXPECT_TRUE(reader.brokenHeader);
    ASSERT_FALSE(errors().empty());
    EXPECT_NE(errors().back().find("CRC failed in the encrypted file"), std::string::npos);
    // Whatever openArchive returned, no block may be readable afterwards.
    EXPECT_FALSE(reader.isOpen() && opened && reader.readBlock() > 0);
}

// The writer's encrypted headers under the system's AES and key derivation.
TEST_F(ReaderTest, EncryptedHeadersFromTheWriter) {
    MemorySink sink;
    WriterOptions wo;
    wo.password = "secret";
    wo.encryptHeaders = true;
    ArchiveWriter w(&sink, wo);
    ASSERT_TRUE(w.begin());
    ASSERT_TRUE(w.addComment({'T', 'i', 't', 'l', 'e'}));
    const char data[] = "some data that is encrypted";
    MemorySource source(data, sizeof data - 1);
    ASSERT_TRUE(w.addEntry(entry(u"\u00e4.txt"), &source));
    EntryInfo folder = entry(u"dir");
    folder.isDirectory = true;
    ASSERT_TRUE(w.addEntry(folder, nullptr));
    ASSERT_TRUE(w.finish());
    const std::string path = put(sink.bytes);
    {
        ReaderSettings options;
        std::strcpy(options.password, "secret");
        ArchiveReader reader(&options);
        ASSERT_TRUE(reader.openArchive(path.c_str(), nullptr));
        EXPECT_TRUE(reader.encryptedHeaders);
        EXPECT_TRUE(reader.hasComment);
        // 36 is the highest cryptVersion accepted (compare the 37 case in ArchiveAttributes).
        EXPECT_EQ(reader.archive.cryptVersion, 36);
        std::vector<std::string> seen;
        while (reader.readBlock() > 0) {
            if (reader.currentType == BLOCK_END) break;
            if (reader.currentType == BLOCK_FILE) {
                seen.push_back(reader.file.name);
                if (!isDirectoryEntry(reader.file)) {
                    EXPECT_TRUE(reader.file.flags & ENTRY_ENCRYPTED);
                    EXPECT_TRUE(reader.file.flags & ENTRY_SALTED);
                    // 27 data bytes rounded up to the next multiple of 16 gives 32.
                    EXPECT_EQ(reader.file.packSize64, 32u);  // 27 bytes padded to whole blocks
                    EXPECT_EQ(reader.file.unpackSize64, 27u);
                    EXPECT_EQ(std::u16string(reader.file.wideName), u"\u00e4.txt");
                }
            }
            reader.seekToNextBlock();
        }
        EXPECT_EQ(reader.currentType, BLOCK_END);
        // file.name holds a one-byte form of the name, while wideName keeps the UTF-16 one.
        EXPECT_EQ(seen, (std::vector<std::string>{"\x84.txt", "dir"}));
        EXPECT_TRUE(errors().empty());
        EXPECT_FALSE(reader.brokenHeader);
    }
    {
        ReaderSettings options;
        std::strcpy(options.password, "wrong");
        ArchiveReader reader(&options);
        // The result is ignored: the wrong key fails during identification, closes the reader and
        // records code 3.
        reader.openArchive(path.c_str(), nullptr);
        EXPECT_EQ(errorState.code, 3);
        EXPECT_FALSE(reader.isOpen());
        ASSERT_FALSE(errors().empty());
        EXPECT_NE(errors().back().find("CRC failed in the encrypted file"), std::string::npos);
    }
}

TEST_F(ReaderTest, RequireArchiveStopsOnAnythingElse) {
    const std::string path = put(filler(100));
    // requireArchive(true) ends the process with code 2 on a non-archive, so it runs in
    // EXPECT_EXIT's child process.
    EXPECT_EXIT(
        {
            ArchiveReader reader;
            reader.open(path.c_str());
            reader.requireArchive(true);
        },
        ::testing::ExitedWithCode(2), "");
}

}  // namespace
}  // namespace zel
