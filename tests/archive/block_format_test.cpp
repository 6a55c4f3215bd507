// Block headers decoded from bytes: names, times, sizes, attributes and the
// bounds of every field.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "archive/block_decode.h"
#include "pack/block_encode.h"
#include "sys/charset.h"
#include "sys/file_time.h"

namespace zel {
namespace {

struct Decoded {
    EntryHeader e = {};
    bool ok = false;
    size_t fieldsEnd = 0;
    ~Decoded() { releaseEntryHeader(&e); }
};

void decode(const std::vector<uint8_t>& h, Decoded* d) {
    d->ok = decodeEntryHeader(h.data(), h.size(), &d->e, &d->fieldsEnd);
}

EntryBlock fileBlock(const std::string& name, uint16_t flags = 0) {
    EntryBlock b;
    b.flags = flags;
    b.nameField.assign(name.begin(), name.end());
    b.dosTime = toDosTime(LocalDateTime{2024, 5, 6, 7, 8, 10, 0, 0, 0});
    return b;
}


TEST(HeaderCrc, CoversBlockTypeToEnd) {
    std::vector<uint8_t> h = encodeArchiveHeader(ARCHIVE_SOLID);
    ASSERT_EQ(h.size(), 13u);
    EXPECT_EQ(get16(h.data()), headerCrc16(h.data(), h.size()));
    h[0] ^= 0xFF;  // the stored CRC itself is outside the check
    EXPECT_EQ(headerCrc16(h.data(), h.size()), static_cast<uint16_t>(get16(h.data()) ^ 0x00FF));
    h[12] ^= 1;
    EXPECT_NE(headerCrc16(h.data(), h.size()), static_cast<uint16_t>(get16(h.data()) ^ 0x00FF));
}

TEST(PackedUnicodeName, HighByteFlagAndData) {
    const uint8_t name[] = "x";
    const uint8_t enc[] = {0x04, 0x40, 0x10};
    char16_t out[8];
    EXPECT_EQ(decodePackedUnicodeName(name, 2, enc, sizeof enc, out, 8), 1u);
    EXPECT_EQ(out[0], 0x0410);
    EXPECT_EQ(out[1], 0);
}

TEST(PackedUnicodeName, StopsWhereTheBytesEnd) {
    // Each input ends inside an operation: nothing is read past the end.
    struct Case {
        std::vector<uint8_t> enc;
        std::u16string expected;
    } cases[] = {
        {{}, u""},                         // not even the high byte
        {{0x04}, u""},                     // no flag byte
        {{0x04, 0x00}, u""},               // a flag byte and nothing after it
        {{0x04, 0x80, 0x41}, u""},         // opcode 2 without its high byte
        {{0x04, 0xC0, 0x81}, u""},         // opcode 3 with correction, correction missing
        {{0x04, 0x00, 0x41, 0x42}, u"AB"}, // two opcode-0 units
        {{0x04, 0xC0, 0x01}, u"abc"},      // copy 3 units from the 8-bit name
        {{0x00, 0xC0, 0x80, 0x01}, u"bc"}, // copy 2 with correction +1
    };
    const uint8_t name[] = "abc";
    for (const Case& c : cases) {
        char16_t out[16];
        std::vector<uint8_t> enc = c.enc;
        size_t n = decodePackedUnicodeName(name, 4, enc.data(), enc.size(), out, 16);
        EXPECT_EQ(std::u16string(out, n), c.expected) << "case of " << c.enc.size() << " bytes";
    }
}

TEST(PackedUnicodeName, OutputLimitAndShortName) {
    // A copy run longer than the room: cut at M, terminator at M - 1.
    const uint8_t name[] = "abcdefgh";
    const uint8_t enc[] = {0x00, 0xC0, 0x7F};  // copy 129 units
    char16_t out[4];
    EXPECT_EQ(decodePackedUnicodeName(name, 9, enc, sizeof enc, out, 4), 3u);
    EXPECT_EQ(std::u16string(out), u"abc");
    // Positions beyond the 8-bit name count as 0.
    char16_t longer[200];
    size_t n = decodePackedUnicodeName(name, 2, enc, sizeof enc, longer, 200);
    EXPECT_EQ(n, 129u);
    EXPECT_EQ(std::u16string(longer), u"ab");
}

TEST(PackedUnicodeName, EncoderRoundTrip) {
    const std::u16string names[] = {
        u"plain", u"\u00e4.txt", u"\u0410\u0411\u0412 x", u"mix\u4e2d\u6587\u0410z", u"\u20ac\u20ac\u20ac",
        u"dir\\\u00fcber\\\u00df", std::u16string(300, u'\u0416'),
    };
    for (const std::u16string& w : names) {
        bool unicode = false;
        std::vector<uint8_t> field = encodeEntryName(w, false, &unicode);
        Decoded d;
        EntryBlock b = fileBlock("", unicode ? ENTRY_UNICODE_NAME : 0);
        b.nameField = field;
        decode(encodeEntryHeader(b), &d);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(std::u16string(d.e.wideName), unicode ? w : u"");
        EXPECT_EQ((d.e.flags & ENTRY_UNICODE_NAME) != 0, unicode);
    }
}

TEST(EntryNames, Forms) {
    struct Case {
        const char* what;
        std::vector<uint8_t> field;
        uint16_t flags;
        std::string name8;
        std::u16string wideName;
        bool unicodeAfter;
    } cases[] = {
        {"OEM name", {'a', '.', 't', 'x', 't'}, 0, "a.txt", u"", false},
        {"UTF-8 name", {0xC3, 0xA4, '.', 't', 'x', 't'}, ENTRY_UNICODE_NAME, "\x84.txt", u"\u00e4.txt", true},
        {"packed name", {'?', 0, 0x04, 0x40, 0x10}, ENTRY_UNICODE_NAME, "?", u"\u0410", true},
        {"packed name decoding to nothing", {'a', 0, 0x04}, ENTRY_UNICODE_NAME, "a", u"", false},
        {"separators", {'d', 'i', 'r', '/', 's', 'u', 'b', '\\', 'f', 'i', 'l', 'e'}, 0, "dir\\sub\\file", u"", false},
        {"separators, UTF-8", {'d', 'i', 'r', '/', 's', 'u', 'b', '\\', 'f'}, ENTRY_UNICODE_NAME, "dir\\sub\\f",
         u"dir\\sub\\f", true},
    };
    for (const Case& c : cases) {
        EntryBlock b = fileBlock("", c.flags);
        b.nameField = c.field;
        Decoded d;
        decode(encodeEntryHeader(b), &d);
        ASSERT_TRUE(d.ok) << c.what;
        EXPECT_EQ(std::string(d.e.name), c.name8) << c.what;
        EXPECT_EQ(std::u16string(d.e.wideName), c.wideName) << c.what;
        EXPECT_EQ((d.e.flags & ENTRY_UNICODE_NAME) != 0, c.unicodeAfter) << c.what;
    }
}

TEST(EntryNames, LongFieldsAreCut) {
    // 2000 bytes: the 8-bit name keeps 1023.
    EntryBlock b = fileBlock(std::string(2000, 'n'));
    Decoded d;
    decode(encodeEntryHeader(b), &d);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(std::strlen(d.e.name), 1023u);

    // 5000 bytes and a salt: the fields after the name are read right after
    // the first 4095 bytes of it.
    EntryBlock cut = fileBlock(std::string(5000, 'n'));
    cut.hasSalt = true;
    std::vector<uint8_t> h = encodeEntryHeader(cut);
    for (int i = 0; i < 8; i++) h[32 + 4095 + i] = static_cast<uint8_t>(0xA0 + i);
    Decoded c;
    decode(h, &c);
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(c.e.salt[0], 0xA0);
    EXPECT_EQ(c.e.salt[7], 0xA7);

    // A packed wide part beyond the 4095 bytes read is not decoded from
    // bytes past them.
    std::string field(4094, 'n');
    field += '\0';
    field += std::string(900, '\x41');
    EntryBlock beyond = fileBlock(field, ENTRY_UNICODE_NAME);
    Decoded p;
    decode(encodeEntryHeader(beyond), &p);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.e.wideName[0], 0);
    EXPECT_EQ(p.e.flags & ENTRY_UNICODE_NAME, 0);
}

TEST(EntryHeaderFields, SizesAttributesAndDirectories) {
    EntryBlock unknown = fileBlock("u");
    unknown.unpackSize = 0xFFFFFFFFu;  // the writer turns this into 64-bit sizes
    std::vector<uint8_t> h = encodeEntryHeader(unknown);
    EXPECT_TRUE(get16(h.data() + 3) & ENTRY_SIZES_64);
    // Written by hand without the high parts: the size is unknown.
    EntryBlock plain = fileBlock("u");
    plain.unpackSize = 5;
    h = encodeEntryHeader(plain);
    put32(h.data() + 11, 0xFFFFFFFFu);
    Decoded d;
    decode(h, &d);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.e.unpackSize64, 0x7FFFFFFF00000000ull);

