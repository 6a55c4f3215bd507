// Alternate-stream names and security descriptors as they come from an
// archive: the stream path built on the host, and the bounds of a stored
// descriptor, before anything reaches the file system.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sys/file_security.h"
#include "support/sample_data.h"

namespace {

using zel::StreamPathResult;
using zel::test::utf16leBytes;

TEST(StreamPath, NamesAndRefusals) {
    struct Case {
        const char* what;
        std::u16string host, stream;
        StreamPathResult result;
        std::u16string path;
    } cases[] = {
        {"plain name", u"dir\\file.txt", u":extra", StreamPathResult::OK, u"dir\\file.txt:extra"},
        {"with :$DATA", u"f", u":zone:$DATA", StreamPathResult::OK, u".\\f:zone"},  // one letter: not a drive
        {":$data in any case", u"ab", u":s:$data", StreamPathResult::OK, u"ab:s"},
        {"stops at a 0 unit", u"ab", std::u16string(u":s\0junk", 7), StreamPathResult::OK, u"ab:s"},
        {"parent path", u"ab", u":..\\..\\x", StreamPathResult::BAD_NAME, u""},
        {"slash", u"ab", u":a/b", StreamPathResult::BAD_NAME, u""},
        {"second colon", u"ab", u":a:b", StreamPathResult::BAD_NAME, u""},
        {"other type", u"ab", u":a:$INDEX_ALLOCATION", StreamPathResult::BAD_NAME, u""},
        {"the file's own data", u"ab", u"::$DATA", StreamPathResult::BAD_NAME, u""},
        {"no colon", u"ab", u"name", StreamPathResult::BAD_NAME, u""},
        {"empty", u"ab", u"", StreamPathResult::BAD_NAME, u""},
        {"colon alone", u"ab", u":", StreamPathResult::BAD_NAME, u""},
        {"control character", u"ab", u":a\x01", StreamPathResult::BAD_NAME, u""},
        {"too long", std::u16string(1000, u'h'), u":" + std::u16string(25, u's'), StreamPathResult::TOO_LONG, u""},
        {"just fits", std::u16string(1000, u'h'), u":" + std::u16string(24, u's'), StreamPathResult::OK,
         std::u16string(1000, u'h') + u":" + std::u16string(24, u's')},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> extra = utf16leBytes(c.stream);
        char16_t path[zel::STREAM_PATH_CAPACITY];
        EXPECT_EQ(zel::buildStreamPath(c.host.c_str(), extra.data(), extra.size(), path), c.result) << c.what;
        if (c.result == StreamPathResult::OK) {
            EXPECT_EQ(std::u16string(path), c.path) << c.what;
        }
    }
    // An odd byte count: the last byte is not a unit.
    std::vector<uint8_t> odd = utf16leBytes(u":s");
    odd.push_back('x');
    char16_t path[zel::STREAM_PATH_CAPACITY];
    EXPECT_EQ(zel::buildStreamPath(u"ab", odd.data(), odd.size(), path), StreamPathResult::OK);
    EXPECT_EQ(std::u16string(path), u"ab:s");
}

// A self-relative descriptor: header, owner SID, group SID, one empty DACL.
std::vector<uint8_t> descriptor() {
    std::vector<uint8_t> d = {1, 0, 0x04, 0x80,  // revision, control: self-relative, DACL present
                              20, 0, 0, 0,       // owner at 20
                              32, 0, 0, 0,       // group at 32
                              0, 0, 0, 0,        // no SACL
                              44, 0, 0, 0};      // DACL at 44
    const uint8_t sid[12] = {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};  // S-1-5-18
    d.insert(d.end(), sid, sid + 12);
    d.insert(d.end(), sid, sid + 12);
    const uint8_t acl[8] = {2, 0, 8, 0, 0, 0, 0, 0};  // revision 2, size 8, no entries
    d.insert(d.end(), acl, acl + 8);
    return d;
}

TEST(SecurityDescriptor, BoundsOfAStoredDescriptor) {
    struct Case {
        const char* what;
        size_t at;
        uint8_t value;
        size_t cut;  // bytes removed at the end
        bool ok;
    } cases[] = {
        {"well formed", 0, 1, 0, true},
        {"shorter than its header", 0, 1, 37, false},
        {"not self-relative", 3, 0x00, 0, false},
        {"other revision", 0, 2, 0, false},
        {"owner outside", 4, 200, 0, false},
        {"SID claims more sub-authorities", 21, 9, 0, false},
        {"DACL size past the end", 46, 9, 0, false},
        {"DACL cut off", 0, 1, 1, false},
        {"SACL outside", 12, 60, 0, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> d = descriptor();
        d[c.at] = c.value;
        d.resize(d.size() - c.cut);
        EXPECT_EQ(zel::descriptorInBounds(d.data(), d.size()), c.ok) << c.what;
    }
    EXPECT_FALSE(zel::descriptorInBounds(nullptr, 0));
}

}  // namespace
