// Compressed entries reach the LZ decoder; in a solid archive unselected
// entries are decoded without output so that the later ones still decode.
#include <gtest/gtest.h>

#include "extract_fixture.h"
#include "pack/lz_encoder.h"

namespace zel::test {
namespace {

class LzMethod : public PackMethod {
public:
    explicit LzMethod(uint8_t version) : version_(version), encoder_(LzEncoderOptions{}) {}
    uint8_t methodByte() const override { return '3'; }
    uint8_t unpackVersion() const override { return version_; }
    bool encode(const uint8_t* data, size_t size, bool solidContinuation, std::vector<uint8_t>* out) override {
        encoder_.encodeFile(data, size, solidContinuation, out);
        return true;
    }

private:
    uint8_t version_;
    LzEncoder encoder_;
};

std::string text(int seed, size_t size) {
    std::string s;
    uint32_t x = static_cast<uint32_t>(seed) * 2654435761u + 1;
    while (s.size() < size) {
        x = x * 1103515245u + 12345u;
        s += "word" + std::to_string((x >> 16) % 37) + (x & 0x100 ? " " : "\n");
    }
    s.resize(size);
    return s;
}

// Both unpack versions 29 and 36 go through the same LZ path; resetRunRecords clears the shell's
// records so that the second round's checks see only their own run.
TEST_F(ExtractTest, CompressedEntriesDecode) {
    for (uint8_t version : {29, 36}) {
        SCOPED_TRACE(version);
        resetRunRecords();
        LzMethod lz(version);
        WriterOptions o;
        o.method = &lz;
        std::string a = text(1, 50000), b = text(2, 300000);
        EXPECT_EQ(extract(buildArchive({file("a.txt", a), file("b.txt", b)}, o), true), 0);
        EXPECT_EQ(readFile(out("a.txt")), a);
        EXPECT_EQ(readFile(out("b.txt")), b);
    }
}

TEST_F(ExtractTest, SolidArchiveDecodesSkippedEntriesWithoutOutput) {
    LzMethod lz(29);
    WriterOptions o;
    o.method = &lz;
    o.solid = true;
    // c repeats a followed by hidden, so c's matches can reach back into hidden's bytes; c decodes
    // right only if the unlisted __tav_hidden entry was still decoded into the window without
    // being written.
    std::string a = text(3, 40000), hidden = text(4, 40000), c = a + hidden;
    EXPECT_EQ(extract(buildArchive({file("a.txt", a), file("__tav_hidden", hidden), file("c.txt", c)}, o)), 0);
    EXPECT_EQ(readFile(out("a.txt")), a);
    EXPECT_FALSE(fileExists(out("__tav_hidden")));
    EXPECT_EQ(readFile(out("c.txt")), c);
    // The skip of the hidden entry is reported as the second normal message.
    EXPECT_EQ(shell.normals()[1], "Skipping __tav_hidden");
}

// b ends with a copy of a, and the user answers N to replacing a.txt, so a must still be decoded
// for b to come out whole while the user's file stays "mine".
TEST_F(ExtractTest, SolidArchiveDecodesAnExistingFileTheUserKeeps) {
    LzMethod lz(36);
    WriterOptions o;
    o.method = &lz;
    o.solid = true;
    std::string a = text(5, 30000), b = text(6, 30000) + a;
    std::filesystem::create_directories(out(""));
    writeFile(out("a.txt"), "mine");
    shell.replaceAnswers = {"N"};
    EXPECT_EQ(extract(buildArchive({file("a.txt", a), file("b.txt", b)}, o)), 0);
    EXPECT_EQ(readFile(out("a.txt")), "mine");
    EXPECT_EQ(readFile(out("b.txt")), b);
}

}  // namespace
}  // namespace zel::test
