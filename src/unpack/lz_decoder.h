// The decoder of packed file data: LZ blocks coded with canonical Huffman
// tables over a 4 MB circular window, and PPM blocks coded by the context
// model, with filter records that transform stretches of the output before
// it is written.
//
// The decoder pulls packed bytes from its PackedInput (readPacked, always a
// multiple of 16 bytes) and pushes decoded bytes into its UnpackedOutput
// (writeUnpacked, from writeClipped and flushWindow only); the packed-data
// stream of the extraction (extract/unpack_io.h) is both. In a solid
// archive the window, match history, tables, filters and PPM model carry
// over from one file to the next.
//
// The decoder owns the PPM model (ppm_model.h) and the filter records with
// their machine (filter_records.h); it hands them its input bytes and its
// output through the small source and sink objects below.
#pragma once
#include <cstddef>
#include <cstdint>

#include "unpack/bit_reader.h"
#include "unpack/filter_records.h"
#include "unpack/huffman.h"
#include "unpack/lz_format.h"
#include "unpack/ppm_model.h"

namespace zel {

// Where the packed bytes come from.
class PackedInput {
public:
    // Bytes delivered into buffer (at most count), 0 at the end of the
    // packed data, -1 when the data cannot continue.
    virtual ~PackedInput() = default;
    virtual int readPacked(uint8_t* buffer, int count) = 0;
};

// Where the decoded bytes go.
class UnpackedOutput {
public:
    virtual ~UnpackedOutput() = default;
    virtual void writeUnpacked(const uint8_t* buffer, size_t count) = 0;
};


class LzDecoder {
public:
    LzDecoder(PackedInput& in, UnpackedOutput& out);
    ~LzDecoder();
    LzDecoder(const LzDecoder&) = delete;
    LzDecoder& operator=(const LzDecoder&) = delete;

    // Allocates (and clears) the window, then resetState(false).
    void attachWindow();

    // Decodes one file; unpackedSize must be set before. Only versions 29
    // and 36 are decoded.
    void decodeFile(int version, bool solid);

    void resetState(bool solid);
    bool fillInput();
    bool readBlockHeader();
    void flushWindow();

    // The window has this many bytes past WINDOW_SIZE, which the LZ run's
    // match copies use for a moment (and give back as they were).
    static constexpr uint32_t WINDOW_SLACK = 32;

    // Copies a match of length bytes from distance back into the window at
    // dp (dp < WINDOW_SIZE); returns the new decode position. copyInRun is
    // the LZ run's copy: the same bytes, for a window with WINDOW_SLACK.
    static uint32_t copyInWindow(uint8_t* win, uint32_t dp, uint32_t length, uint32_t distance);
    static uint32_t copyInRun(uint8_t* win, uint32_t dp, uint32_t length, uint32_t distance);

    enum BlockKind : uint8_t { BLOCK_LZ, BLOCK_PPM };

    BitReader input;
    PackedInput& packedInput;
    UnpackedOutput& unpackedOutput;
    PpmModel ppm;
    int ppmEscape = 2;  // byte that introduces an escape code in PPM blocks
    FilterRecords filters;
    bool tablesValid = false;
    HuffmanTable mainTable;
    HuffmanTable distanceTable;
    HuffmanTable lowDistanceTable;
    HuffmanTable repeatLengthTable;
    HuffmanTable codeLengthTable;
    uint32_t recentDistances[4] = {};
    uint32_t previousMatchDistance = 0;
    uint32_t previousMatchLength = 0;
    uint32_t decodePos = 0;
    uint32_t flushedPos = 0;
    int32_t readEnd = 0;
    int32_t readLimit = 0;
    uint8_t previousLengths[TABLE_SET_LENGTHS] = {};
    BlockKind blockKind = BLOCK_LZ;
    uint8_t* window = nullptr;
    int64_t unpackedSize = 0;
    int64_t writtenSize = 0;
    bool ppmFailed = false;
    // Set when the decode position runs past the end of the window; only
    // the decoder's owner clears it. While it is clear, every byte written
    // into the window since it was cleared lies below decodePos (the LZ fuzz
    // target clears just that part between inputs).
    bool windowWrapped = false;
    int32_t lowOffsetValue = 0;
    int32_t lowOffsetRepeat = 0;

private:
    // The PPM model's input: the bytes of the input buffer from bytePos on.
    struct PpmInput final : PpmByteSource {
        explicit PpmInput(LzDecoder& d);
        int nextByte() override;
        LzDecoder& decoder;
    };
    // The bytes of a filter record: 8 bits of the LZ input, or PPM bytes.
    struct RecordInput final : FilterByteSource {
        explicit RecordInput(LzDecoder& d) : decoder(d) {}
        int nextRecordByte(RecordByteKind kind) override;
        LzDecoder& decoder;
        bool ppmForm = false;
    };
    // Where flushWindow's filter steps send the decoded bytes.
    struct Output final : FilterSink {
        explicit Output(LzDecoder& d) : decoder(d) {}
        void writeWindowRange(uint32_t from, uint32_t to) override { decoder.writeRange(from, to); }
        void writeFilterOutput(const uint8_t* data, uint32_t size) override;
        uint64_t writtenSize() override { return uint64_t(decoder.writtenSize); }
        LzDecoder& decoder;
    };

    // The next input byte for the PPM model.
    int takeInputByte();
    bool readFilterRecord(bool ppmForm);

    // One step of each block kind; false leaves the decode loop.
    bool decodeLzRun();
    uint32_t runLimit(uint32_t dp) const;
    bool decodePpmStep();
    static uint32_t copyBytes(uint8_t* win, uint32_t dp, uint32_t length, uint32_t distance);
    static uint32_t copyRunMatch(uint8_t* win, uint32_t dp, uint32_t length, uint32_t distance);
    void copyMatch(uint32_t length, uint32_t distance);
    void pushDistance(uint32_t distance);
    void writeRange(uint32_t from, uint32_t to);
    void writeClipped(const uint8_t* data, uint32_t count);

    // The model keeps its source across the files of a solid run.
    PpmInput ppmInput_{*this};
    RecordInput recordInput_{*this};
    Output output_{*this};
};

}  // namespace zel
