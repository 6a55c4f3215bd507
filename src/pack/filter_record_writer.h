// Writes filter records: the flags byte, the length and the record body that
// queue a filter program on a block of the output.
#pragma once
#include <cstdint>
#include <vector>

namespace zel {

struct FilterRecordFields {
    // Filter number to send (flag 0x80): 0 resets every program, n + 1 names
    // program n. Without it the decoder uses its last filter number.
    bool sendNumber = false;
    uint32_t numberField = 0;
    // Block start relative to the decoder's decodePos when the record is read.
    uint32_t blockStart = 0;
    bool sendLength = false;  // flag 0x20; otherwise the remembered length
    uint32_t blockLength = 0;
    uint8_t registerMask = 0;  // flag 0x10 when not 0; bit i sends Ri
    uint32_t registers[7] = {};
    // Byte code, sent when the record introduces a new program.
    std::vector<uint8_t> code;
    bool sendUserData = false;  // flag 0x08
    std::vector<uint8_t> userData;
};

// The whole record: flags byte, length bytes and body.
std::vector<uint8_t> writeFilterRecord(const FilterRecordFields& fields);

}  // namespace zel
