// Writes filter records: the flags byte, the length and the record body that
// queue a filter program on a block of the output.
#pragma once
#include <cstdint>
#include <vector>

namespace zel {

struct FilterRecordFields {
    // Filter number to send (RECORD_HAS_NUMBER): 0 resets every program, n + 1 names
    // program n. Without it the decoder uses its last filter number.
    bool sendNumber = false;
    uint32_t numberField = 0;
    // Block start relative to the decoder's decodePos when the record is read.
    uint32_t blockStart = 0;
    bool sendLength = false;  // RECORD_HAS_LENGTH; otherwise the remembered length
    uint32_t blockLength = 0;
    uint8_t registerMask = 0;  // RECORD_HAS_REGISTERS when not 0; bit i sends Ri
    uint32_t registers[7] = {};
    // Byte code, sent when the record introduces a new program.
    std::vector<uint8_t> code;
    bool sendUserData = false;  // RECORD_HAS_USER_DATA
    std::vector<uint8_t> userData;
};

// The whole record: flags byte, length bytes and body.
std::vector<uint8_t> writeFilterRecord(const FilterRecordFields& fields);

// A filtered block of a file's packed stream.
struct FilterBlock {
    uint64_t start;      // offset of the block in the stream the coder packs
    uint32_t length;     // bytes of the block in that stream
    uint32_t type;       // standard filter type
    uint32_t parameter;  // channels (DELTA_CHANNELS), otherwise 0
};

// Follows the decoder's filter state (program list, last filter number,
// remembered lengths) so that each record names the right program and
// sends only what changed.
class FilterRecordEncoder {
public:
    // At a file that is not a solid continuation: the decoder drops all.
    void reset();
    // The record for block b, read by the decoder when it has decoded
    // position bytes of the stream (position <= b.start, within 4 MB).
    std::vector<uint8_t> record(const FilterBlock& b, uint64_t position);

private:
    int programOfType_[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    uint32_t programCount_ = 0;
    uint32_t lastFilterNumber_ = 0;
    std::vector<uint32_t> rememberedLengths_;
};

}  // namespace zel
