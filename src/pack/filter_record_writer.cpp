// Filter record writer.
#include "pack/filter_record_writer.h"

#include "pack/filter_assembler.h"
#include "pack/filter_programs.h"
#include "unpack/filter_records.h"

namespace zel {

// The flags byte collects one bit per optional field while the body is written. The block start is
// always present and has no bit of its own. The flag bits must not overlap the low length bits
// that share that byte.
std::vector<uint8_t> writeFilterRecord(const FilterRecordFields& f) {
    uint32_t flags = 0;
    VmBitWriter w;
    if (f.sendNumber) {
        flags |= RECORD_HAS_NUMBER;
        w.putVmNumber(f.numberField);
    }
    uint32_t start = f.blockStart;
    // Starts of RECORD_START_OFFSET or more are sent reduced by that amount, with a flag telling
    // the reader to add it back.
    if (start >= RECORD_START_OFFSET) {
        flags |= RECORD_START_PLUS_258;
        start -= RECORD_START_OFFSET;
    }
    w.putVmNumber(start);
    if (f.sendLength) {
        flags |= RECORD_HAS_LENGTH;
        w.putVmNumber(f.blockLength);
    }
    // Only the low 7 mask bits count. The chosen registers follow in rising index order, so a mask
    // of 0x05 sends R0 and then R2.
    if (f.registerMask & 0x7F) {
        flags |= RECORD_HAS_REGISTERS;
        w.putBits(f.registerMask & 0x7F, 7);
        for (uint32_t i = 0; i < 7; i++) {
            if (f.registerMask & (1u << i)) w.putVmNumber(f.registers[i]);
        }
    }
    // Byte code sets no flag bit; it is written, size first, whenever the fields carry any.
    if (!f.code.empty()) {
        w.putVmNumber(static_cast<uint32_t>(f.code.size()));
        for (uint8_t b : f.code) w.putBits(b, 8);
    }
    if (f.sendUserData) {
        flags |= RECORD_HAS_USER_DATA;
        w.putVmNumber(static_cast<uint32_t>(f.userData.size()));
        for (uint8_t b : f.userData) w.putBits(b, 8);
    }
    const std::vector<uint8_t>& body = w.bytes();
    uint32_t length = static_cast<uint32_t>(body.size());
    if (length == 0) length = 1;  // a record carries at least one byte
    std::vector<uint8_t> out;
    // The body length L is stored as L - 1 in the flags byte's low bits, or as one extra byte
    // holding L - (RECORD_LENGTH_ONE_BYTE + 1), or as two bytes with the high byte first.
    if (length <= RECORD_LENGTH_ONE_BYTE) {
        out.push_back(static_cast<uint8_t>(flags | (length - 1)));
    } else if (length <= RECORD_LENGTH_ONE_BYTE + 1 + 255) {
        out.push_back(static_cast<uint8_t>(flags | RECORD_LENGTH_ONE_BYTE));
        out.push_back(static_cast<uint8_t>(length - (RECORD_LENGTH_ONE_BYTE + 1)));
    } else {
        out.push_back(static_cast<uint8_t>(flags | RECORD_LENGTH_TWO_BYTES));
        out.push_back(static_cast<uint8_t>(length >> 8));
        out.push_back(static_cast<uint8_t>(length));
    }
    out.insert(out.end(), body.begin(), body.end());
    // Only an empty body makes length exceed body.size(). In that case one zero byte is appended,
    // so the output is the flags byte plus that zero.
    out.resize(out.size() - body.size() + length, 0);
    return out;
}

// Puts the encoder back to the decoder's empty state. No type owns a program, numbering restarts
// at 0, and no lengths are remembered.
void FilterRecordEncoder::reset() {
    for (int& p : programOfType_) p = -1;
    programCount_ = 0;
    lastFilterNumber_ = 0;
    rememberedLengths_.clear();
}

std::vector<uint8_t> FilterRecordEncoder::record(const FilterBlock& b, uint64_t position) {
    FilterRecordFields f;
    // Types 8 and above share type 0's program slot.
    uint32_t type = b.type < 8 ? b.type : 0;
    uint32_t number;
    // The first block of a type assigns the next program number and sends its byte code. Its
    // remembered length starts at 0, so any non-zero length is sent.
    if (programOfType_[type] < 0) {
        number = programCount_++;
        programOfType_[type] = static_cast<int>(number);
        rememberedLengths_.push_back(0);
        f.code = standardProgram(type);
    } else {
        number = static_cast<uint32_t>(programOfType_[type]);
    }
    // The number goes out as number + 1, since 0 would reset every program. Program 0 on a fresh
    // encoder needs no number because the last number is already 0.
    if (number != lastFilterNumber_) {
        f.sendNumber = true;
        f.numberField = number + 1;
    }
    lastFilterNumber_ = number;
    // Truncated to 32 bits, so b.start - position must fit.
    f.blockStart = static_cast<uint32_t>(b.start - position);
    if (b.length != rememberedLengths_[number]) {
        f.sendLength = true;
        f.blockLength = b.length;
        rememberedLengths_[number] = b.length;
    }
    // The colour start is always 0 here.
    setFilterRegisters(type, b.length, b.parameter, 0, f);
    return writeFilterRecord(f);
}

}  // namespace zel