    EntryBlock big = fileBlock("big");
    big.packSize = 0x123456789ull;
    big.unpackSize = 0x223456789ull;
    Decoded b;
    decode(encodeEntryHeader(big), &b);
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.e.packSize64, 0x123456789ull);
    EXPECT_EQ(b.e.unpackSize64, 0x223456789ull);

    struct Case {
        uint8_t version, hostOs;
        uint32_t attributes;
        bool directory;
        uint32_t attributesAfter;
    } cases[] = {
        {15, 0, 0x10, true, 0x10},          // old version: the attribute marks a directory
        {20, 0, 0x10, false, 0x10},         // newer versions need the window bits
        {29, 3, 0100644, false, 0100644},   // host 3: mode kept for the extraction
        {29, 6, 0x12345, false, 0x20},      // host 6 and up: replaced here
        {15, 7, 0x10, true, 0x10},
    };
    for (const Case& c : cases) {
        EntryBlock e = fileBlock("x");
        e.unpackVersion = c.version;
        e.hostOs = c.hostOs;
        e.attributes = c.attributes;
        Decoded r;
        decode(encodeEntryHeader(e), &r);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(isDirectoryEntry(r.e), c.directory) << int(c.version) << " " << int(c.hostOs);
        EXPECT_EQ(r.e.attributes, c.attributesAfter) << int(c.version) << " " << int(c.hostOs);
    }
}

