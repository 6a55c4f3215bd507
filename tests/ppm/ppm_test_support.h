// A small stand-in for the LZ decoder's PPM step: feeds a packed stream to
// PpmModel and acts on the escape codes the way the LZ decoder does.
#pragma once
#include <cstdint>
#include <vector>

#include "unpack/ppm_model.h"

namespace zel {
namespace ppmtest {

class VectorSource : public PpmByteSource {
public:
    explicit VectorSource(const std::vector<uint8_t>& bytes) : data(bytes) {}
    int nextByte() override { return pos < data.size() ? data[pos++] : -1; }
    const std::vector<uint8_t>& data;
    size_t pos = 0;
};

enum class StreamEnd { End, Corrupt, HeaderFailed, FilterRecord, NotPpm };

// Decodes one file's packed stream (block header first) with the model and
// escape byte of the caller, as the decoder does for PPM blocks; output
// collects the bytes (matches copied from output, as from the window).
inline StreamEnd decodeStream(PpmModel& model, int& escape, const std::vector<uint8_t>& packed,
                              std::vector<uint8_t>* output, size_t limit = size_t(1) << 31) {
    VectorSource source(packed);
    if (packed.empty() || !(packed[0] & 0x80)) return StreamEnd::NotPpm;
    if (!model.startPpmBlock(source, escape)) return StreamEnd::HeaderFailed;
    while (output->size() < limit) {
        int first = model.decodeByte();
        if (first < 0) return StreamEnd::Corrupt;
        if (first != escape) {
            output->push_back(uint8_t(first));
            continue;
        }
        int code = model.decodeByte();
        if (code == 0) {
            if (source.pos >= packed.size() || !(packed[source.pos] & 0x80)) return StreamEnd::NotPpm;
            if (!model.startPpmBlock(source, escape)) return StreamEnd::HeaderFailed;
        } else if (code == 2 || code < 0) {
            return StreamEnd::End;
        } else if (code == 3) {
            return StreamEnd::FilterRecord;
        } else if (code == 4) {
            int b[4];
            for (int& v : b)
                if ((v = model.decodeByte()) < 0) return StreamEnd::Corrupt;
            size_t length = size_t(b[3]) + 32;
            size_t distance = (size_t(b[0]) << 16 | size_t(b[1]) << 8 | size_t(b[2])) + 2;
            if (distance > output->size()) return StreamEnd::Corrupt;
            for (size_t k = 0; k < length; k++) output->push_back((*output)[output->size() - distance]);
        } else if (code == 5) {
            int n = model.decodeByte();
            if (n < 0) return StreamEnd::Corrupt;
            if (output->empty()) return StreamEnd::Corrupt;
            for (int k = 0; k < n + 4; k++) output->push_back(output->back());
        } else {
            output->push_back(uint8_t(escape));
        }
    }
    return StreamEnd::End;
}

}  // namespace ppmtest
}  // namespace zel
