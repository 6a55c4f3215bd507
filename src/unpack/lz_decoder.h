// The decoder of packed file data: LZ blocks coded with canonical Huffman
// tables over a 4 MB circular window, and PPM blocks coded by the context
// model, with filter records that transform stretches of the output before
// it is written.
//
// The decoder pulls packed bytes from its UnpackIO (readPacked, always a
// multiple of 16 bytes) and pushes decoded bytes back into it
// (writeUnpacked, from writeClipped and flushWindow only). In a solid
// archive the window, match history, tables, filters and PPM model carry
// over from one file to the next.
//
// The PPM model and the filter records plug in through LzPpmModel and
// LzFilters (attachPpm, attachFilters). Without them a PPM block header or
// a filter record ends the file after flushing.
#pragma once
#include <cstddef>
#include <cstdint>

#include "unpack/bit_reader.h"
#include "unpack/huffman.h"

namespace zel {

class UnpackIO;
class LzDecoder;

constexpr uint32_t WINDOW_SIZE = 0x400000;
constexpr uint32_t WINDOW_MASK = WINDOW_SIZE - 1;
// Code lengths of one table set: main, distance, low distance, repeat length.
constexpr int MAIN_SYMBOLS = 299;
constexpr int DISTANCE_SYMBOLS = 60;
constexpr int LOW_DISTANCE_SYMBOLS = 17;
constexpr int REPEAT_LENGTH_SYMBOLS = 28;
constexpr int CODE_LENGTH_SYMBOLS = 20;
constexpr int TABLE_SET_LENGTHS = MAIN_SYMBOLS + DISTANCE_SYMBOLS + LOW_DISTANCE_SYMBOLS + REPEAT_LENGTH_SYMBOLS;

// The PPM model as the decoder uses it. The model reads its input bytes
// with LzDecoder::takeInputByte.
class LzPpmModel {
public:
    virtual ~LzPpmModel() = default;
    // Reads a PPM block header from decoder's input (already aligned to a
    // byte) and starts or continues the model; may change escape
    // (decoder.ppmEscape). False: the block cannot be decoded.
    virtual bool startPpmBlock(LzDecoder& decoder, int32_t& escape) = 0;
    // The next byte, 0..255, or -1 on corrupt data.
    virtual int decodeByte() = 0;
};

// A queued filter's block as flushWindow sees it.
struct FilterBlock {
    uint32_t start;   // window index of the block's first byte
    uint32_t length;  // bytes in the block
    bool skipNextFlush;
};

// The filter records, the pending filters and the filter machine as the
// decoder uses them.
class LzFilters {
public:
    virtual ~LzFilters() = default;
    // Reads one filter record: the LZ form (ppmForm false) takes 8-bit
    // bytes from decoder.input, refilling with decoder.fillInput; the PPM
    // form takes decoder.ppm->decodeByte(). False ends the file.
    virtual bool readFilterRecord(LzDecoder& decoder, bool ppmForm) = 0;
    // Destroys every program and pending filter, clears the remembered
    // lengths and the last filter number.
    virtual void dropAllFilters() = 0;
    // The pending list: slots in arrival order; false for an empty slot.
    virtual size_t pendingSlotCount() const = 0;
    virtual bool pendingBlock(size_t slot, FilterBlock* block) const = 0;
    virtual void setSkipNextFlush(size_t slot, bool value) = 0;
    // The machine's loadIntoMemory(address, data, size).
    virtual void loadIntoMemory(uint32_t address, const uint8_t* data, uint32_t size) = 0;
    // executeFilter on the slot's filter with file position writtenSize,
    // then destroys the filter and empties its slot. The output is left in
    // the machine's memory at *output, *outputSize bytes.
    virtual void executeAndRemove(size_t slot, int64_t writtenSize, const uint8_t** output,
                                  uint32_t* outputSize) = 0;
};

class LzDecoder {
public:
    explicit LzDecoder(UnpackIO& stream);
    ~LzDecoder();
    LzDecoder(const LzDecoder&) = delete;
    LzDecoder& operator=(const LzDecoder&) = delete;

    // Allocates (and clears) the window, then resetState(false).
    void attachWindow();
    // The PPM model and the filters (not owned; null detaches).
    void attachPpm(LzPpmModel* model) { ppm = model; }
    void attachFilters(LzFilters* f) { filters = f; }

    // Decodes one file; unpackedSize must be set before. Only versions 29
    // and 36 are decoded.
    void decodeFile(int version, bool solid);

    void resetState(bool solid);
    bool fillInput();
    bool readBlockHeader();
    void flushWindow();

    // The next input byte for the PPM model: refills first when bytePos is
    // past 0x7FE2. At the end of the buffer (only damaged data gets there)
    // it gives 0 without moving on.
    int takeInputByte();

    enum BlockKind : uint8_t { BLOCK_LZ, BLOCK_PPM };

    BitReader input;
    UnpackIO& stream;
    LzPpmModel* ppm = nullptr;
    int32_t ppmEscape = 2;
    LzFilters* filters = nullptr;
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
    int32_t lowOffsetValue = 0;
    int32_t lowOffsetRepeat = 0;

private:
    // One step of each block kind; false leaves the decode loop.
    bool decodeLzSymbol();
    bool decodePpmStep();
    void copyMatch(uint32_t length, uint32_t distance);
    void pushDistance(uint32_t distance);
    void writeRange(uint32_t from, uint32_t to);
    void writeClipped(const uint8_t* data, uint32_t count);
};

}  // namespace zel
