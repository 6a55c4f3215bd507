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
    : filters_(filters), ppmOrder_(ppmOrder), ppmMemoryMb_(ppmMemoryMb), lz_(5, filters) {}

bool AutoPackMethod::prefersPpm(const uint8_t* data, size_t size) const {
    if (size < AUTO_MIN_SIZE) return false;
    const size_t n = std::min(size, AUTO_SAMPLE_SIZE);
    std::vector<uint8_t> lzOut, ppmOut;
    LzPackMethod lz(5, filters_);
    lz.encode(data, n, false, &lzOut);
    // A small heap is enough for a 64 KB sample and quick to set up.
    PpmEncoder ppm(ppmOrder_, std::min(ppmMemoryMb_, 4));
    if (!ppm.encodeFile(data, n, false, &ppmOut)) return false;
    return ppmOut.size() * 100 <= lzOut.size() * static_cast<size_t>(AUTO_PPM_SHARE);
}

bool AutoPackMethod::encode(const uint8_t* data, size_t size, bool solidContinuation, std::vector<uint8_t>* out) {
    out->clear();
    if (!solidContinuation) usePpm_ = prefersPpm(data, size);
    if (!usePpm_) return lz_.encode(data, size, solidContinuation, out);
    if (!ppm_ || !solidContinuation) ppm_.reset(new PpmEncoder(ppmOrder_, ppmMemoryMb_));
    return ppm_->encodeFile(data, size, solidContinuation, out);
}

}  // namespace zel
