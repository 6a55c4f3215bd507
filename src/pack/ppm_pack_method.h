// The PPM coder behind the writer, and the automatic choice between PPM
// and LZ that -m5 makes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "pack/archive_writer.h"
#include "pack/lz_pack_method.h"
#include "pack/ppm_encoder.h"

namespace zel {

constexpr int PPM_DEFAULT_ORDER = 6;
constexpr int PPM_DEFAULT_MEMORY_MB = 16;

// PPM file data. The stream carries its own block header (order, memory),
// so the entry's method byte is only a level: '5'. One encoder lives as
// long as the method, so a solid group keeps one model from file to file.
class PpmPackMethod : public PackMethod {
public:
    PpmPackMethod(int order, int memoryMb);
    uint8_t methodByte() const override { return '5'; }
    uint8_t unpackVersion() const override { return LZ_UNPACK_VERSION; }
    bool encode(const uint8_t* data, size_t size, bool solidContinuation, std::vector<uint8_t>* out) override;

private:
    PpmEncoder encoder_;
};

// One file's stream whose first ppmSize bytes are a PPM block and the rest
// an LZ block (level lzLevel, no filters): the PPM block ends with code 0 and
// the LZ block header follows on the next byte. The LZ part refers only to
// its own bytes and starts, as the decoder does at a file's start, with no
// recent distances and all previous lengths 0 (PPM matches change neither).
// Only for a file that is not a solid continuation. False when the model
// could not code a byte.
bool encodePpmThenLz(const uint8_t* data, size_t size, size_t ppmSize, int ppmOrder, int ppmMemoryMb,
                     int lzLevel, std::vector<uint8_t>* out);

// -m5: LZ (level 5), or PPM where PPM is clearly smaller over the whole file.
//
// An installer is unpacked far more often than it is made, and PPM decodes
// 15-30 times slower than LZ, so PPM must earn its place: every file is
// packed whole by LZ, and PPM is kept only when its whole-file output is at
// most AUTO_PPM_SHARE (97 %) of LZ's, that is when it saves at least 3 %.
// A 64 KB sample is not enough to decide: LZ's 4 MB window finds repeats
// far into a file that a sample never shows (on a tar of C headers the
// sample chose PPM, which came out 22 % larger over the whole file).
//
// The sample still serves as a filter that saves the whole-file PPM pass
// where it cannot pay: PPM is tried on the whole file only when it packs the
// first AUTO_SAMPLE_SIZE bytes (64 KB) to at most AUTO_TRY_SHARE (110 %) of
// LZ's sample (machine code, already packed data). Files under AUTO_MIN_SIZE
// (256 bytes) take LZ without a trial.
//
// A file of at least four samples whose first sample goes to PPM and
// whose last goes to LZ changes kind on the way (a text part, then binary):
// a binary search over its 64 KB chunks (one trial each) finds the first
// chunk that goes to LZ, and the PPM candidate is then a PPM block that
// switches to an LZ block there (encodePpmThenLz). The other way round is
// not made.
//
// In a solid archive the decision is taken once, on the group's first
// file (packed whole by both), and holds for the whole group: the LZ
// coder's window and the PPM coder's model each follow only the files they
// packed, while the decoder keeps one window for both, so a group that
// changed coder midway would refer to history the other coder never saw.
// One coder per group always decodes. For the same reason a solid archive
// never takes the PPM block that switches to LZ: the next file would have
// to continue from a model and an LZ state no single coder holds.
class AutoPackMethod : public PackMethod {
public:
    static constexpr size_t AUTO_SAMPLE_SIZE = 64 * 1024;
    static constexpr size_t AUTO_MIN_SIZE = 256;
    static constexpr int AUTO_PPM_SHARE = 97;   // percent, whole file
    static constexpr int AUTO_TRY_SHARE = 110;  // percent, sample

    AutoPackMethod(bool filters, int ppmOrder = PPM_DEFAULT_ORDER, int ppmMemoryMb = PPM_DEFAULT_MEMORY_MB);
    uint8_t methodByte() const override { return '5'; }
    uint8_t unpackVersion() const override { return LZ_UNPACK_VERSION; }
    bool encode(const uint8_t* data, size_t size, bool solidContinuation, std::vector<uint8_t>* out) override;

    // For a solid archive (see above).
    void setSolid(bool solid) { solid_ = solid; }
    // True when the last file was packed with PPM.
    bool lastWasPpm() const { return usePpm_; }
    // Where the last file switched from PPM to LZ (0: it did not).
    size_t lastSwitch() const { return switchAt_; }
    // The decision on one sample (exposed for tests): PPM packs it to at
    // most share percent of LZ.
    bool prefersPpm(const uint8_t* data, size_t size, int share = AUTO_PPM_SHARE);

private:
    bool usePpm_ = false;
    bool solid_ = false;
    size_t switchAt_ = 0;
    int ppmOrder_, ppmMemoryMb_;
    // The coders live as long as the method: setting up their tables and
    // heap for every file would cost more than the packing of small files.
    LzPackMethod lz_, lzSample_;
    PpmEncoder ppm_, ppmSample_;
    std::vector<uint8_t> lzOut_, ppmOut_, candidate_;
};

}  // namespace zel
