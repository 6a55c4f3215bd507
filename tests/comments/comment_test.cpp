// The archive comment and service data: stored, packed and UTF-16 comments,
// the cases that yield none, and the checks of the service data reader.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "extract/archive_comment.h"
#include "archive/archive_reader.h"
#include "archive/block_decode.h"
#include "extract/service_data.h"
#include "sys/error_state.h"
#include "extract/extractor.h"
#include "pack/archive_writer.h"
#include "pack/block_encode.h"
#include "pack/comment_block.h"
#include "support/programs.h"
#include "support/recording_shell.h"
#include "support/sample_data.h"
#include "sys/disk_file.h"
#include "unpack/crc32.h"

namespace zel {
namespace {

using test::RecordingShell;
using test::TempDir;
using test::utf16leBytes;

// The string's bytes, without a terminating zero.
std::vector<uint8_t> bytesOf(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// An archive of the marker, the archive block, the given raw blocks, one
// file and the end block.
std::vector<uint8_t> archiveWith(const std::vector<std::vector<uint8_t>>& blocks) {
    // Builds the whole archive in memory. A failing step is recorded by EXPECT_TRUE but does not
    // stop the build, so the bytes written so far are still returned. The raw blocks go after the
    // archive block and before the single entry, a.txt holding "abc".
    MemorySink sink;
    ArchiveWriter w(&sink, WriterOptions{});
    EXPECT_TRUE(w.begin());
    for (const auto& b : blocks) EXPECT_TRUE(w.writeRaw(b));
    EntryInfo info;
    info.name = u"a.txt";
    info.attributes = 0x20;
    MemorySource src("abc", 3);
    EXPECT_TRUE(w.addEntry(info, &src));
    EXPECT_TRUE(w.finish());
    return sink.bytes;
}

// A "CMT" block made by hand (header and data), for the odd cases.
std::vector<uint8_t> cmtBlock(const std::vector<uint8_t>& data, uint8_t method, uint32_t unpackSize,
                              uint32_t dataCrc, uint16_t flags = 0) {
    // packSize always follows the real data length, while unpackSize, dataCrc, method and flags
    // are taken as given. This lets a case declare sizes or CRCs that do not match the data.
    EntryBlock b;
    b.blockType = BLOCK_SERVICE;
    b.flags = flags;
    b.hostOs = HOST_WINDOWS;
    b.packSize = data.size();
    b.unpackSize = unpackSize;
    b.dataCrc = dataCrc;
    b.method = method;
    b.nameField = {'C', 'M', 'T'};
    std::vector<uint8_t> block = encodeEntryHeader(b);
    block.insert(block.end(), data.begin(), data.end());
    return block;
}

// Same CRC-32 form as the archive writer records: all-ones start, inverted result.
uint32_t crcOf(const std::vector<uint8_t>& d) { return ~crc32Update(0xFFFFFFFFu, d.data(), d.size()); }

class CommentTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::resetRunRecords();
        // The CRC table is built before any test computes a CRC.
        buildCrcTable();
    }

    // Writes the archive and reads its comment; *ok tells readComment's
    // result.
    std::string commentOf(const std::vector<uint8_t>& archive, bool* ok, std::u16string* wide = nullptr,
                          bool* hasComment = nullptr) {
        // Every call writes c.tav again, so each case reads only its own archive.
        const std::string path = dir / "c.tav";
        test::writeFile(path, std::string(archive.begin(), archive.end()));
        ArchiveReader reader;
        EXPECT_TRUE(reader.openArchive(path.c_str(), nullptr));
        // hasComment is taken from the archive block when it opens, before readComment runs. So it
        // can be true even when no comment text comes back.
        if (hasComment) *hasComment = reader.hasComment;
        const int64_t before = reader.tell();
        ByteBuffer text;
        WideBuffer wideText;
        *ok = readComment(reader, &text, wide ? &wideText : nullptr);
        EXPECT_EQ(reader.tell(), before) << "the file position is restored";
        if (wide && *ok) wide->assign(wideText.data, wideText.length);
        // When readComment fails, the length is forced to 0, so stale buffer contents never reach
        // the caller.
        return std::string(reinterpret_cast<const char*>(text.data), *ok ? text.length : 0);
    }