TEST(EntryHeaderFields, FieldsBeyondTheHeaderAreCorrupt) {
    EntryBlock b = fileBlock("name.txt");
    b.hasSalt = true;
    b.extTimes = {0x00, 0xF0, 1, 2, 3};
    std::vector<uint8_t> h = encodeEntryHeader(b);
    Decoded whole;
    decode(h, &whole);
    EXPECT_TRUE(whole.ok);
    EXPECT_EQ(whole.fieldsEnd, h.size());
    // Every shorter header lacks a field: common part, fixed part, name,
    // salt or times. The bytes are copied to a block of exactly that size,
    // so that a read past it is caught by the sanitizer build.
    for (size_t size = 0; size < h.size(); size++) {
        std::vector<uint8_t> cut(h.begin(), h.begin() + static_cast<std::ptrdiff_t>(size));
        Decoded d;
        decode(cut, &d);
        EXPECT_FALSE(d.ok) << size;
    }
}

TEST(ExtendedTimes, FlagsF000AddASecondAndThreeRemainderBytes) {
    EntryBlock b = fileBlock("t");
    b.extTimes = {0x00, 0xF0, 0x01, 0x02, 0x03};
    Decoded d;
    decode(encodeEntryHeader(b), &d);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.e.modified.year, 2024);
    EXPECT_EQ(d.e.modified.second, 11);  // 10 from dosTime + 1
    EXPECT_EQ(d.e.modified.remainder, 0x030201);
    EXPECT_EQ(d.e.created.year, 0);
    EXPECT_EQ(d.e.accessed.year, 0);
}

