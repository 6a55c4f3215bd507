// The filter machine: a small 32-bit machine with eight registers, three
// flags and 256 KB of memory on which filter programs run.
//
// Programs arrive as bit-packed byte code (parseProgram) and are decoded once
// into fixed-size instruction records; runProgram interprets them under a
// budget of STEP_LIMIT steps. Byte code whose length and CRC-32 match one of
// the standard filters becomes a single NATIVE instruction (standard_filters).
#pragma once
#include <cstddef>
#include <cstdint>

namespace zel {

constexpr uint32_t VM_MEMORY_SIZE = 0x40000;
constexpr uint32_t VM_MEMORY_MASK = 0x3FFFF;
constexpr uint32_t VM_MEMORY_ALLOC = 0x40004;  // 4 spare bytes for a 32-bit access at the top
constexpr uint32_t GLOBAL_AREA = 0x3C000;
constexpr uint32_t GLOBAL_AREA_SIZE = 0x2000;
constexpr uint32_t GLOBAL_OUTPUT_SIZE = 0x3C01C;
constexpr uint32_t GLOBAL_OUTPUT_POS = 0x3C020;
constexpr uint32_t GLOBAL_FIXED_SIZE = 0x40;
constexpr int32_t STEP_LIMIT = 25000000;
// The parse input holds at most this many bytes of a program.
constexpr uint32_t VM_CODE_BUFFER = 0x8000;

constexpr uint32_t CARRY_BIT = 0x1;
constexpr uint32_t ZERO_BIT = 0x2;
constexpr uint32_t SIGN_BIT = 0x80000000u;

enum VmOpcode : uint8_t {
    VM_MOV, VM_CMP, VM_ADD, VM_SUB, VM_JZ, VM_JNZ, VM_INC, VM_DEC,
    VM_JMP, VM_XOR, VM_AND, VM_OR, VM_TEST, VM_JS, VM_JNS, VM_JB,
    VM_JBE, VM_JA, VM_JAE, VM_PUSH, VM_POP, VM_CALL, VM_RET, VM_NOT,
    VM_SHL, VM_SHR, VM_SAR, VM_NEG, VM_PUSHA, VM_POPA, VM_PUSHF, VM_POPF,
    VM_MOVZX, VM_MOVSX, VM_XCHG, VM_MUL, VM_DIV, VM_ADC, VM_SBB, VM_NOP,
    VM_NATIVE,
};

enum VmOperandKind : uint8_t { OPERAND_NONE, OPERAND_REGISTER, OPERAND_IMMEDIATE, OPERAND_MEMORY };

constexpr uint8_t NO_BASE = 8;

// How many operands an opcode decodes and whether it reads a byte-mode bit.
struct VmOpcodeShape {
    uint8_t operands;
    bool byteMode;
};
extern const VmOpcodeShape VM_OPCODE_SHAPES[40];
bool isVmJumpOrCall(uint32_t opcode);

// An operand. Its cell (the 32-bit value a register or immediate operand
// is, or that a memory operand adds its displacement to) is the register
// `base` when base < 8, otherwise the operand's own value field: the
// immediate itself, or 0 for an absolute memory address. An instruction that
// writes its immediate thus changes the program for later runs.
struct VmOperand {
    VmOperandKind kind;
    uint8_t base;
    uint32_t value;
    uint32_t displacement;
};

struct VmInstruction {
    uint8_t opcode;
    bool byteMode;
    VmOperand op1;
    VmOperand op2;
};

// A parsed program: its instructions (ending with the appended RET) and its
// static data. Owned by a FilterProgram of the filter records.
struct VmCode {
    VmInstruction* instructions;
    uint32_t count;
    uint8_t* staticData;
    uint32_t staticSize;
};

void freeVmCode(VmCode& code);

// Most-significant-bit-first reader over a fixed byte span. Bits past the
// span read as zeros, so a field that runs past the end of a program or
// record yields zeros and never reads outside the buffer.
struct VmBitInput {
    const uint8_t* data;
    uint32_t size;
    uint32_t bytePos;
    uint32_t bitPos;

    uint32_t peek16() const;
    void skipBits(uint32_t n);
    uint32_t readBits(uint32_t n);  // n = 1..16
};

void initBitInput(VmBitInput& in, const uint8_t* data, uint32_t size);

// The variable-length number of byte code and filter records.
uint32_t readVmNumber(VmBitInput& in);

class FilterVm {
public:
    FilterVm();
    ~FilterVm();
    FilterVm(const FilterVm&) = delete;
    FilterVm& operator=(const FilterVm&) = delete;

    // Allocates the zeroed memory once; later calls do nothing.
    void allocateMemory();
    bool hasMemory() const { return memory != nullptr; }

    // Decodes byte code into code (instructions and static data).
    void parseProgram(const uint8_t* bytes, uint32_t length, VmCode& code);

    // True when the program ended normally, false when its budget ran out.
    bool runProgram(VmInstruction* instructions, uint32_t count);

    void loadIntoMemory(uint32_t address, const uint8_t* data, uint32_t size);

    // The standard filters working on memory and registers (standard_filters.cpp).
    void runNativeFilter(uint32_t type);

    uint32_t read32(uint32_t address) const;
    void write32(uint32_t address, uint32_t value);

    uint8_t* memory = nullptr;
    uint32_t R[8] = {};
    uint32_t flags = 0;
    // Recognition of standard filters by length and CRC-32; turned off only
    // by tests that compare the interpreter with the native filters.
    bool recognizeStandardFilters = true;
    // The step budget of a run; lowered only by the fuzz target, which
    // reaches the same paths sooner that way.
    int32_t stepLimit = STEP_LIMIT;
};

}  // namespace zel
