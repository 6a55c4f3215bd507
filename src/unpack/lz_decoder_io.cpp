// The steps of the LZ decoder that run once per file, per input refill,
// filter record or window flush, not per byte: built for size like the rest of the
// module (the decoding loops in lz_decoder.cpp are built for speed).
#include <cstdlib>
#include <cstring>

#include "unpack/lz_decoder.h"

namespace zel {

namespace {

// The decode loop refills when fewer than this many input bytes are left.
constexpr int LOOP_MARGIN = 30;
// Input bytes are moved to the front of the buffer once this many have
// been consumed.
constexpr int MOVE_THRESHOLD = 0x4000;
// The PPM model refills past this position.
constexpr int PPM_REFILL_POS = 0x7FE2;

}  // namespace

// The filters, the machine's memory, the PPM heap and the input buffer go
// with their members.
LzDecoder::~LzDecoder() { std::free(window); }

void LzDecoder::resetState(bool solid) {
    if (!solid) {
        tablesValid = false;
        std::memset(recentDistances, 0, sizeof recentDistances);
        previousMatchDistance = 0;
        previousMatchLength = 0;
        std::memset(previousLengths, 0, sizeof previousLengths);
        decodePos = 0;
        flushedPos = 0;
        ppmEscape = 2;
        filters.dropAllFilters();
    }
    input.bytePos = 0;
    input.bitPos = 0;
    ppmFailed = false;
    writtenSize = 0;
    readEnd = 0;
    readLimit = 0;
}

bool LzDecoder::fillInput() {
    int left = readEnd - input.bytePos;
    if (left < 0) return false;
    if (input.bytePos > MOVE_THRESHOLD) {
        if (left > 0) std::memmove(input.buffer, input.buffer + input.bytePos, size_t(left));
        input.bytePos = 0;
        readEnd = left;
    }
    int n = packedInput.readPacked(input.buffer + readEnd, (BIT_READER_SIZE - readEnd) & ~15);
    if (n > 0) readEnd += n;
    readLimit = readEnd - LOOP_MARGIN;
    return n != -1;
}

void LzDecoder::Output::writeFilterOutput(const uint8_t* data, uint32_t size) {
    decoder.unpackedOutput.writeUnpacked(data, size);
    decoder.writtenSize += size;
}

void LzDecoder::writeRange(uint32_t from, uint32_t to) {
    if (from <= to) {
        writeClipped(window + from, to - from);
    } else {
        writeClipped(window + from, WINDOW_SIZE - from);
        writeClipped(window, to);
    }
}

void LzDecoder::writeClipped(const uint8_t* data, uint32_t count) {
    if (writtenSize < unpackedSize) {
        int64_t n = unpackedSize - writtenSize;
        if (n > count) n = count;
        unpackedOutput.writeUnpacked(data, size_t(n));
        writtenSize += count;
    }
}

// Up to the refill position takeInputByte only hands out buffer[bytePos++]:
// the model takes those bytes directly.
LzDecoder::PpmInput::PpmInput(LzDecoder& d) : decoder(d) {
    buffer = d.input.buffer;
    position = &d.input.bytePos;
    directLimit = PPM_REFILL_POS;
}

int LzDecoder::PpmInput::nextByte() { return decoder.takeInputByte(); }

int LzDecoder::takeInputByte() {
    if (input.bytePos > PPM_REFILL_POS) fillInput();
    // The format reads on regardless of a failed refill; past the buffer
    // (damaged data only) the bytes read as 0 and the position stays, and
    // the decode loop's refill check then ends the file.
    if (input.bytePos >= BIT_READER_SIZE) return 0;
    return input.buffer[input.bytePos++];
}

// Record bytes of the LZ form are eight bits of the input; the body's bytes
// refill first when fewer than two bytes are left, and a failed refill
// fails the record except on its last byte. The PPM form takes model bytes.
int LzDecoder::RecordInput::nextRecordByte(RecordByteKind kind) {
    if (ppmForm) return decoder.ppm.decodeByte();
    BitReader& in = decoder.input;
    if (kind != RECORD_HEADER_BYTE && in.bytePos >= decoder.readEnd - 1 && !decoder.fillInput() &&
        kind != RECORD_LAST_BYTE)
        return -1;
    // A damaged record can be longer than the data; past the buffer it
    // reads zeros without moving on.
    if (in.bytePos >= BIT_READER_SIZE) return 0;
    return int(in.getBits(8));
}

}  // namespace zel