TEST(ExtendedTimes, RoundTripWithRemainders) {
    const LocalDateTime modified{2023, 12, 31, 23, 59, 59, 9999999, 0, 0};
    const LocalDateTime created{2001, 2, 3, 4, 5, 6, 0x120000, 0, 0};
    const LocalDateTime accessed{2010, 1, 1, 0, 0, 1, 0, 0, 0};
    uint32_t dosTime = 0;
    EntryBlock b = fileBlock("t");
    b.extTimes = encodeExtendedTimes(modified, created, accessed, LocalDateTime{}, &dosTime);
    b.dosTime = dosTime;
    Decoded d;
    decode(encodeEntryHeader(b), &d);
    ASSERT_TRUE(d.ok);
    EXPECT_TRUE(sameTime(d.e.modified, modified));
    EXPECT_TRUE(sameTime(d.e.created, created));
    EXPECT_TRUE(sameTime(d.e.accessed, accessed));
    EXPECT_EQ(d.e.archived.year, 0);
    // A modification time that dosTime holds exactly needs no field.
    EXPECT_TRUE(encodeExtendedTimes(LocalDateTime{2020, 1, 1, 0, 0, 2, 0, 0, 0}, {}, {}, {}, &dosTime).empty());
}

TEST(ServiceBlocks, ExtraDataCount) {
    // "CMT", headerSize 48, nameSize 3, no salt: 48 - 3 - 32 = 13 bytes.
    EntryBlock s;
    s.blockType = BLOCK_SERVICE;
    s.nameField = {'C', 'M', 'T'};
    for (int i = 0; i < 13; i++) s.extraData.push_back(static_cast<uint8_t>(i + 1));
    std::vector<uint8_t> h = encodeEntryHeader(s);
    ASSERT_EQ(h.size(), 48u);
    Decoded d;
    decode(h, &d);
    ASSERT_TRUE(d.ok);
    EXPECT_STREQ(d.e.name, "CMT");
    ASSERT_EQ(d.e.extraSize, 13u);
    EXPECT_EQ(d.e.extraData[12], 13);

    // With 64-bit sizes the count overshoots the header by 8: only the bytes
    // inside the header are taken.
    EntryBlock big = s;
    big.packSize = 1ull << 33;
    h = encodeEntryHeader(big);
    Decoded b;
    decode(h, &b);
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.e.extraSize, 13u);
    EXPECT_EQ(b.fieldsEnd, h.size());
}

TEST(OtherBlocks, ArchiveAndEndFields) {
    std::vector<uint8_t> a = encodeArchiveHeader(ARCHIVE_CRYPT_VERSION | ARCHIVE_SOLID, 36);
    ArchiveHeader ah = {};
    ASSERT_TRUE(decodeArchiveHeader(a.data(), a.size(), &ah));
    EXPECT_EQ(ah.cryptVersion, 36);
    EXPECT_FALSE(decodeArchiveHeader(a.data(), 13, &ah));  // cryptVersion missing

    std::vector<uint8_t> e = encodeEndHeader(END_DATA_CRC | END_VOLUME_NUMBER, 0xDEADBEEF, 7);
    EndHeader eh = {};
    ASSERT_TRUE(decodeEndHeader(e.data(), e.size(), &eh));
    EXPECT_EQ(eh.dataCrc, 0xDEADBEEFu);
    EXPECT_EQ(eh.volumeNumber, 7);
    EXPECT_FALSE(decodeEndHeader(e.data(), e.size() - 1, &eh));

    // Headers cut inside the common part, each in a block of its own size.
    for (size_t size = 0; size < BLOCK_HEADER_SIZE; size++) {
        std::vector<uint8_t> ca(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(size));
        std::vector<uint8_t> ce(e.begin(), e.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_FALSE(decodeArchiveHeader(ca.data(), ca.size(), &ah)) << size;
        EXPECT_FALSE(decodeEndHeader(ce.data(), ce.size(), &eh)) << size;
    }
}

}  // namespace
}  // namespace zel
