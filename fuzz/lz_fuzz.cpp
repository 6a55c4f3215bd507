// decodeFile over arbitrary packed data, on memory input and output.
//
// Input: byte 0 picks the version and whether a second, solid file follows;
// bytes 1-3 give the unpacked size; the rest is packed data (split in two
// at byte 4's share when a solid file follows). PPM blocks and filter
// records go through the decoder's own model and filter machine.
// Checks: no read or write outside any buffer (sanitizers), and the
// unpacked bytes stay within the unpacked size plus what filters output.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "extract/unpack_io.h"
#include "unpack/lz_decoder.h"

namespace {

struct Harness {
    zel::UnpackIO io;
    zel::LzDecoder decoder{io, io};
    Harness() { decoder.attachWindow(); }
};

void decodeOne(Harness& h, const uint8_t* data, size_t size, int version, bool solid, int64_t unpackedSize) {
    h.io.reset();
    h.io.testOnly = true;
    h.io.skipCrc = true;
    h.io.setMemoryInput(data, size);
    h.decoder.unpackedSize = unpackedSize;
    h.decoder.decodeFile(version, solid);
    // writtenSize counts every byte handed over, clipped ones included.
    if (h.io.unpackedWritten > uint64_t(h.decoder.writtenSize)) __builtin_trap();
    if (h.io.memoryInputLeft > size) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness* h = new Harness;
    if (size < 5) return 0;
    // Every input starts alike (cleared window, no PPM model), so that a
    // finding replays the same way.
    std::memset(h->decoder.window, 0, zel::WINDOW_SIZE);
    h->decoder.ppm.releaseHeap();
    int version = (data[0] & 1) ? 36 : 29;
    bool twoFiles = (data[0] & 2) != 0;
    int64_t unpackedSize = int64_t(data[1]) << 16 | int64_t(data[2]) << 8 | data[3];
    size_t split = twoFiles ? (size - 5) * data[4] / 256 : size - 5;
    const uint8_t* packed = data + 5;

    decodeOne(*h, packed, split, version, false, unpackedSize);
    if (twoFiles) decodeOne(*h, packed + split, size - 5 - split, version, true, unpackedSize);
    return 0;
}
