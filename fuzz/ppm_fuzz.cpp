// PPM blocks from the fuzzer: either taken as they come (after a forced new
// model header) or made by the encoder from the input and then damaged, so
// that damaged data also reaches deep model states.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pack/ppm_encoder.h"
#include "unpack/ppm_model.h"

namespace {

class Source : public zel::PpmByteSource {
public:
    Source(const uint8_t* d, size_t n) : data(d), size(n) {}
    int nextByte() override { return pos < size ? data[pos++] : -1; }
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
};

// The PPM step of the LZ decoder, without a window: codes are acted on as
// far as the model is concerned.
void decodeBlocks(zel::PpmModel& model, const uint8_t* data, size_t size) {
    Source source(data, size);
    int escape = 2;
    if (!model.startPpmBlock(source, escape)) return;
    for (int produced = 0; produced < (1 << 14); produced++) {
        int first = model.decodeByte();
        if (first < 0) return;
        if (first != escape) continue;
        int code = model.decodeByte();
        if (code == 0) {
            if (!model.startPpmBlock(source, escape)) return;
        } else if (code == 2 || code == 3 || code < 0) {
            return;
        } else if (code == 4) {
            for (int i = 0; i < 4; i++)
                if (model.decodeByte() < 0) return;
        } else if (code == 5) {
            if (model.decodeByte() < 0) return;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    static zel::PpmModel model;
    uint8_t mode = data[0];
    if (mode & 1) {
        // Encode the rest, then damage it at the places the last bytes name.
        int order = 2 + (data[1] & 0x3F) % 63;
        size_t damage = (mode >> 1) & 7;
        if (size < 2 + damage * 3) return 0;
        size_t textSize = size - 2 - damage * 3;
        zel::PpmEncoder encoder(order, 1);
        encoder.setMatches(mode & 0x10 ? 4 : 0, mode & 0x20 ? 32 : 0);
        std::vector<uint8_t> packed;
        if (!encoder.encodeFile(data + 2, textSize, false, &packed)) return 0;
        const uint8_t* d = data + 2 + textSize;
        for (size_t i = 0; i < damage; i++) {
            size_t at = (size_t(d[3 * i]) << 8 | d[3 * i + 1]) % packed.size();
            packed[at] ^= d[3 * i + 2];
        }
        decodeBlocks(model, packed.data(), packed.size());
        return 0;
    }
    // Raw: the first header always starts a model of at most 2 MB.
    std::vector<uint8_t> raw(data + 1, data + size);
    raw[0] = uint8_t(raw[0] | 0xA0);
    raw[1] = uint8_t(raw[1] & 1);
    decodeBlocks(model, raw.data(), raw.size());
    return 0;
}
