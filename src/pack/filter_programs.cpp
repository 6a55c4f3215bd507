// The standard filter programs in byte code.
#include "pack/filter_programs.h"

#include "pack/filter_assembler.h"
#include "unpack/standard_filters.h"

namespace zel {

namespace {

const uint8_t R0 = 0, R1 = 1, R2 = 2, R3 = 3, R4 = 4, R5 = 5, R6 = 6;

// X86_CALLS and X86_CALLS_JUMPS. Record registers: R1 = size - 4 (the loop
// limit), R3 = 0xE8, R5 = 0x1000000; R0 = 0 is the position, R6 the file
// position set by the decoder.
void x86Program(VmAssembler& as, bool jumpsToo) {
    int loop = as.newLabel(), done = as.newLabel(), positive = as.newLabel();
    int store = as.newLabel(), skip = as.newLabel();
    as.bind(loop);
    as.emit(VM_CMP, reg(R0), reg(R1));
    as.jump(VM_JAE, done);
    as.emit(VM_MOV, true, reg(R2), mem(R0));
    as.emit(VM_INC, reg(R0));
    if (jumpsToo) {
        // b - 0xE8 is 0 or 1 for the two markers.
        as.emit(VM_SUB, true, reg(R2), reg(R3));
        as.emit(VM_CMP, true, reg(R2), imm(1));
        as.jump(VM_JA, loop);
    } else {
        as.emit(VM_CMP, true, reg(R2), reg(R3));
        as.jump(VM_JNZ, loop);
    }
    as.emit(VM_MOV, reg(R4), mem(R0));  // the address a
    as.emit(VM_MOV, reg(R2), reg(R0));
    as.emit(VM_ADD, reg(R2), reg(R6));  // offset = position + file position
    as.emit(VM_CMP, reg(R4), reg(R5));
    as.jump(VM_JB, positive);           // 0 <= a < 0x1000000
    as.emit(VM_TEST, reg(R4), reg(R4));
    as.jump(VM_JNS, skip);              // a >= 0x1000000
    as.emit(VM_ADD, reg(R2), reg(R4));
    as.jump(VM_JS, skip);               // a + offset < 0
    as.emit(VM_ADD, reg(R4), reg(R5));
    as.jump(VM_JMP, store);
    as.bind(positive);
    as.emit(VM_SUB, reg(R4), reg(R2));
    as.bind(store);
    as.emit(VM_MOV, mem(R0), reg(R4));
    as.bind(skip);
    as.emit(VM_ADD, reg(R0), imm(4));
    as.jump(VM_JMP, loop);
    as.bind(done);
    as.emit(VM_RET);
}

// DELTA_CHANNELS. Record registers: R0 = channels, R2 = 2 * size,
// R5 = size - 1; R1 = 0 is the source position. Reads the input in order
// and moves to the next channel whenever the output position passes the
// end, which visits the bytes in the native filter's order.
void deltaProgram(VmAssembler& as) {
    int restart = as.newLabel(), more = as.newLabel(), loop = as.newLabel();
    as.emit(VM_MOV, mem(R3, 0x20), reg(R4));  // output position = size
    as.bind(restart);
    as.emit(VM_CMP, reg(R1), reg(R4));
    as.jump(VM_JB, more);
    as.emit(VM_RET);
    as.bind(more);
    as.emit(VM_INC, reg(R5));                 // size + channel
    as.emit(VM_MOV, reg(R6), reg(R5));        // output position
    as.emit(VM_XOR, reg(R3), reg(R3));        // previous byte
    as.bind(loop);
    as.emit(VM_CMP, reg(R6), reg(R2));
    as.jump(VM_JAE, restart);
    as.emit(VM_SUB, true, reg(R3), mem(R1));
    as.emit(VM_MOV, true, mem(R6), reg(R3));
    as.emit(VM_INC, reg(R1));
    as.emit(VM_ADD, reg(R6), reg(R0));
    as.jump(VM_JMP, loop);
}

// UPPERCASE_ESCAPE. Record registers: R2 = size (output position),
// R3 = 0x3C01C (the output size field), R5 = 2; R1 = 0 is the source.
void uppercaseProgram(VmAssembler& as) {
    int loop = as.newLabel(), done = as.newLabel(), store = as.newLabel();
    as.bind(loop);
    as.emit(VM_CMP, reg(R1), reg(R4));
    as.jump(VM_JAE, done);
    as.emit(VM_MOV, true, reg(R0), mem(R1));
    as.emit(VM_INC, reg(R1));
    as.emit(VM_CMP, true, reg(R0), reg(R5));
    as.jump(VM_JNZ, store);
    as.emit(VM_MOV, true, reg(R0), mem(R1));
    as.emit(VM_INC, reg(R1));
    as.emit(VM_CMP, true, reg(R0), reg(R5));
    as.jump(VM_JZ, store);
    as.emit(VM_SUB, true, reg(R0), imm(32));
    as.bind(store);
    as.emit(VM_MOV, true, mem(R2), reg(R0));
    as.emit(VM_INC, reg(R2));
    as.jump(VM_JMP, loop);
    as.bind(done);
    as.emit(VM_SUB, reg(R2), reg(R4));
    as.emit(VM_MOV, mem(R3), reg(R2));     // output size
    as.emit(VM_MOV, mem(R3, 4), reg(R4));  // output position
    as.emit(VM_RET);
}

// RGB_PREDICT. Record registers: R0 = row width + 3, R1 = colour start,
// as the native filter takes them. Three passes: the planes of
// the input go to their pixel positions behind the block; each byte is then
// predicted in increasing order (for a row width that is a multiple of 3 the
// bytes above and to the left are final by then, as in the native order);
// last the colour step. Ends with a jump past the end because R7 serves as
// a register.
void rgbProgram(VmAssembler& as) {
    const uint8_t R7 = 7;
    int ch1 = as.newLabel(), in1 = as.newLabel(), next1 = as.newLabel();
    int a2 = as.newLabel(), b2start = as.newLabel(), b2 = as.newLabel();
    int l1 = as.newLabel(), l2 = as.newLabel(), l3 = as.newLabel();
    int notPrev = as.newLabel(), useUpLeft = as.newLabel(), store = as.newLabel();
    int colour = as.newLabel(), c3 = as.newLabel();
    as.emit(VM_MOV, mem(R3, 0x20), reg(R4));  // output position = size
    as.emit(VM_MOV, reg(R6), reg(R4));
    as.emit(VM_ADD, reg(R6), reg(R4));        // end = 2 * size
    as.emit(VM_ADD, reg(R1), reg(R4));
    as.emit(VM_MOV, mem(R6), reg(R1));        // colour start + size, kept behind the output
    as.emit(VM_XOR, reg(R1), reg(R1));        // source
    as.emit(VM_MOV, reg(R5), reg(R4));        // channel start
    as.bind(ch1);
    as.emit(VM_MOV, reg(R2), reg(R5));
    as.bind(in1);
    as.emit(VM_CMP, reg(R2), reg(R6));
    as.jump(VM_JAE, next1);
    as.emit(VM_MOV, true, mem(R2), mem(R1));
    as.emit(VM_INC, reg(R1));
    as.emit(VM_ADD, reg(R2), imm(3));
    as.jump(VM_JMP, in1);
    as.bind(next1);
    as.emit(VM_INC, reg(R5));
    as.emit(VM_CMP, reg(R1), reg(R4));
    as.jump(VM_JB, ch1);

    as.emit(VM_MOV, mem(R4, 0xFFFFFFFCu), imm(0));  // "previous" bytes of the first pixel
    as.emit(VM_MOV, reg(R2), reg(R4));              // P = size
    as.emit(VM_MOV, reg(R5), reg(R2));
    as.emit(VM_ADD, reg(R5), reg(R0));              // size + width + 3: the first byte with a row above
    as.bind(a2);
    as.emit(VM_CMP, reg(R2), reg(R5));
    as.jump(VM_JAE, b2start);
    as.emit(VM_CMP, reg(R2), reg(R6));
    as.jump(VM_JAE, colour);
    as.emit(VM_MOVZX, reg(R3), mem(R2, 0xFFFFFFFDu));
    as.emit(VM_SUB, true, reg(R3), mem(R2));
    as.emit(VM_MOV, true, mem(R2), reg(R3));
    as.emit(VM_INC, reg(R2));
    as.jump(VM_JMP, a2);
    as.bind(b2start);
    as.emit(VM_MOV, reg(R1), reg(R4));
    as.emit(VM_ADD, reg(R1), imm(3));               // X = P - width, the byte above
    as.bind(b2);
    as.emit(VM_CMP, reg(R2), reg(R6));
    as.jump(VM_JAE, colour);
    as.emit(VM_MOVZX, reg(R3), mem(R2, 0xFFFFFFFDu));  // previous
    as.emit(VM_MOVZX, reg(R4), mem(R1));               // up
    as.emit(VM_MOVZX, reg(R5), mem(R1, 0xFFFFFFFDu));  // up left
    as.emit(VM_SUB, reg(R4), reg(R5));                 // a = up - upLeft
    as.emit(VM_MOV, reg(R0), reg(R3));
    as.emit(VM_SUB, reg(R0), reg(R5));                 // b = prev - upLeft
    as.emit(VM_MOV, reg(R7), reg(R4));
    as.emit(VM_ADD, reg(R7), reg(R0));                 // c = a + b
    as.emit(VM_NEG, reg(R4));
    as.jump(VM_JNS, l1);
    as.emit(VM_NEG, reg(R4));
    as.bind(l1);
    as.emit(VM_NEG, reg(R0));
    as.jump(VM_JNS, l2);
    as.emit(VM_NEG, reg(R0));
    as.bind(l2);
    as.emit(VM_NEG, reg(R7));
    as.jump(VM_JNS, l3);
    as.emit(VM_NEG, reg(R7));
    as.bind(l3);
    as.emit(VM_CMP, reg(R4), reg(R0));
    as.jump(VM_JA, notPrev);
    as.emit(VM_CMP, reg(R4), reg(R7));
    as.jump(VM_JBE, store);
    as.bind(notPrev);
    as.emit(VM_CMP, reg(R0), reg(R7));
    as.jump(VM_JA, useUpLeft);
    as.emit(VM_MOVZX, reg(R3), mem(R1));
    as.jump(VM_JMP, store);
    as.bind(useUpLeft);
    as.emit(VM_MOV, reg(R3), reg(R5));
    as.bind(store);
    as.emit(VM_SUB, true, reg(R3), mem(R2));
    as.emit(VM_MOV, true, mem(R2), reg(R3));
    as.emit(VM_INC, reg(R2));
    as.emit(VM_INC, reg(R1));
    as.jump(VM_JMP, b2);

    as.bind(colour);
    as.emit(VM_MOV, reg(R1), mem(R6));
    as.emit(VM_SUB, reg(R6), imm(2));
    as.bind(c3);
    as.emit(VM_CMP, reg(R1), reg(R6));
    as.jumpRaw(VM_JAE, 0xFFFFFF00u);                      // past the end
    as.emit(VM_MOV, true, reg(R3), mem(R1, 1));
    as.emit(VM_ADD, true, mem(R1), reg(R3));
    as.emit(VM_ADD, true, mem(R1, 2), reg(R3));
    as.emit(VM_ADD, reg(R1), imm(3));
    as.jump(VM_JMP, c3);
}

// IA64_BRANCHES. No record registers beyond the native ones: R4 = size,
// R6 = file position. The slot masks of the templates 16..31 (equal in
// pairs) are packed three bits each into one immediate; a 20-bit field is
// changed by XORing the difference of its old and new value into its word.
void ia64Program(VmAssembler& as) {
    const uint8_t R7 = 7;
    const uint32_t SLOT_MASKS = 4 | 6 << 3 | 0 << 6 | 7 << 9 | 4 << 12 | 0 << 15 | 4 << 18 | 0 << 21;
    int loop = as.newLabel(), nextBundle = as.newLabel(), slot = as.newLabel(), skipSlot = as.newLabel();
    as.emit(VM_MOV, reg(R1), reg(R4));
    as.emit(VM_SUB, reg(R1), imm(21));         // bundles start below size - 21
    as.emit(VM_SHR, reg(R6), imm(4));          // bundle number
    as.bind(loop);
    as.emit(VM_CMP, reg(R0), reg(R1));
    as.jumpRaw(VM_JNS, 0xFFFFFF00u);           // done: past the end (R7 serves as a register)
    as.emit(VM_MOVZX, reg(R4), mem(R0));
    as.emit(VM_AND, reg(R4), imm(0x1F));
    as.emit(VM_SUB, reg(R4), imm(16));
    as.jump(VM_JB, nextBundle);
    as.emit(VM_SHR, reg(R4), imm(1));
    as.emit(VM_MUL, reg(R4), imm(3));
    as.emit(VM_MOV, reg(R5), imm(SLOT_MASKS));
    as.emit(VM_SHR, reg(R5), reg(R4));
    as.emit(VM_AND, reg(R5), imm(7));
    as.jump(VM_JZ, nextBundle);
    as.emit(VM_MOV, reg(R4), reg(R5));         // slots to examine
    as.emit(VM_MOV, reg(R2), reg(R0));
    as.emit(VM_ADD, reg(R2), imm(2));          // word of slot 0's target field
    as.emit(VM_MOV, reg(R3), imm(2));          // its bit shift
    as.bind(slot);
    as.emit(VM_SHR, reg(R4), imm(1));
    as.jump(VM_JAE, skipSlot);
    as.emit(VM_MOV, reg(R5), mem(R2, 3));
    as.emit(VM_SHR, reg(R5), reg(R3));
    as.emit(VM_AND, reg(R5), imm(0xF));
    as.emit(VM_CMP, reg(R5), imm(5));
    as.jump(VM_JNZ, skipSlot);
    as.emit(VM_MOV, reg(R5), mem(R2));
    as.emit(VM_SHR, reg(R5), reg(R3));
    as.emit(VM_SHL, reg(R5), imm(12));
    as.emit(VM_SHR, reg(R5), imm(12));         // the 20-bit target
    as.emit(VM_MOV, reg(R7), reg(R5));
    as.emit(VM_SUB, reg(R7), reg(R6));
    as.emit(VM_SHL, reg(R7), imm(12));
    as.emit(VM_SHR, reg(R7), imm(12));
    as.emit(VM_XOR, reg(R7), reg(R5));
    as.emit(VM_SHL, reg(R7), reg(R3));
    as.emit(VM_XOR, mem(R2), reg(R7));
    as.bind(skipSlot);
    as.emit(VM_ADD, reg(R2), imm(5));
    as.emit(VM_INC, reg(R3));
    as.emit(VM_TEST, reg(R4), reg(R4));
    as.jump(VM_JNZ, slot);
    as.bind(nextBundle);
    as.emit(VM_ADD, reg(R0), imm(16));
    as.emit(VM_INC, reg(R6));
    as.jump(VM_JMP, loop);
}

// AUDIO_PREDICT. Record registers: R0 = channels (as the native filter
// takes it), R3 = 0x3C024. A channel's state lives in the
// global area behind the output fields, from R3 and cleared for each
// channel: previous byte +0x00, previous delta +0x04, sample count +0x08;
// from R4 = R3 + 0x40: a zero at -0x04, D1..D3 +0x00..0x08, E0 +0x0C, the
// differences E1, E3, E5 at +0x10.., the sums E2, E4, E6 at +0x20.. (0x10
// and 0x20 behind their D; the zero's pair lands on E0 and on the spare
// word +0x1C), K1..K3 at +0x30.. (0x30 behind their D). R3 + 0x80 holds the
// next channel's first output address and R3 + 0x84 the size. Channels
// follow each other until the input is used up, as in the delta program.
// The prediction is taken as ((sum - 8 * input) >> 3), whose low byte is
// the native (prediction - input).
void audioProgram(VmAssembler& as) {
    const uint8_t R7 = 7;
    int channel = as.newLabel(), zero = as.newLabel(), sample = as.newLabel(), kloop = as.newLabel();
    int eloop = as.newLabel(), skipAdapt = as.newLabel(), mloop = as.newLabel(), s1 = as.newLabel();
    int s2 = as.newLabel(), decrease = as.newLabel(), zl = as.newLabel();
    int a2 = as.newLabel(), a3 = as.newLabel();
    auto abs = [&](uint8_t r, int label) {
        as.emit(VM_NEG, reg(r));
        as.jump(VM_JNS, label);
        as.emit(VM_NEG, reg(r));
        as.bind(label);
    };
    as.emit(VM_MOV, mem(R3, 0xFFFFFFFCu), reg(R4));  // output position = size
    as.emit(VM_MOV, reg(R6), reg(R4));
    as.emit(VM_ADD, reg(R6), reg(R4));                // end = 2 * size
    as.emit(VM_MOV, mem(R3, 0x84), reg(R4));
    as.emit(VM_MOV, mem(R3, 0x80), reg(R4));
    as.bind(channel);
    as.emit(VM_CMP, reg(R1), mem(R3, 0x84));    // R1 = 0 is the source
    as.jumpRaw(VM_JAE, 0xFFFFFF00u);            // done: past the end (R7 serves as a register)
    as.emit(VM_MOV, reg(R2), mem(R3, 0x80));    // output address
    as.emit(VM_INC, mem(R3, 0x80));
    as.emit(VM_MOV, reg(R4), reg(R3));
    as.bind(zero);
    as.emit(VM_MOV, mem(R4), imm(0));
    as.emit(VM_ADD, reg(R4), imm(4));
    as.emit(VM_CMP, true, reg(R4), imm(0xA4));
    as.jump(VM_JB, zero);

    as.bind(sample);
    as.emit(VM_CMP, reg(R2), reg(R6));
    as.jump(VM_JAE, channel);
    as.emit(VM_MOV, reg(R4), reg(R3));
    as.emit(VM_ADD, reg(R4), imm(0x40));
    as.emit(VM_MOV, mem(R4, 8), mem(R4, 4));    // D3 = D2
    as.emit(VM_MOV, reg(R5), mem(R3, 4));
    as.emit(VM_MOV, reg(R7), reg(R5));
    as.emit(VM_SUB, reg(R7), mem(R4));
    as.emit(VM_MOV, mem(R4, 4), reg(R7));       // D2 = previous delta - D1
    as.emit(VM_MOV, mem(R4), reg(R5));          // D1 = previous delta
    as.emit(VM_MOV, reg(R5), mem(R3));
    as.emit(VM_SHL, reg(R5), imm(3));
    as.bind(kloop);
    as.emit(VM_MOV, reg(R7), mem(R4, 0x30));
    as.emit(VM_MUL, reg(R7), mem(R4));
    as.emit(VM_ADD, reg(R5), reg(R7));
    as.emit(VM_ADD, reg(R4), imm(4));
    as.emit(VM_CMP, true, reg(R4), imm(0x70));
    as.jump(VM_JB, kloop);
    as.emit(VM_MOVSX, reg(R7), mem(R1));        // the input byte, signed
    as.emit(VM_INC, reg(R1));
    as.emit(VM_SHL, reg(R7), imm(3));           // D
    as.emit(VM_SUB, reg(R5), reg(R7));
    as.emit(VM_SHR, reg(R5), imm(3));
    as.emit(VM_MOV, true, mem(R2), reg(R5));    // out
    as.emit(VM_SUB, reg(R5), mem(R3));
    as.emit(VM_MOVSX, reg(R5), reg(R5));
    as.emit(VM_MOV, mem(R3, 4), reg(R5));       // previous delta
    as.emit(VM_ADD, true, mem(R3), reg(R5));    // previous byte = out
    as.emit(VM_SUB, reg(R4), imm(16));          // from the zero before D1
    as.bind(eloop);
    as.emit(VM_MOV, reg(R5), reg(R7));
    as.emit(VM_SUB, reg(R5), mem(R4));
    abs(R5, a2);
    as.emit(VM_ADD, mem(R4, 0x10), reg(R5));
    as.emit(VM_MOV, reg(R5), reg(R7));
    as.emit(VM_ADD, reg(R5), mem(R4));
    abs(R5, a3);
    as.emit(VM_ADD, mem(R4, 0x20), reg(R5));
    as.emit(VM_ADD, reg(R4), imm(4));
    as.emit(VM_CMP, true, reg(R4), imm(0x70));
    as.jump(VM_JB, eloop);

    as.emit(VM_TEST, mem(R3, 8), imm(0x1F));
    as.jump(VM_JNZ, skipAdapt);
    // The smallest sum, the lowest index on ties: R7 = 0 for E0, the D
    // address for a difference, the negated D address for a sum.
    as.emit(VM_SUB, reg(R4), imm(12));
    as.emit(VM_MOV, reg(R5), mem(R4, 0xC));
    as.emit(VM_XOR, reg(R7), reg(R7));
    as.bind(mloop);
    as.emit(VM_CMP, mem(R4, 0x10), reg(R5));
    as.jump(VM_JAE, s1);
    as.emit(VM_MOV, reg(R5), mem(R4, 0x10));
    as.emit(VM_MOV, reg(R7), reg(R4));
    as.bind(s1);
    as.emit(VM_CMP, mem(R4, 0x20), reg(R5));
    as.jump(VM_JAE, s2);
    as.emit(VM_MOV, reg(R5), mem(R4, 0x20));
    as.emit(VM_MOV, reg(R7), reg(R4));
    as.emit(VM_NEG, reg(R7));
    as.bind(s2);
    as.emit(VM_ADD, reg(R4), imm(4));
    as.emit(VM_CMP, true, reg(R4), imm(0x70));
    as.jump(VM_JB, mloop);
    as.bind(zl);                                // clear E0..E6
    as.emit(VM_MOV, mem(R4), imm(0));
    as.emit(VM_ADD, reg(R4), imm(4));
    as.emit(VM_CMP, true, reg(R4), imm(0x90));
    as.jump(VM_JB, zl);
    as.emit(VM_TEST, reg(R7), reg(R7));
    as.jump(VM_JZ, skipAdapt);
    as.jump(VM_JNS, decrease);
    as.emit(VM_NEG, reg(R7));
    as.emit(VM_CMP, mem(R7, 0x30), imm(16));
    as.jump(VM_JNS, skipAdapt);
    as.emit(VM_INC, mem(R7, 0x30));
    as.jump(VM_JMP, skipAdapt);
    as.bind(decrease);
    as.emit(VM_CMP, mem(R7, 0x30), imm(0xFFFFFFF0u));
    as.jump(VM_JS, skipAdapt);
    as.emit(VM_DEC, mem(R7, 0x30));
    as.bind(skipAdapt);
    as.emit(VM_INC, mem(R3, 8));
    as.emit(VM_ADD, reg(R2), reg(R0));
    as.jump(VM_JMP, sample);
}

// Pads code to the row's length and makes its CRC-32 the row's, changing
// only bits behind the instructions (which never run) and the check byte.
std::vector<uint8_t> padToRow(std::vector<uint8_t> code, uint32_t codeBits, uint32_t type) {
    const StandardFilterRow* row = nullptr;
    for (const StandardFilterRow& r : STANDARD_FILTERS) {
        if (r.type == type) row = &r;
    }
    if (!row || codeBits + 32 > row->length * 8) return {};
    code.resize(row->length, 0);
    // Try windows of free bits from the end backwards until the system solves.
    const uint32_t total = row->length * 8;
    for (uint32_t end = total; end >= codeBits + 32; end--) {
        std::vector<uint32_t> bits;
        uint32_t first = end >= codeBits + 56 ? end - 56 : codeBits;
        for (uint32_t k = first; k < end; k++) bits.push_back(k);
        std::vector<uint8_t> trial = code;
        if (forceCrc(trial, bits, row->crc)) return trial;
    }
    return {};
}

std::vector<uint8_t> buildProgram(uint32_t type) {
    VmAssembler as;
    switch (type) {
    case X86_CALLS: x86Program(as, false); break;
    case X86_CALLS_JUMPS: x86Program(as, true); break;
    case DELTA_CHANNELS: deltaProgram(as); break;
    case UPPERCASE_ESCAPE: uppercaseProgram(as); break;
    case RGB_PREDICT: rgbProgram(as); break;
    case IA64_BRANCHES: ia64Program(as); break;
    case AUDIO_PREDICT: audioProgram(as); break;
    default: return {};
    }
    uint32_t bits = 0;
    std::vector<uint8_t> code = as.finish({}, &bits);
    return padToRow(code, bits, type);
}

}  // namespace

const std::vector<uint8_t>& standardProgram(uint32_t type) {
    static std::vector<uint8_t> programs[8];
    static bool built[8] = {};
    if (type >= 8) type = 0;
    if (!built[type]) {
        programs[type] = buildProgram(type);
        built[type] = true;
    }
    return programs[type];
}

void setFilterRegisters(uint32_t type, uint32_t blockLength, uint32_t parameter, uint32_t colourStart,
                        FilterRecordFields& f) {
    auto set = [&](uint32_t r, uint32_t v) {
        f.registerMask = static_cast<uint8_t>(f.registerMask | (1u << r));
        f.registers[r] = v;
    };
    switch (type) {
    case X86_CALLS:
    case X86_CALLS_JUMPS:
        set(1, blockLength - 4);
        set(3, 0xE8);
        set(5, 0x1000000);
        break;
    case DELTA_CHANNELS:
        set(0, parameter);
        set(2, 2 * blockLength);
        set(5, blockLength - 1);
        break;
    case UPPERCASE_ESCAPE:
        set(2, blockLength);
        set(3, GLOBAL_OUTPUT_SIZE);
        set(5, 2);
        break;
    case RGB_PREDICT:
        set(0, parameter + 3);
        set(1, colourStart);
        break;
    case AUDIO_PREDICT:
        set(0, parameter);
        set(3, GLOBAL_AREA + 0x24);
        break;
    default:
        break;
    }
}

}  // namespace zel
