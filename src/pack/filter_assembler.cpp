// Byte code writer for the filter machine.
#include "pack/filter_assembler.h"

#include "unpack/crc32.h"

namespace zel {

// Writes count bits of value, highest first; a fresh zero byte is appended whenever bits_ sits on
// a byte boundary, so bytes_ always holds the partial last byte. Example: putBits(5, 3) from bits_
// = 0 appends one byte and sets its masks 0x80 and 0x20, giving 0xA0.
void VmBitWriter::putBits(uint32_t value, uint32_t count) {
    for (uint32_t i = count; i-- > 0;) {
        if ((bits_ & 7) == 0) bytes_.push_back(0);
        if ((value >> i) & 1) bytes_.back() |= static_cast<uint8_t>(0x80 >> (bits_ & 7));
        bits_++;
    }
}

// A 2-bit selector picks the width. Values 16..255 never start with a zero nibble, so selector 1
// followed by 0000 cannot clash with them; that 14-bit form carries only the low byte of values
// from 0xFFFFFF00 up. Example: 0xFFFFFFF0 becomes 01 0000 11110000.
void VmBitWriter::putVmNumber(uint32_t v) {
    if (v < 16) {
        putBits(0, 2);
        putBits(v, 4);
    } else if (v < 256) {
        putBits(1, 2);
        putBits(v, 8);
    } else if (v >= 0xFFFFFF00u) {
        putBits(1, 2);
        putBits(0, 4);
        putBits(v & 0xFF, 8);
    } else if (v < 0x10000) {
        putBits(2, 2);
        putBits(v, 16);
    } else {
        putBits(3, 2);
        putBits(v >> 16, 16);
        putBits(v & 0xFFFF, 16);
    }
}

// Rounds bits_ up to a multiple of 8, so the next putBits starts a new byte; the skipped bits stay
// zero in the byte already appended.
void VmBitWriter::alignToByte() { bits_ = (bits_ + 7) & ~7u; }

// -1 marks a label not yet bound; finish needs every label a jump uses to be bound by then.
int VmAssembler::newLabel() {
    labels_.push_back(-1);
    return static_cast<int>(labels_.size()) - 1;
}

// Records the index the next emitted instruction will get, so bind may come before that
// instruction exists.
void VmAssembler::bind(int label) { labels_[label] = static_cast<int>(list_.size()); }

void VmAssembler::emit(uint32_t opcode, bool byteMode, AsmOperand a, AsmOperand b) {
    list_.push_back(Item{opcode, byteMode, a, b, -1, false});
}

// The imm(0) operand is never written: finish sees label >= 0 and writes the encoded jump distance
// instead.
void VmAssembler::jump(uint32_t opcode, int label) {
    list_.push_back(Item{opcode, false, imm(0), none(), label, false});
}

// With label -1, finish writes encoded through writeOperand as an ordinary immediate, so the value
// must already be in byte-code form (0xFFFFFF00 takes the 14-bit form).
void VmAssembler::jumpRaw(uint32_t opcode, uint32_t encoded) {
    list_.push_back(Item{opcode, false, imm(encoded), none(), -1, true});
}

// Registers take 4 bits (1 then the 3-bit register). Immediates take 00 then a byte in byte mode
// or a number otherwise. Memory takes 0111 plus an address, 010 plus a register, or 0110 plus a
// register and a displacement.
void VmAssembler::writeOperand(VmBitWriter& w, const AsmOperand& op, bool byteMode) const {
    switch (op.kind) {
    case OPERAND_REGISTER:
        w.putBits(8 | op.base, 4);
        break;
    case OPERAND_IMMEDIATE:
        w.putBits(0, 2);
        if (byteMode) w.putBits(op.value & 0xFF, 8);
        else w.putVmNumber(op.value);
        break;
    case OPERAND_MEMORY:
        if (op.base == NO_BASE) {
            w.putBits(7, 4);
            w.putVmNumber(op.displacement);
        } else if (op.displacement == 0) {
            w.putBits(2, 3);
            w.putBits(op.base, 3);
        } else {
            w.putBits(6, 4);
            w.putBits(op.base, 3);
            w.putVmNumber(op.displacement);
        }
        break;
    case OPERAND_NONE:
        break;
    }
}

namespace {

// The byte-code value of a jump from instruction `from` to `to`: the
// shortest relative form, or the absolute form.
uint32_t encodeJump(uint32_t from, uint32_t to) {
    // Relative offsets map to disjoint ranges: 0..7 to 0..7, -8..-1 to 8..15, 8..127 to 16..135,
    // -128..-9 to 136..255. Anything else becomes to + 256. Example: from 10 to 3 is offset -7,
    // encoded 9; from 0 to 200 is encoded 456.
    int64_t offset = int64_t(to) - int64_t(from);
    if (offset >= 0 && offset <= 7) return static_cast<uint32_t>(offset);
    if (offset >= -8 && offset <= -1) return static_cast<uint32_t>(offset + 16);
    if (offset >= 8 && offset <= 127) return static_cast<uint32_t>(offset + 8);
    if (offset >= -128 && offset <= -9) return static_cast<uint32_t>(offset + 264);
    return to + 256;
}

}  // namespace

std::vector<uint8_t> VmAssembler::finish(const std::vector<uint8_t>& staticData, uint32_t* bitCount) {
    VmBitWriter w;
    // Placeholder for the check byte, overwritten by setCheckByte once every other byte is known.
    w.putBits(0, 8);
    if (staticData.empty()) {
        w.putBits(0, 1);
    } else {
        w.putBits(1, 1);
        w.putVmNumber(static_cast<uint32_t>(staticData.size()) - 1);
        for (uint8_t b : staticData) w.putBits(b, 8);
    }
    for (uint32_t i = 0; i < list_.size(); i++) {
        const Item& it = list_[i];
        // Opcodes 0..7 take 4 bits with a leading 0. Higher ones take opcode + 24 in 6 bits, which
        // starts with 1 (opcode 8 gives 100000).
        if (it.opcode < 8) w.putBits(it.opcode, 4);
        else w.putBits(it.opcode + 24, 6);
        const VmOpcodeShape& shape = VM_OPCODE_SHAPES[it.opcode];
        if (shape.byteMode) w.putBits(it.byteMode ? 1 : 0, 1);
        if (it.label >= 0) {
            // A label jump uses the same 00-prefixed immediate form, computed from instruction
            // indices alone, so no second pass over bit positions is needed.
            w.putBits(0, 2);
            w.putVmNumber(encodeJump(i, static_cast<uint32_t>(labels_[it.label])));
            continue;
        }
        if (shape.operands >= 1) writeOperand(w, it.a, it.byteMode);
        if (shape.operands == 2) writeOperand(w, it.b, it.byteMode);
    }
    // bits_ is read before any alignment, so this count excludes the padding of the last byte.
    if (bitCount) *bitCount = w.bitCount();
    std::vector<uint8_t> code = w.bytes();
    setCheckByte(code);
    return code;
}

void setCheckByte(std::vector<uint8_t>& code) {
    if (code.empty()) return;
    uint8_t x = 0;
    // After this, the XOR of all bytes, byte 0 included, is 0.
    for (size_t i = 1; i < code.size(); i++) x ^= code[i];
    code[0] = x;
}

namespace {

// The 40 checked bits: complemented CRC-32, and the check byte's mismatch.
uint64_t checkedBits(const std::vector<uint8_t>& code) {
    uint32_t crc = ~crc32Update(0xFFFFFFFFu, code.data(), code.size());
    uint8_t x = 0;
    for (size_t i = 1; i < code.size(); i++) x ^= code[i];
    // Bits 0..31 hold the CRC, bits 32..39 hold the check byte's mismatch, which is 0 when the
    // check byte is valid.
    return uint64_t(crc) | uint64_t(uint8_t(x ^ code[0])) << 32;
}

}  // namespace

bool forceCrc(std::vector<uint8_t>& code, const std::vector<uint32_t>& freeBits, uint32_t crc) {
    if (code.empty()) return false;
    std::vector<uint32_t> bits;
    // Byte 0's eight bits are always unknowns; listed bits inside byte 0 or past the code are
    // ignored.
    for (uint32_t k = 0; k < 8; k++) bits.push_back(k);
    for (uint32_t k : freeBits) {
        if (k >= 8 && k / 8 < code.size() && bits.size() < 64) bits.push_back(k);
    }
    const uint32_t unknowns = static_cast<uint32_t>(bits.size());
    auto flip = [&](uint32_t k) { code[k / 8] ^= static_cast<uint8_t>(0x80u >> (k % 8)); };
    uint64_t base = checkedBits(code);
    // Column j: the change of the checked bits when unknown j flips.
    std::vector<uint64_t> columns(unknowns);
    for (uint32_t j = 0; j < unknowns; j++) {
        flip(bits[j]);
        // Because the checked bits are affine, flipping one bit changes them by a fixed column
        // whatever the other bits are.
        columns[j] = checkedBits(code) ^ base;
        flip(bits[j]);
    }
    // crc has nothing above bit 31, so the target also asks for a zero mismatch, i.e. a valid
    // check byte.
    uint64_t target = uint64_t(crc) ^ base;
    // One row per checked bit: the coefficients in bits 0..unknowns-1, the
    // right-hand side in bit 63.
    const int ROWS = 40;
    uint64_t rows[ROWS];
    for (int r = 0; r < ROWS; r++) {
        uint64_t row = 0;
        for (uint32_t j = 0; j < unknowns; j++) row |= ((columns[j] >> r) & 1) << j;
        rows[r] = row | ((target >> r) & 1) << 63;
    }
    int pivotRow[64];
    int rank = 0;
    for (uint32_t j = 0; j < unknowns; j++) {
        pivotRow[j] = -1;
        if (rank == ROWS) continue;
        int pivot = -1;
        for (int r = rank; r < ROWS && pivot < 0; r++) {
            if ((rows[r] >> j) & 1) pivot = r;
        }
        if (pivot < 0) continue;
        uint64_t t = rows[pivot];
        rows[pivot] = rows[rank];
        rows[rank] = t;
        // Eliminating in every other row, not only the rows below, leaves each pivot column with a
        // single 1; this lets the solution be read directly.
        for (int r = 0; r < ROWS; r++) {
            if (r != rank && ((rows[r] >> j) & 1)) rows[r] ^= rows[rank];
        }
        pivotRow[j] = rank++;
    }
    for (int r = rank; r < ROWS; r++) {
        // A row with no unknowns left but a right side of 1 means 0 = 1, so there is no solution.
        if (rows[r] >> 63) return false;
    }
    // Free unknowns stay 0; each pivot unknown takes its row's right side.
    for (uint32_t j = 0; j < unknowns; j++) {
        if (pivotRow[j] >= 0 && (rows[pivotRow[j]] >> 63)) flip(bits[j]);
    }
    // Recomputes on the changed code as a final check of the solution.
    return checkedBits(code) == crc;
}

}  // namespace zel
