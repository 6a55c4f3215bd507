// The PPM coder behind the writer, and the -m5 choice.
#include "pack/ppm_pack_method.h"

#include <algorithm>

namespace zel {

PpmPackMethod::PpmPackMethod(int order, int memoryMb) : encoder_(order, memoryMb) {}

bool PpmPackMethod::encode(const uint8_t* data, size_t size, bool solidContinuation, std::vector<uint8_t>* out) {
    out->clear();
    return encoder_.encodeFile(data, size, solidContinuation, out);
}

bool encodePpmThenLz(const uint8_t* data, size_t size, size_t ppmSize, int ppmOrder, int ppmMemoryMb,
                     int lzLevel, std::vector<uint8_t>* out) {
    out->clear();
    if (ppmSize > size) ppmSize = size;
    PpmEncoder ppm(ppmOrder, ppmMemoryMb);
    ppm.endWithNewBlock();
    if (!ppm.encodeFile(data, ppmSize, false, out)) return false;
    std::vector<uint8_t> lzPart;
    LzPackMethod lz(lzLevel, false);
    lz.encode(data + ppmSize, size - ppmSize, false, &lzPart);
    out->insert(out->end(), lzPart.begin(), lzPart.end());
    return true;
}

AutoPackMethod::AutoPackMethod(bool filters, int ppmOrder, int ppmMemoryMb)
    : ppmOrder_(ppmOrder),
      ppmMemoryMb_(ppmMemoryMb),
      lz_(5, filters),
      lzSample_(5, filters),
      ppm_(ppmOrder, ppmMemoryMb),
      // A small heap is enough for a 64 KB sample.
      ppmSample_(ppmOrder, ppmMemoryMb < 4 ? ppmMemoryMb : 4) {}

bool AutoPackMethod::prefersPpm(const uint8_t* data, size_t size, int share) {
    if (size < AUTO_MIN_SIZE) return false;
    const size_t n = std::min(size, AUTO_SAMPLE_SIZE);
    lzSample_.encode(data, n, false, &lzOut_);
    ppmOut_.clear();
    if (!ppmSample_.encodeFile(data, n, false, &ppmOut_)) return false;
    return ppmOut_.size() * 100 <= lzOut_.size() * static_cast<size_t>(share);
}

bool AutoPackMethod::encode(const uint8_t* data, size_t size, bool solidContinuation, std::vector<uint8_t>* out) {
    out->clear();
    if (solidContinuation) {
        switchAt_ = 0;
        return usePpm_ ? ppm_.encodeFile(data, size, true, out) : lz_.encode(data, size, true, out);
    }
    usePpm_ = false;
    switchAt_ = 0;
    if (!lz_.encode(data, size, false, out)) return false;
    if (!prefersPpm(data, size, AUTO_TRY_SHARE)) return true;

    // The PPM candidates: the whole file, and where the text turns binary
    // also PPM switching to LZ there; the smaller stands against LZ.
    candidate_.clear();
    if (!ppm_.encodeFile(data, size, false, &candidate_)) candidate_.clear();
    const size_t chunk = AUTO_SAMPLE_SIZE;
    size_t switchAt = 0;
    if (!solid_ && size >= 4 * chunk && prefersPpm(data, size) && !prefersPpm(data + size - chunk, chunk)) {
        // Chunk lo goes to PPM, chunk hi (the last whole one) to LZ.
        size_t lo = 0, hi = size / chunk - 1;
        while (hi - lo > 1) {
            const size_t mid = lo + (hi - lo) / 2;
            if (prefersPpm(data + mid * chunk, chunk)) lo = mid;
            else hi = mid;
        }
        if (encodePpmThenLz(data, size, hi * chunk, ppmOrder_, ppmMemoryMb_, 5, &ppmOut_) &&
            (candidate_.empty() || ppmOut_.size() < candidate_.size())) {
            candidate_.swap(ppmOut_);
            switchAt = hi * chunk;
        }
    }
    if (candidate_.empty() || candidate_.size() * 100 > out->size() * static_cast<size_t>(AUTO_PPM_SHARE)) {
        // LZ stays. In a solid group the LZ coder already holds this file.
        return true;
    }
    usePpm_ = true;
    switchAt_ = switchAt;
    out->swap(candidate_);
    return true;
}

}  // namespace zel