    TempDir dir;
    // Collects the messages shown during a test. The failure cases require that no error lines
    // were recorded.
    RecordingShell recording;
};

TEST_F(CommentTest, StoredPackedAndWideCommentsReadBack) {
    const std::string script = "Title=Setup\r\nPath=C:\\App\r\nSilent=1\r\n" + std::string(300, '=') +
                               "\r\nText\r\n{\r\nAn installer script that repeats, repeats, repeats.\r\n}\r\n";
    struct Case {
        const char* what;
        CommentPacking packing;
    } cases[] = {{"stored", CommentPacking::STORED},
                 {"LZ", CommentPacking::LZ},
                 {"PPM", CommentPacking::PPM},
                 {"best", CommentPacking::BEST}};
    for (const Case& c : cases) {
        bool ok = false;
        // Each packing is tried twice, once as 8-bit bytes and once as UTF-16, and both must read
        // back as the same 8-bit text.
        EXPECT_EQ(commentOf(archiveWith({encodeCommentBlock(bytesOf(script), false, c.packing)}), &ok), script)
            << c.what;
        EXPECT_TRUE(ok) << c.what;
        // The same text as UTF-16.
        std::u16string wide;
        // Each char is widened on its own. This is exact here because the script is plain ASCII.
        const std::u16string wideScript(script.begin(), script.end());
        EXPECT_EQ(commentOf(archiveWith({encodeCommentBlock(utf16leBytes(wideScript), true, c.packing)}), &ok, &wide),
                  script)
            << c.what;
        EXPECT_EQ(wide, wideScript) << c.what;
    }
    // None of the eight reads may leave an error code behind.
    EXPECT_EQ(errorState.code, 0);
    // Packing that pays is taken: the repetitive script packs.
    EXPECT_LT(encodeCommentBlock(bytesOf(script), false).size(), script.size());
    // Byte 25 of the encoded block is compared with '0' as the method field, so the default must
    // not store.
    EXPECT_NE(encodeCommentBlock(bytesOf(script), false)[25], '0');
}

TEST_F(CommentTest, TitleSetupIsElevenBytesAndUtf16PathBecomesAnsi) {
    bool ok = false;
    std::string text = commentOf(archiveWith({encodeCommentBlock(bytesOf("Title=Setup"), false,
                                                                 CommentPacking::STORED)}),
                                 &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(text, "Title=Setup");
    EXPECT_EQ(text.size(), 11u);

    const std::vector<uint8_t> wide = utf16leBytes(u"Path=C:\\App");
    // Eleven UTF-16 units at two bytes each give 22.
    ASSERT_EQ(wide.size(), 22u);
    std::u16string back;
    text = commentOf(archiveWith({encodeCommentBlock(wide, true, CommentPacking::STORED)}), &ok, &back);
    EXPECT_TRUE(ok);
    EXPECT_EQ(text, "Path=C:\\App");
    EXPECT_EQ(back, u"Path=C:\\App");

    // A UTF-16 comment stops at its first zero unit.
    text = commentOf(archiveWith({encodeCommentBlock(utf16leBytes(std::u16string(u"Ab\0cd", 5)), true,
                                                     CommentPacking::STORED)}),
                     &ok);
    EXPECT_EQ(text, "Ab");
}

TEST_F(CommentTest, CasesThatYieldNoComment) {
    const std::vector<uint8_t> none;
    struct Case {
        const char* what;
        std::vector<uint8_t> block;
        int code;  // the error code afterwards
    } cases[] = {
        {"packSize 0", cmtBlock(none, '0', 0, crcOf(none)), 0},
        {"method '6'", cmtBlock(bytesOf("Title=X"), '6', 7, crcOf(bytesOf("Title=X"))), 0},
        {"data CRC wrong", cmtBlock(bytesOf("Title=X"), '0', 7, 0x12345678), CODE_DATA_DAMAGED},
        // A declared size beyond the cap is not allocated.
        {"declared 3 GB", cmtBlock(bytesOf("Title=X"), '0', 0xC0000000u, 0), 0},
        {"encrypted without a password",
         cmtBlock(std::vector<uint8_t>(16, 7), '0', 7, 0, ENTRY_ENCRYPTED), 0},
        // Packed data that decodes to nothing useful fails its CRC.
        {"garbage packed data", cmtBlock(std::vector<uint8_t>(40, 0xA5), '3', 30, 1), CODE_DATA_DAMAGED},
    };
    for (const Case& c : cases) {
        // Reset for each case, so errorState.code and the recorded lines show only this case.
        test::resetRunRecords();
        recording.lines.clear();
        bool ok = true;
        bool hasComment = false;
        // The archive block always marks a comment as present here, so hasComment must be true
        // while readComment still fails and returns no text.
        const std::string text = commentOf(archiveWith({c.block}), &ok, nullptr, &hasComment);
        EXPECT_TRUE(hasComment) << c.what;
        EXPECT_FALSE(ok) << c.what;
        EXPECT_EQ(text, "") << c.what;
        EXPECT_EQ(errorState.code, c.code) << c.what;
        EXPECT_TRUE(recording.errors().empty()) << c.what << ": messages 1135 to 1137 have no text";
    }
}

TEST_F(CommentTest, DamagedServiceHeader) {
    // The reader reports the damaged header under "CMT- ???" (code 1), so no
    // "CMT" block is found: no comment.
    std::vector<uint8_t> block = encodeCommentBlock(bytesOf("Title=Setup"), false, CommentPacking::STORED);
    block[0] ^= 0x55;  // the stored header CRC
    bool ok = true;
    commentOf(archiveWith({block}), &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(errorState.code, CODE_WARNING);

    // The service data reader checks the header CRC again itself: message
    // 1135 (no text) and code 3.
    test::resetRunRecords();
    recording.lines.clear();
    const std::vector<uint8_t> a = archiveWith({encodeCommentBlock(bytesOf("Title=Setup"), false)});
    const std::string path = dir / "h.tav";
    test::writeFile(path, std::string(a.begin(), a.end()));
    ArchiveReader reader;
    ASSERT_TRUE(reader.openArchive(path.c_str(), nullptr));
    // A positive result means the reader is now at the CMT block, which readServiceData reads
    // from.
    ASSERT_GT(reader.findServiceBlock("CMT"), 0);
    // Makes the computed header CRC differ from the stored one without changing a byte of the
    // file.
    reader.computedHeaderCrc ^= 1;
    ByteBuffer text;
    EXPECT_FALSE(readServiceData(reader, &text, nullptr));
    EXPECT_EQ(errorState.code, CODE_DATA_DAMAGED);
    EXPECT_TRUE(recording.errors().empty());
}

TEST_F(CommentTest, EmbeddedCommentBlockYieldsNoText) {
    // Archive block with ARCHIVE_EMBEDDED_COMMENT whose headerSize covers an
    // embedded comment block (type 0x75) at offset 13.
    std::vector<uint8_t> a(MARKER, MARKER + MARKER_SIZE);
    // A 13-byte archive block header. Its size field at bytes 5 and 6 is filled in later, once the
    // embedded block has been appended.
    std::vector<uint8_t> h = {0, 0, BLOCK_ARCHIVE, ARCHIVE_EMBEDDED_COMMENT, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<uint8_t> embedded = {0, 0, BLOCK_OLD_COMMENT, 0, 0, 20, 0, 7, 0, 0, 0, 0, 0};
    const std::string text = "Title=X";
    embedded.insert(embedded.end(), text.begin(), text.end());
    // The embedded block's CRC is written before the block is copied into h, because insert copies
    // the bytes as they are at that moment.
    put16(&embedded[0], headerCrc16(embedded.data(), 13));
    h.insert(h.end(), embedded.begin(), embedded.end());
    // The size goes in before the CRC is computed, because bytes 5 and 6 lie inside the 13 bytes
    // the CRC covers.
    put16(&h[5], static_cast<uint16_t>(h.size()));
    put16(&h[0], headerCrc16(h.data(), 13));
    a.insert(a.end(), h.begin(), h.end());
    // The end block follows at once, so this archive has no file entries.
    const std::vector<uint8_t> end = encodeEndHeader(0);
    a.insert(a.end(), end.begin(), end.end());

    bool ok = true;
    bool hasComment = false;
    EXPECT_EQ(commentOf(a, &ok, nullptr, &hasComment), "");
    EXPECT_TRUE(hasComment);
    EXPECT_FALSE(ok);
    EXPECT_EQ(errorState.code, 0);
}

TEST_F(CommentTest, NoCommentBlockMeansNoComment) {
    bool ok = true;
    bool hasComment = true;
    // With no raw blocks the archive has no comment at all. hasComment starts as true so that a
    // reader which never sets it would fail the check.
    commentOf(archiveWith({}), &ok, nullptr, &hasComment);
    EXPECT_FALSE(hasComment);
    EXPECT_FALSE(ok);
}

TEST_F(CommentTest, ServiceDataIntoAFile) {
    // An "STM"-like block behind a file, packed, unpacked into a file.
    std::string data;
    // 5000 lines that cycle through 17 numbers, repetitive enough for LZ packing to pay.
    for (int i = 0; i < 5000; i++) data += "stream data " + std::to_string(i % 17) + "\n";
    std::vector<uint8_t> block = encodeCommentBlock(bytesOf(data), false, CommentPacking::LZ);
    const uint16_t headerSize = get16(&block[5]);
    // The block name at offset 32 is renamed to STM. Because the name lies inside the header, the
    // header CRC must be recomputed over headerSize bytes, or the reader would report the block as
    // damaged.
    std::memcpy(&block[32], "STM", 3);
    put16(&block[0], headerCrc16(block.data(), headerSize));
    const std::vector<uint8_t> a = archiveWith({block});
    const std::string path = dir / "s.tav";
    test::writeFile(path, std::string(a.begin(), a.end()));

    ArchiveReader reader;
    ASSERT_TRUE(reader.openArchive(path.c_str(), nullptr));
    ASSERT_GT(reader.findServiceBlock("STM"), 0);
    const std::string outPath = dir / "stream.out";
    {
        DiskFile out;
        ASSERT_TRUE(out.create(outPath.c_str()));
        // There is no text buffer; the unpacked data goes only into the open file.
        EXPECT_TRUE(readServiceData(reader, nullptr, &out));
        out.allowDelete = false;
        out.close();
    }
    EXPECT_EQ(test::readFile(outPath), data);
    // After the data has been unpacked, the reader's position must be the start of the next block.
    EXPECT_EQ(reader.tell(), reader.nextBlockStart) << "the reader is behind the packed data";
}

TEST_F(CommentTest, ArchiveCommentReachesTheShellSide) {
    const std::string path = dir / "g.tav";
    const std::vector<uint8_t> a = archiveWith({encodeCommentBlock(bytesOf("Title=Setup\nSilent=1\n"), false)});
    test::writeFile(path, std::string(a.begin(), a.end()));
    char* text = nullptr;
    int length = 0;
    // On success text points to a heap buffer that holds length bytes followed by a zero that
    // length does not count. The caller releases it with std::free.
    ASSERT_TRUE(getArchiveComment(path.c_str(), &text, &length));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text, static_cast<size_t>(length)), "Title=Setup\nSilent=1\n");
    EXPECT_EQ(text[length], 0);
    std::free(text);
}

}  // namespace
}  // namespace zel
