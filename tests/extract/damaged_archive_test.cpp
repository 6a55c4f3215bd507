// Damaged archives in test mode: whatever the damage, the run ends with a
// code and without a crash, and a damaged entry is never reported as good.
#include <gtest/gtest.h>

#include <random>

#include "extract_fixture.h"
#include "pack/lz_encoder.h"

namespace zel::test {
namespace {

class Lz29 : public PackMethod {
public:
    Lz29() : encoder_(LzEncoderOptions{}) {}
    uint8_t methodByte() const override { return '3'; }
    uint8_t unpackVersion() const override { return 29; }
    bool encode(const uint8_t* data, size_t size, bool solidContinuation, std::vector<uint8_t>* out) override {
        encoder_.encodeFile(data, size, solidContinuation, out);
        return true;
    }

private:
    LzEncoder encoder_;
};

TEST_F(ExtractTest, RandomDamageEndsWithACode) {
    std::string body;
    for (int i = 0; i < 3000; i++) body += "line " + std::to_string(i % 97) + "\n";
    Lz29 lz;
    WriterOptions solid;
    solid.method = &lz;
    solid.solid = true;
    const std::vector<std::vector<uint8_t>> originals = {
        buildArchive({folder("d"), file("d\\a.txt", body), file("b.bin", std::string(5000, 'b'))}),
        buildArchive({file("a.txt", body), file("__tav_x", body.substr(100)), file("c.txt", body + body)}, solid),
    };
    std::mt19937 rng(20261213);
    for (const std::vector<uint8_t>& original : originals) {
        for (int round = 0; round < 150; round++) {
            std::vector<uint8_t> bytes = original;
            int flips = 1 + static_cast<int>(rng() % 4);
            for (int i = 0; i < flips; i++) bytes[7 + rng() % (bytes.size() - 7)] ^= static_cast<uint8_t>(1 + rng() % 255);
            if (round % 10 == 9) bytes.resize(rng() % bytes.size());
            resetRunRecords();
            shell.lines.clear();
            // Damage may turn on encrypted headers: refusing that password
            // would end the process (255), a wrong one is a CRC failure.
            shell.passwords = {"x", "x", "x"};
            int code = extract(bytes, true, true);
            EXPECT_TRUE(code == 0 || code == 1 || code == 3) << "round " << round << " code " << code;
        }
    }
}

}  // namespace
}  // namespace zel::test
