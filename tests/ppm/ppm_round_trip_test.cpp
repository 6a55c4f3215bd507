#include <gtest/gtest.h>

#include "pack/ppm_encoder.h"
#include "ppm_test_support.h"

namespace zel {
namespace {

using ppmtest::decodeStream;
using ppmtest::StreamEnd;

std::vector<uint8_t> sampleText(size_t size, uint32_t seed) {
    static const char* words[] = {"the ", "model ", "context ", "escape ", "weight ", "of ",
                                  "state ", "and ", "symbol ", "range ", "coder ", "heap\n",
                                  "unit ", "free ", "list ", "order ", "12345 ", "{x}; "};
    std::vector<uint8_t> out;
    uint32_t x = seed;
    while (out.size() < size) {
        x = x * 1103515245 + 12345;
        const char* w = words[(x >> 16) % (sizeof words / sizeof *words)];
        while (*w && out.size() < size) out.push_back(uint8_t(*w++));
    }
    return out;
}

TEST(PpmRoundTrip, SmallText) {
    std::vector<uint8_t> data = sampleText(20000, 1);
    PpmEncoder enc(6, 16);
    std::vector<uint8_t> packed;
    ASSERT_TRUE(enc.encodeFile(data.data(), data.size(), false, &packed));
    PpmModel model;
    int escape = 2;
    std::vector<uint8_t> out;
    EXPECT_EQ(decodeStream(model, escape, packed, &out), StreamEnd::End);
    EXPECT_EQ(out, data);
    EXPECT_LT(packed.size(), data.size() / 3);
}

}  // namespace
}  // namespace zel
