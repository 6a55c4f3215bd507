// The filter machine: byte code parser and interpreter.
#include "unpack/filter_vm.h"

#include <cstdlib>
#include <cstring>

#include "sys/error_state.h"
#include "sys/byte_order.h"
#include "unpack/crc32.h"
#include "unpack/standard_filters.h"

namespace zel {

// ---------------------------------------------------------------------------
// Bit input

void initBitInput(VmBitInput& in, const uint8_t* data, uint32_t size) {
    // Reading starts at the top bit of byte 0.
    in.data = data;
    in.size = size;
    in.bytePos = 0;
    in.bitPos = 0;
}

uint32_t VmBitInput::peek16() const {
    // Bytes past size read as zero, so overrunning the data gives zero bits instead of an
    // out-of-bounds read.
    uint32_t b0 = bytePos < size ? data[bytePos] : 0;
    uint32_t b1 = bytePos + 1 < size ? data[bytePos + 1] : 0;
    uint32_t b2 = bytePos + 2 < size ? data[bytePos + 2] : 0;
    // The three bytes form a 24-bit window; with bitPos 3 the shift is 5, which leaves window bits
    // 18 down to 3, the 16 not yet consumed.
    return ((b0 << 16 | b1 << 8 | b2) >> (8 - bitPos)) & 0xFFFF;
}

void VmBitInput::skipBits(uint32_t n) {
    uint32_t t = bitPos + n;
    bytePos += t >> 3;
    bitPos = t & 7;
}

uint32_t VmBitInput::readBits(uint32_t n) {
    // n is 0..16; for n 0 the shift by 16 yields 0 and nothing is consumed.
    uint32_t v = peek16() >> (16 - n);
    skipBits(n);
    return v;
}

uint32_t readVmNumber(VmBitInput& in) {
    uint32_t v = in.peek16();
    // The top two bits pick the form: 00 a 4-bit value, 01 an 8-bit one, 10 a 16-bit one, 11 a
    // 32-bit one taken as two 16-bit halves, high first.
    switch (v >> 14) {
    case 0:
        in.skipBits(6);
        // Bits 00 0101 give 5 after 6 bits.
        return (v >> 10) & 0xF;
    case 1:
        if ((v & 0x3C00) == 0) {
            in.skipBits(6);
            // A zero 4-bit field after 01 marks a negative byte: 01 0000 then 0x80 gives
            // 0xFFFFFF80 after 14 bits.
            return 0xFFFFFF00u | in.readBits(8);
        }
        in.skipBits(10);
        // Otherwise the 8 bits after 01 are the value, 10 bits in all.
        return (v >> 6) & 0xFF;
    case 2:
        in.skipBits(2);
        return in.readBits(16);
    default: {
        in.skipBits(2);
        uint32_t high = in.readBits(16);
        return high << 16 | in.readBits(16);
    }
    }
}

// ---------------------------------------------------------------------------
// Byte code

const VmOpcodeShape VM_OPCODE_SHAPES[40] = {
    {2, true},  {2, true},  {2, true},  {2, true},   // MOV CMP ADD SUB
    {1, false}, {1, false}, {1, true},  {1, true},   // JZ JNZ INC DEC
    {1, false}, {2, true},  {2, true},  {2, true},   // JMP XOR AND OR
    {2, true},  {1, false}, {1, false}, {1, false},  // TEST JS JNS JB
    {1, false}, {1, false}, {1, false}, {1, false},  // JBE JA JAE PUSH
    {1, false}, {1, false}, {0, false}, {1, true},   // POP CALL RET NOT
    {2, true},  {2, true},  {2, true},  {1, true},   // SHL SHR SAR NEG
    {0, false}, {0, false}, {0, false}, {0, false},  // PUSHA POPA PUSHF POPF
    {2, false}, {2, false}, {2, true},  {2, true},   // MOVZX MOVSX XCHG MUL
    {2, true},  {2, true},  {2, true},  {0, false},  // DIV ADC SBB NOP
};

// For these opcodes the parser turns an immediate operand into an absolute instruction index.
bool isVmJumpOrCall(uint32_t opcode) {
    switch (opcode) {
    case VM_JZ: case VM_JNZ: case VM_JMP: case VM_JS: case VM_JNS: case VM_JB:
    case VM_JBE: case VM_JA: case VM_JAE: case VM_CALL:
        return true;
    default:
        return false;
    }
}

namespace {

void decodeOperand(VmBitInput& in, bool byteMode, VmOperand& op) {
    // Forms by leading bits: 1rrr register; 00 immediate (8 bits in byte mode, else a number);
    // 010rrr memory at register; 0110rrr memory at register plus a number; 0111 memory at a number
    // alone.
    uint32_t v = in.peek16();
    op.base = NO_BASE;
    op.value = 0;
    op.displacement = 0;
    if (v & 0x8000) {
        op.kind = OPERAND_REGISTER;
        op.base = (v >> 12) & 7;
        // The value mirrors the register index; resolve reads only base for register operands.
        op.value = op.base;
        in.skipBits(4);
    } else if ((v & 0xC000) == 0) {
        op.kind = OPERAND_IMMEDIATE;
        in.skipBits(2);
        op.value = byteMode ? in.readBits(8) : readVmNumber(in);
    } else {
        op.kind = OPERAND_MEMORY;
        if ((v & 0x2000) == 0) {
            op.base = (v >> 10) & 7;
            op.value = op.base;
            in.skipBits(6);
        } else if ((v & 0x1000) == 0) {
            op.base = (v >> 9) & 7;
            op.value = op.base;
            in.skipBits(7);
            op.displacement = readVmNumber(in);
        } else {
            in.skipBits(4);
            // The base stays NO_BASE and value 0, so the address is the displacement alone.
            op.displacement = readVmNumber(in);
        }
    }
}

// A jump or CALL immediate as an absolute instruction index. n is tested as a
// signed number, so a negative offset stays relative; a target that comes out
// negative wraps to a large unsigned index, which ends the program normally.
uint32_t jumpTarget(uint32_t n, uint32_t index) {
    int32_t s = static_cast<int32_t>(n);
    // Worked cases at index 50: n 300 gives 44; 3 gives 53; 10 gives 44; 20 gives 62; 140 gives
    // -74, which wraps; 0xFFFFFF80 gives -78, which wraps too.
    if (s >= 256) return n - 256;
    int32_t offset = s;
    if (s >= 136) offset = s - 264;
    else if (s >= 16) offset = s - 8;
    else if (s >= 8) offset = s - 16;
    return static_cast<uint32_t>(offset) + index;
}

}  // namespace

void freeVmCode(VmCode& code) {
    std::free(code.instructions);
    std::free(code.staticData);
    // Pointers and sizes are cleared, so a later parse or free starts from empty.
    code = VmCode{};
}

void FilterVm::parseProgram(const uint8_t* bytes, uint32_t length, VmCode& code) {
    freeVmCode(code);
    // Every instruction takes 6 bits or more: a bound for the list.
    uint32_t bound = length / 6 * 8 + 8;
    // Zeroed so the operand fields the parser never sets read as zero; length 30 gives 48 entries.
    VmInstruction* list = static_cast<VmInstruction*>(checkedAlloc(bound * sizeof(VmInstruction)));
    std::memset(list, 0, bound * sizeof(VmInstruction));
    uint32_t count = 0;

    VmBitInput in;
    // The parse sees at most VM_CODE_BUFFER bytes of the code.
    initBitInput(in, bytes, length < VM_CODE_BUFFER ? length : VM_CODE_BUFFER);
    uint8_t x = 0;
    // The first byte must equal the XOR of all the rest; if not, or for empty code, the program
    // gets only the final RET.
    for (uint32_t i = 1; i < length; i++) x ^= bytes[i];
    // The check byte itself is skipped.
    in.skipBits(8);

    if (length > 0 && x == bytes[0]) {
        if (recognizeStandardFilters) {
            // The CRC of the whole code, complemented before and after, identifies a standard
            // filter together with its length.
            uint32_t crc = ~crc32Update(0xFFFFFFFFu, bytes, length);
            uint32_t type = findStandardFilter(length, crc);
            if (type != 0) {
                VmInstruction& native = list[count++];
                native.opcode = VM_NATIVE;
                native.op1.kind = OPERAND_NONE;
                native.op1.base = NO_BASE;
                native.op1.value = type;
                native.op2.kind = OPERAND_NONE;
                native.op2.base = NO_BASE;
                // Length 0 makes the static data get no room and stops the byte-code loop, so a
                // recognised filter is one native instruction plus RET.
                length = 0;
            }
        }
        if (in.readBits(1)) {
            // The count read is one less than the static data size.
            uint32_t n = readVmNumber(in) + 1;
            // Bytes are read while bytePos < length, so at most length of them.
            uint32_t room = n < length ? n : length;
            if (room > 0) {
                code.staticData = static_cast<uint8_t*>(checkedAlloc(room));
                // Stops at n bytes or at the end of the code, so staticSize may come out below n.
                while (code.staticSize < n && in.bytePos < length) {
                    code.staticData[code.staticSize++] = static_cast<uint8_t>(in.readBits(8));
                }
            }
        }
        // bound - 1 keeps one entry free for the closing RET.
        while (in.bytePos < length && count < bound - 1) {
            VmInstruction& ins = list[count];
            uint32_t v = in.peek16();
            // 0xxx is a 4-bit opcode 0..7; 1xxxxx is a 6-bit one whose value 32..63 minus 24 gives
            // 8..39, so the shape index always stays inside the 40-entry table.
            if ((v & 0x8000) == 0) {
                ins.opcode = static_cast<uint8_t>(v >> 12);
                in.skipBits(4);
            } else {
                ins.opcode = static_cast<uint8_t>((v >> 10) - 24);
                in.skipBits(6);
            }
            const VmOpcodeShape& shape = VM_OPCODE_SHAPES[ins.opcode];
            // The byte-mode bit is present only for opcodes whose shape allows it.
            ins.byteMode = shape.byteMode ? in.readBits(1) != 0 : false;
            ins.op1.kind = OPERAND_NONE;
            ins.op1.base = NO_BASE;
            ins.op2.kind = OPERAND_NONE;
            ins.op2.base = NO_BASE;
            if (shape.operands >= 1) decodeOperand(in, ins.byteMode, ins.op1);
            if (shape.operands == 2) decodeOperand(in, ins.byteMode, ins.op2);
            // Immediate targets are made absolute once here, from this instruction's index.
            if (shape.operands == 1 && ins.op1.kind == OPERAND_IMMEDIATE && isVmJumpOrCall(ins.opcode)) {
                ins.op1.value = jumpTarget(ins.op1.value, count);
            }
            count++;
        }
    }
    // Always appended, so every program ends with a RET, even an empty or rejected one; the loop
    // bound leaves room for it.
    VmInstruction& ret = list[count++];
    std::memset(&ret, 0, sizeof ret);
    ret.opcode = VM_RET;
    ret.op1.base = NO_BASE;
    ret.op2.base = NO_BASE;

    // The working list is copied down to exactly count entries.
    code.instructions = static_cast<VmInstruction*>(checkedAlloc(count * sizeof(VmInstruction)));
    std::memcpy(code.instructions, list, count * sizeof(VmInstruction));
    code.count = count;
    std::free(list);
}

// ---------------------------------------------------------------------------
// Machine

FilterVm::FilterVm() = default;

FilterVm::~FilterVm() { std::free(memory); }

void FilterVm::allocateMemory() {
    if (memory) return;
    memory = static_cast<uint8_t*>(checkedAlloc(VM_MEMORY_ALLOC));
    // Zeroed once; the memory then persists from one filter run to the next.
    std::memset(memory, 0, VM_MEMORY_ALLOC);
}

uint32_t FilterVm::read32(uint32_t address) const {
    // Addresses wrap through VM_MEMORY_MASK.
    const uint8_t* p = memory + (address & VM_MEMORY_MASK);
    return get32(p);
}

void FilterVm::write32(uint32_t address, uint32_t value) {
    uint8_t* p = memory + (address & VM_MEMORY_MASK);
    put32(p, value);
}

void FilterVm::loadIntoMemory(uint32_t address, const uint8_t* data, uint32_t size) {
    // Nothing is done when the address lies outside memory, or when the data already sits at that
    // address, as a chained filter's output does at 0.
    if (address >= VM_MEMORY_SIZE || data == memory + address) return;
    uint32_t room = VM_MEMORY_SIZE - address;
    // The copy is clipped to the room left in memory; memmove allows a source that overlaps
    // memory.
    std::memmove(memory + address, data, size < room ? size : room);
}

namespace {

// Where an operand lives for one execution: a 32-bit cell (register or the
// operand's own value field) or a memory address.
struct Location {
    uint32_t* cell;
    uint32_t address;
};

// Zero gives ZERO_BIT alone; otherwise only the sign bit is kept, and carry is cleared.
inline uint32_t zeroOrSign(uint32_t r) { return r == 0 ? ZERO_BIT : (r & SIGN_BIT); }

// The jumps: each is taken when some of its flag bits are set (whenSet) or
// when none are (JMP has no bits, so it is always taken).
struct JumpRule {
    VmOpcode opcode;
    bool whenSet;
    uint32_t mask;
};
constexpr JumpRule JUMP_RULES[] = {
    {VM_JMP, false, 0},
    {VM_JZ, true, ZERO_BIT},
    {VM_JNZ, false, ZERO_BIT},
    {VM_JS, true, SIGN_BIT},
    {VM_JNS, false, SIGN_BIT},
    {VM_JB, true, CARRY_BIT},
    {VM_JAE, false, CARRY_BIT},
    {VM_JBE, true, CARRY_BIT | ZERO_BIT},
    {VM_JA, false, CARRY_BIT | ZERO_BIT},
};

// Whether the jump opcode is taken under flags. The rules are searched (nine
// of them) rather than laid out by opcode: programs other than the standard
// filters are rare, and a table by opcode is 350 bytes of every module.
bool jumpTaken(uint8_t opcode, uint32_t flags) {
    for (const JumpRule& r : JUMP_RULES)
        if (r.opcode == opcode) return ((flags & r.mask) != 0) == r.whenSet;
    // Opcodes that are not jumps are never taken.
    return false;
}

inline uint32_t shiftRightArithmetic(uint32_t x, uint32_t n) {
    uint32_t r = x >> n;
    // A negative value gets its vacated top bits set: 0x80000000 shifted by 4 gives 0xF8000000.
    if ((x & SIGN_BIT) && n != 0) r |= ~(0xFFFFFFFFu >> n);
    return r;
}

}  // namespace

bool FilterVm::runProgram(VmInstruction* code, uint32_t count) {
    // Every instruction costs one step, but exhaustion is only tested at a jump, the only way a
    // program can loop.
    int32_t budget = stepLimit;
    uint32_t ip = 0;

    auto resolve = [this](VmOperand& op) {
        Location loc{nullptr, 0};
        if (op.kind == OPERAND_MEMORY) {
            // An absolute operand has NO_BASE and value 0, so only the displacement counts.
            uint32_t base = op.base < 8 ? R[op.base] : op.value;
            loc.address = (base + op.displacement) & VM_MEMORY_MASK;
        } else if (op.kind == OPERAND_REGISTER) {
            loc.cell = &R[op.base & 7];
        } else {
            // Immediates are read from the instruction's own value field; a write to one stays in
            // the stored code for later runs.
            loc.cell = &op.value;
        }
        return loc;
    };
    auto get = [this](const Location& loc, bool byteMode) -> uint32_t {
        // Byte mode reads only the low byte of a register or a single memory byte.
        if (loc.cell) return byteMode ? (*loc.cell & 0xFF) : *loc.cell;
        return byteMode ? memory[loc.address] : read32(loc.address);
    };
    auto put = [this](const Location& loc, bool byteMode, uint32_t v) {
        if (loc.cell) {
            *loc.cell = byteMode ? ((*loc.cell & ~0xFFu) | (v & 0xFF)) : v;
        } else if (byteMode) {
            memory[loc.address] = static_cast<uint8_t>(v);
        } else {
            write32(loc.address, v);
        }
    };

    for (;;) {
        // Running past the last instruction ends the program normally.
        if (ip >= count) return true;
        VmInstruction& ins = code[ip];
        const bool bm = ins.byteMode;
        Location a = resolve(ins.op1);
        Location b = resolve(ins.op2);
        bool jump = false;
        uint32_t target = 0;
        uint32_t& R7 = R[7];

        switch (ins.opcode) {
        case VM_MOV:
            put(a, bm, get(b, bm));
            break;
        case VM_CMP: {
            uint32_t x = get(a, bm);
            uint32_t r = x - get(b, bm);
            // Equal values set only zero; a borrow (r > x) sets carry: 1 - 2 gives 0xFFFFFFFF,
            // which sets carry and sign.
            flags = r == 0 ? ZERO_BIT : ((r > x ? CARRY_BIT : 0) | (r & SIGN_BIT));
            break;
        }
        case VM_ADD: {
            uint32_t x = get(a, bm);
            uint32_t r = x + get(b, bm);
            // Carry is set when the sum wrapped, i.e. r < x.
            flags = r == 0 ? ZERO_BIT : ((r < x ? CARRY_BIT : 0) | (r & SIGN_BIT));
            put(a, bm, r);
            break;
        }
        case VM_SUB: {
            uint32_t x = get(a, bm);
            uint32_t r = x - get(b, bm);
            flags = r == 0 ? ZERO_BIT : ((r > x ? CARRY_BIT : 0) | (r & SIGN_BIT));
            put(a, bm, r);
            break;
        }
        case VM_JMP:
        case VM_JZ:
        case VM_JNZ:
        case VM_JS:
        case VM_JNS:
        case VM_JB:
        case VM_JBE:
        case VM_JA:
        case VM_JAE:
            if (jumpTaken(ins.opcode, flags)) {
                jump = true;
                // An immediate target was made absolute at parse time; a register or memory target
                // is used as an index as it stands.
                target = get(a, false);
            }
            break;
        case VM_INC: {
            uint32_t r = get(a, bm) + 1;
            flags = zeroOrSign(r);
            put(a, bm, r);
            break;
        }
        case VM_DEC: {
            uint32_t r = get(a, bm) - 1;
            flags = zeroOrSign(r);
            put(a, bm, r);
            break;
        }
        case VM_XOR: {
            uint32_t r = get(a, bm) ^ get(b, bm);
            flags = zeroOrSign(r);
            put(a, bm, r);
            break;
        }
        case VM_AND: {
            uint32_t r = get(a, bm) & get(b, bm);
            flags = zeroOrSign(r);
            put(a, bm, r);
            break;
        }
        case VM_OR: {
            uint32_t r = get(a, bm) | get(b, bm);
            flags = zeroOrSign(r);
            put(a, bm, r);
            break;
        }
        case VM_TEST:
            flags = zeroOrSign(get(a, bm) & get(b, bm));
            break;
        case VM_PUSH:
            // The location was resolved above; R7 changes, then op1 is read.
            R7 -= 4;
            write32(R7, get(a, false));
            break;
        case VM_POP:
            put(a, false, read32(R7));
            R7 += 4;
            break;
        case VM_CALL:
            R7 -= 4;
            // The pushed return address is the next instruction's index.
            write32(R7, ip + 1);
            jump = true;
            target = get(a, false);
            break;
        case VM_RET:
            // A RET whose stack pointer is at or above the top of memory ends the program, as the
            // outermost RET does with R7 at its start value.
            if (R7 >= VM_MEMORY_SIZE) return true;
            jump = true;
            target = read32(R7);
            R7 += 4;
            break;
        case VM_NOT:
            put(a, bm, ~get(a, bm));
            break;
        case VM_SHL: {
            uint32_t x = get(a, bm), n = get(b, bm);
            uint32_t r = x << (n & 31);
            // Carry is the last bit shifted out, bit 32 - n of x: n 1 takes bit 31.
            flags = ((x << ((n - 1) & 31)) >> 31) | zeroOrSign(r);
            put(a, bm, r);
            break;
        }
        case VM_SHR: {
            uint32_t x = get(a, bm), n = get(b, bm);
            uint32_t r = x >> (n & 31);
            // Carry is the last bit shifted out: x 6 and n 2 give r 1 with carry 1.
            flags = ((x >> ((n - 1) & 31)) & 1) | zeroOrSign(r);
            put(a, bm, r);
            break;
        }
        case VM_SAR: {
            uint32_t x = get(a, bm), n = get(b, bm);
            uint32_t r = shiftRightArithmetic(x, n & 31);
            flags = ((x >> ((n - 1) & 31)) & 1) | zeroOrSign(r);
            put(a, bm, r);
            break;
        }
        case VM_NEG: {
            uint32_t r = 0u - get(a, bm);
            // Carry is set for any nonzero operand.
            flags = r == 0 ? ZERO_BIT : (CARRY_BIT | (r & SIGN_BIT));
            put(a, bm, r);
            break;
        }
        case VM_PUSHA: {
            uint32_t base = R7;
            // R0 goes just below R7 and R7 lowest; R7 then points at the last value written.
            for (uint32_t i = 0; i < 8; i++) write32(base - 4 * (i + 1), R[i]);
            R7 = base - 32;
            break;
        }
        case VM_POPA: {
            uint32_t base = R7;
            // R7 is reloaded from the lowest slot, its value from before PUSHA, so the stack
            // pointer returns to where it was.
            for (uint32_t i = 0; i < 8; i++) R[7 - i] = read32(base + 4 * i);
            break;
        }
        case VM_PUSHF:
            R7 -= 4;
            write32(R7, flags);
            break;
        case VM_POPF:
            flags = read32(R7);
            R7 += 4;
            break;
        case VM_MOVZX:
            put(a, false, get(b, true));
            break;
        case VM_MOVSX:
            // The low byte is sign-extended: 0x80 gives 0xFFFFFF80.
            put(a, false, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(get(b, true)))));
            break;
        case VM_XCHG: {
            uint32_t x = get(a, bm), y = get(b, bm);
            put(a, bm, y);
            put(b, bm, x);
            break;
        }
        case VM_MUL:
            put(a, bm, get(a, bm) * get(b, bm));
            break;
        case VM_DIV: {
            uint32_t d = get(b, bm);
            // A zero divisor leaves the destination unchanged.
            if (d != 0) put(a, bm, get(a, bm) / d);
            break;
        }
        case VM_ADC: {
            uint32_t c = flags & CARRY_BIT;
            uint32_t x = get(a, bm);
            uint32_t r = x + get(b, bm) + c;
            flags = r == 0 ? ZERO_BIT
                           : (((r < x || (r == x && c)) ? CARRY_BIT : 0) | (r & SIGN_BIT));
            put(a, bm, r);
            break;
        }
        case VM_SBB: {
            uint32_t c = flags & CARRY_BIT;
            uint32_t x = get(a, bm);
            uint32_t r = x - get(b, bm) - c;
            flags = r == 0 ? ZERO_BIT
                           : (((r > x || (r == x && c)) ? CARRY_BIT : 0) | (r & SIGN_BIT));
            put(a, bm, r);
            break;
        }
        case VM_NATIVE:
            // The standard filter type was set at parse time in op1.value.
            runNativeFilter(ins.op1.value);
            break;
        default:  // NOP and any other value
            break;
        }

        // Straight-line steps still use up budget, but they cannot end the run.
        if (!jump) {
            ip++;
            budget--;
            continue;
        }
        // A target past the end, including a wrapped negative one, ends the program normally.
        if (target >= count) return true;
        // An exhausted budget returns false, and executeFilter then disables the program.
        if (--budget <= 0) return false;
        ip = target;
    }
}

}  // namespace zel
