// The filter machine: numbers, byte code, jumps, budget, instructions, flags.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "pack/filter_assembler.h"
#include "unpack/filter_vm.h"

namespace zel {
namespace {

// Owns a VM with allocated memory and one parsed program, freeing the parsed code on destruction.
struct Machine {
    FilterVm vm;
    VmCode code{};
    Machine() { vm.allocateMemory(); }
    ~Machine() { freeVmCode(code); }

    void load(const std::vector<uint8_t>& bytes) {
        vm.parseProgram(bytes.data(), static_cast<uint32_t>(bytes.size()), code);
    }
    void load(VmAssembler& as) { load(as.finish()); }
    bool run() {
        // Each run resets R7 to the memory end as the stack top; tests needing another R7 call
        // runProgram directly.
        vm.R[7] = VM_MEMORY_SIZE;
        return vm.runProgram(code.instructions, code.count);
    }
};

// Each case gives the value and the bits its encoding takes: 6 for 0..15, 10 for one byte, 14 for
// 0xFFFFFF00..0xFFFFFFFF, 18 for 16 bits and 34 otherwise.
TEST(VmNumber, EveryFormDecodes) {
    struct Case {
        uint32_t value;
        uint32_t bits;
    } cases[] = {{0, 6},       {15, 6},          {16, 10},          {255, 10},         {0xFFFFFF00u, 14},
                 {0xFFFFFFFFu, 14}, {256, 18},   {0xFFFF, 18},      {0x10000, 34},     {0xFFFFFEFFu, 34}};
    for (const Case& c : cases) {
        VmBitWriter w;
        w.putVmNumber(c.value);
        // Three marker bits right after the number show the reader stopped exactly at its end.
        w.putBits(0x5, 3);  // the reader must stop exactly at the end of the number
        VmBitInput in;
        initBitInput(in, w.bytes().data(), static_cast<uint32_t>(w.bytes().size()));
        EXPECT_EQ(readVmNumber(in), c.value) << c.value;
        // Consumed bits are counted as whole bytes times 8 plus the bit offset.
        EXPECT_EQ(in.bytePos * 8 + in.bitPos, c.bits) << c.value;
        EXPECT_EQ(in.readBits(3), 5u);
    }
    // 01 0000 then eight bits: 0xFFFFFF00 OR those bits.
    const uint8_t negative[] = {0x40, 0x1C};  // 01 0000 00 0111 00..
    VmBitInput in;
    initBitInput(in, negative, 2);
    EXPECT_EQ(readVmNumber(in), 0xFFFFFF07u);
    // Bits past the end read as zeros.
    initBitInput(in, negative, 0);
    // An input of length 0 reads as all zeros, so the number is 0.
    EXPECT_EQ(readVmNumber(in), 0u);
}

// Each case places a jump at instruction index at and gives the index its encoded immediate must
// become after parsing.
TEST(VmParse, JumpImmediatesBecomeInstructionIndexes) {
    struct Case {
        uint32_t encoded;
        uint32_t at;
        uint32_t target;
    } cases[] = {
        {9, 10, 3},      // 8..15: n - 16
        {300, 10, 44},   // >= 256: absolute n - 256
        {3, 10, 13},     // 0..7: offset itself
        {20, 10, 22},    // 16..135: n - 8
        {250, 30, 16},   // 136..255: n - 264 = -14
        {0xFFFFFFFEu, 1, 0xFFFFFFFFu},  // negative stays relative: 1 - 2
    };
    for (const Case& c : cases) {
        VmAssembler as;
        for (uint32_t i = 0; i < c.at; i++) as.emit(VM_NOP);
        // jumpRaw writes the immediate as given, so the parser's conversion can be checked
        // directly.
        as.jumpRaw(VM_JMP, c.encoded);
        Machine m;
        m.load(as);
        ASSERT_GE(m.code.count, c.at + 2);  // the last byte's spare bits decode too
        EXPECT_EQ(m.code.instructions[c.at].op1.value, c.target) << c.encoded;
    }
    // A register operand of a jump is not converted; CALL immediates are.
    VmAssembler as;
    as.emit(VM_JMP, reg(3));
    as.jumpRaw(VM_CALL, 9);
    Machine m;
    m.load(as);
    EXPECT_EQ(m.code.instructions[0].op1.kind, OPERAND_REGISTER);
    // CALL 9 at index 1 uses the 8..15 rule: 9 - 16 = -7, giving 1 - 7 = -6, which is 0xFFFFFFFA.
    EXPECT_EQ(m.code.instructions[1].op1.value, 0xFFFFFFFAu);
}

TEST(VmParse, WrongCheckByteGivesReturnAlone) {
    VmAssembler as;
    as.emit(VM_MOV, reg(0), imm(5));
    std::vector<uint8_t> code = as.finish();
    // Flipping one bit of the first byte, the check byte, makes the parser discard the code.
    code[0] ^= 1;
    Machine m;
    m.load(code);
    ASSERT_EQ(m.code.count, 1u);
    EXPECT_EQ(m.code.instructions[0].opcode, VM_RET);
}

TEST(VmParse, StaticDataAndOperandForms) {
    VmAssembler as;
    as.emit(VM_MOV, true, mem(2, 0x30), imm(0x1AB));  // byte mode immediate keeps 8 bits
    as.emit(VM_ADD, memAt(0x3C020), mem(5));
    Machine m;
    // Static data 1, 2, 3 follows the code and must come back as the program's static data.
    m.load(as.finish({1, 2, 3}));
    ASSERT_EQ(m.code.staticSize, 3u);
    EXPECT_EQ(m.code.staticData[2], 3);
    ASSERT_EQ(m.code.count, 3u);
    const VmInstruction& a = m.code.instructions[0];
    EXPECT_TRUE(a.byteMode);
    EXPECT_EQ(a.op1.kind, OPERAND_MEMORY);
    EXPECT_EQ(a.op1.base, 2);
    EXPECT_EQ(a.op1.displacement, 0x30u);
    // Only the low byte 0xAB of 0x1AB is kept.
    EXPECT_EQ(a.op2.value, 0xABu);
    const VmInstruction& b = m.code.instructions[1];
    // memAt has no base register, only the displacement, while mem(5) uses R5 as its base.
    EXPECT_EQ(b.op1.base, NO_BASE);
    EXPECT_EQ(b.op1.displacement, 0x3C020u);
    EXPECT_EQ(b.op2.base, 5);
}

TEST(VmRun, EndingsAndBudget) {
    {
        SCOPED_TRACE("jump past the end ends normally");
        VmAssembler as;
        // 256 + 50 encodes absolute index 50, past the last instruction, so the run ends before
        // the MOV.
        as.jumpRaw(VM_JMP, 256 + 50);
        as.emit(VM_MOV, reg(0), imm(1));
        Machine m;
        m.load(as);
        m.vm.R[0] = 0;
        EXPECT_TRUE(m.run());
        EXPECT_EQ(m.vm.R[0], 0u);
    }
    {
        SCOPED_TRACE("a negative target ends normally");
        VmAssembler as;
        as.jumpRaw(VM_JMP, 0xFFFFFF00u);
        Machine m;
        m.load(as);
        EXPECT_TRUE(m.run());
    }
    {
        SCOPED_TRACE("RET on an empty stack ends normally");
        VmAssembler as;
        as.emit(VM_RET);
        as.emit(VM_MOV, reg(0), imm(1));
        Machine m;
        m.load(as);
        m.vm.R[0] = 0;
        EXPECT_TRUE(m.run());
        EXPECT_EQ(m.vm.R[0], 0u);
    }
    {
        SCOPED_TRACE("a tight loop fails");
        VmAssembler as;
        int self = as.newLabel();
        as.bind(self);
        as.jump(VM_JMP, self);
        Machine m;
        m.load(as);
        // A jump to itself never ends and must fail once the budget runs out.
        EXPECT_FALSE(m.run());
    }
    // DEC + taken JNZ costs two steps, tested at the jump: 12,500,000
    // rounds leave a budget of 2 at the last taken jump, one more exhausts it.
    for (uint32_t rounds : {12500000u, 12500001u}) {
        VmAssembler as;
        int loop = as.newLabel();
        as.bind(loop);
        // R0 counts the rounds down; the loop leaves when DEC reaches zero.
        as.emit(VM_DEC, reg(0));
        as.jump(VM_JNZ, loop);
        Machine m;
        m.load(as);
        m.vm.R[0] = rounds;
        EXPECT_EQ(m.run(), rounds == 12500000u) << rounds;
    }
}

// Runs one two-operand instruction on R0 and R1 and checks R0 and the flags.
struct AluCase {
    const char* name;
    uint32_t opcode;
    bool byteMode;
    uint32_t a, b, flagsIn;
    uint32_t result, flags;
};

TEST(VmRun, ArithmeticAndFlags) {
    // Short names for the three flag bits used in the tables.
    const uint32_t C = CARRY_BIT, Z = ZERO_BIT, S = SIGN_BIT;
    const AluCase cases[] = {
        {"ADD zero result sets ZERO alone", VM_ADD, false, 0xFFFFFFFFu, 1, 0, 0, Z},
        {"ADD carry", VM_ADD, false, 0xFFFFFFFFu, 2, 0, 1, C},
        {"ADD sign", VM_ADD, false, 0x7FFFFFFFu, 1, 0, 0x80000000u, S},
        {"ADD byte 0x80+0x80 stores 0 without ZERO", VM_ADD, true, 0x80, 0x80, 0, 0, 0},
        {"ADD byte keeps upper register bits", VM_ADD, true, 0x12345680, 0x80, 0, 0x12345600, 0},
        {"SUB borrow", VM_SUB, false, 1, 2, 0, 0xFFFFFFFFu, C | S},
        {"SUB equal", VM_SUB, false, 7, 7, C, 0, Z},
        {"CMP leaves op1", VM_CMP, false, 1, 2, 0, 1, C | S},
        {"ADC with carry to zero", VM_ADC, false, 0xFFFFFFFFu, 0, C, 0, Z},
        {"ADC r == op1 with carry", VM_ADC, false, 5, 0xFFFFFFFFu, C, 5, C},
        {"SBB r == op1 with carry", VM_SBB, false, 5, 0xFFFFFFFFu, C, 5, C},
        {"SBB plain", VM_SBB, false, 5, 3, C, 1, 0},
        {"XOR clears carry", VM_XOR, false, 0xF0, 0x0F, C, 0xFF, 0},
        {"AND zero", VM_AND, false, 0xF0, 0x0F, C, 0, Z},
        {"OR sign", VM_OR, false, 0x80000000u, 1, 0, 0x80000001u, S},
        {"TEST flags only", VM_TEST, false, 0x80000000u, 0x80000000u, 0, 0x80000000u, S},
        {"SHL by 0 keeps op1, carry is bit 0", VM_SHL, false, 0x81, 0, 0, 0x81, C},
        {"SHL by 1", VM_SHL, false, 0x80000001u, 1, 0, 2, C},
        {"SHL by 32 is by 0", VM_SHL, false, 6, 32, 0, 6, 0},
        {"SHR", VM_SHR, false, 0x80000003u, 1, 0, 0x40000001u, C},
        {"SAR keeps the sign", VM_SAR, false, 0x80000002u, 1, 0, 0xC0000001u, S},
        {"MUL low bits", VM_MUL, false, 0x10000, 0x10001, 0, 0x10000, 0},
        {"DIV unsigned", VM_DIV, false, 0xFFFFFFFFu, 16, 0, 0x0FFFFFFF, 0},
        {"DIV by zero leaves op1", VM_DIV, false, 1234, 0, S, 1234, S},
        {"MOVZX", VM_MOVZX, false, 0, 0x1F0, 0, 0xF0, 0},
        {"MOVSX", VM_MOVSX, false, 0, 0x1F0, 0, 0xFFFFFFF0u, 0},
        {"MOV byte", VM_MOV, true, 0xAABBCCDDu, 0x11223344u, 0, 0xAABBCC44u, 0},
    };
    for (const AluCase& c : cases) {
        VmAssembler as;
        // emit with byteMode applies the instruction to R0 with R1 as its source.
        as.emit(c.opcode, c.byteMode, reg(0), reg(1));
        Machine m;
        m.load(as);
        m.vm.R[0] = c.a;
        m.vm.R[1] = c.b;
        // Preset flags show which instructions keep the carry and which clear it.
        m.vm.flags = c.flagsIn;
        EXPECT_TRUE(m.run());
        EXPECT_EQ(m.vm.R[0], c.result) << c.name;
        EXPECT_EQ(m.vm.flags, c.flags) << c.name;
    }
}

// Same table layout as above; b is unused and only R0 is operated on.
TEST(VmRun, OneOperandInstructions) {
    const uint32_t C = CARRY_BIT, Z = ZERO_BIT, S = SIGN_BIT;
    const AluCase cases[] = {
        {"INC to zero", VM_INC, false, 0xFFFFFFFFu, 0, C, 0, Z},
        {"INC byte 0xFF stores 0, result 0x100 not zero", VM_INC, true, 0xFF, 0, 0, 0, 0},
        {"DEC sign", VM_DEC, false, 0, 0, 0, 0xFFFFFFFFu, S},
        {"NEG", VM_NEG, false, 5, 0, 0, 0xFFFFFFFBu, C | S},
        {"NEG zero", VM_NEG, false, 0, 0, C, 0, Z},
        {"NOT leaves flags", VM_NOT, false, 0, 0, C, 0xFFFFFFFFu, C},
    };
    for (const AluCase& c : cases) {
        VmAssembler as;
        as.emit(c.opcode, c.byteMode, reg(0));
        Machine m;
        m.load(as);
        m.vm.R[0] = c.a;
        m.vm.flags = c.flagsIn;
        EXPECT_TRUE(m.run());
        EXPECT_EQ(m.vm.R[0], c.result) << c.name;
        EXPECT_EQ(m.vm.flags, c.flags) << c.name;
    }
}

TEST(VmRun, ConditionalJumps) {
    const uint32_t C = CARRY_BIT, Z = ZERO_BIT, S = SIGN_BIT;
    struct Case {
        uint32_t opcode;
        uint32_t flags;
        bool taken;
    } cases[] = {{VM_JZ, Z, true},    {VM_JZ, 0, false},   {VM_JNZ, 0, true},  {VM_JS, S, true},
                 {VM_JNS, S, false},  {VM_JB, C, true},    {VM_JB, Z, false},  {VM_JBE, Z, true},
                 {VM_JBE, C, true},   {VM_JBE, S, false},  {VM_JA, 0, true},   {VM_JA, C, false},
                 {VM_JAE, Z, true},   {VM_JAE, C, false}};
    for (const Case& c : cases) {
        VmAssembler as;
        int skip = as.newLabel();
        // POPF loads the case's flags from the word at R7; a taken jump skips the MOV, so R0 stays
        // 0.
        as.emit(VM_POPF);
        as.jump(c.opcode, skip);
        as.emit(VM_MOV, reg(0), imm(1));
        as.bind(skip);
        as.emit(VM_RET);
        Machine m;
        m.load(as);
        m.vm.R[0] = 0;
        // The flags word sits at 0x3FFFC, and R7 points there so POPF reads it.
        m.vm.write32(0x3FFFC, c.flags);
        m.vm.R[7] = 0x3FFFC;
        EXPECT_TRUE(m.vm.runProgram(m.code.instructions, m.code.count));
        EXPECT_EQ(m.vm.R[0], c.taken ? 0u : 1u) << c.opcode << " " << c.flags;
    }
}

TEST(VmRun, StackInstructions) {
    {
        SCOPED_TRACE("PUSHA then POPA restores all eight registers");
        VmAssembler as;
        // PUSHA stores eight words, so R0 lands at the top minus 4 and R7 at the top minus 32.
        as.emit(VM_PUSHA);
        // Only R0..R6 are overwritten; changing R7 would move the stack POPA reads from.
        for (uint8_t r = 0; r < 7; r++) as.emit(VM_MOV, reg(r), imm(0x99));
        as.emit(VM_POPA);
        Machine m;
        m.load(as);
        for (uint32_t r = 0; r < 7; r++) m.vm.R[r] = 100 + r;
        EXPECT_TRUE(m.run());
        for (uint32_t r = 0; r < 7; r++) EXPECT_EQ(m.vm.R[r], 100 + r);
        EXPECT_EQ(m.vm.R[7], VM_MEMORY_SIZE);
        EXPECT_EQ(m.vm.read32(VM_MEMORY_SIZE - 4), 100u);             // R0 first, just below R7
        EXPECT_EQ(m.vm.read32(VM_MEMORY_SIZE - 32), VM_MEMORY_SIZE);  // R7 last
    }
    {
        SCOPED_TRACE("CALL and RET, PUSH and POP, PUSHF and POPF");
        VmAssembler as;
        int sub = as.newLabel();
        // CALL pushes the return index 1; after RET comes back to 1, POP R1 takes the original
        // copy, so R1 is 1, and the final RET on an empty stack ends the run.
        as.jump(VM_CALL, sub);
        as.emit(VM_POP, reg(1));
        as.emit(VM_RET);
        as.bind(sub);
        as.emit(VM_PUSH, imm(77));
        as.emit(VM_POP, reg(0));
        as.emit(VM_PUSHF);
        as.emit(VM_POPF);
        as.emit(VM_PUSH, imm(55));
        as.emit(VM_POP, memAt(0x100));
        as.emit(VM_PUSH, mem(7));  // the return address, read at the old R7
        as.emit(VM_RET);           // to the pushed copy, which is popped at instruction 1
        Machine m;
        m.load(as);
        m.vm.flags = ZERO_BIT;
        EXPECT_TRUE(m.run());
        EXPECT_EQ(m.vm.R[0], 77u);
        EXPECT_EQ(m.vm.R[1], 1u);
        EXPECT_EQ(m.vm.flags, ZERO_BIT);
        EXPECT_EQ(m.vm.read32(0x100), 55u);
        EXPECT_EQ(m.vm.R[7], VM_MEMORY_SIZE);
    }
    {
        SCOPED_TRACE("PUSH R7 stores R7 after the decrement; POP R7 then adds 4");
        VmAssembler as;
        // At R7 0x1000, PUSH lowers R7 to 0xFFC and stores that value; POP loads 0xFFC and then
        // adds 4, giving 0x1000 again.
        as.emit(VM_PUSH, reg(7));
        as.emit(VM_POP, reg(7));
        as.emit(VM_MOV, reg(0), reg(7));
        // Puts R7 back to the memory end after the test has read it into R0.
        as.emit(VM_MOV, reg(7), imm(VM_MEMORY_SIZE));
        Machine m;
        m.load(as);
        m.vm.R[7] = 0x1000;
        EXPECT_TRUE(m.vm.runProgram(m.code.instructions, m.code.count));
        EXPECT_EQ(m.vm.read32(0xFFC), 0xFFCu);
        EXPECT_EQ(m.vm.R[0], 0x1000u);
    }
}

TEST(VmRun, MemoryAddressesWrapInside) {
    VmAssembler as;
    // 0xFFFFFFFF + 0x10 wraps in 32 bits to 0xF.
    as.emit(VM_MOV, mem(1, 0x10), imm(0xA1B2C3D4u));  // R1 + 0x10 wraps to 0x0000F
    as.emit(VM_MOV, memAt(0x3FFFF), imm(0x11223344));  // uses the spare bytes
    as.emit(VM_MOV, reg(2), memAt(0x3FFFF));
    Machine m;
    m.load(as);
    m.vm.R[1] = 0xFFFFFFFFu;
    EXPECT_TRUE(m.run());
    EXPECT_EQ(m.vm.read32(0xF), 0xA1B2C3D4u);
    EXPECT_EQ(m.vm.memory[0x3FFFF], 0x44);
    EXPECT_EQ(m.vm.R[2], 0x11223344u);
}

TEST(VmRun, WrittenImmediatesStayChanged) {
    VmAssembler as;
    // The immediate is exchanged too: after the first run R0 is 7 and the stored immediate is 100,
    // which the second run puts into R0.
    as.emit(VM_XCHG, reg(0), imm(7));
    Machine m;
    m.load(as);
    m.vm.R[0] = 100;
    EXPECT_TRUE(m.run());
    EXPECT_EQ(m.vm.R[0], 7u);
    m.vm.R[0] = 0;
    EXPECT_TRUE(m.run());
    EXPECT_EQ(m.vm.R[0], 100u);
}

TEST(VmMemory, LoadIntoMemoryClips) {
    FilterVm vm;
    vm.allocateMemory();
    // Allocation zeroes every byte, including those past VM_MEMORY_SIZE.
    for (uint32_t i = 0; i < VM_MEMORY_ALLOC; i++) ASSERT_EQ(vm.memory[i], 0) << i;
    std::vector<uint8_t> data(64, 0xEE);
    // A load at 8 bytes below the end copies only those 8 bytes; the byte at VM_MEMORY_SIZE stays
    // zero.
    vm.loadIntoMemory(VM_MEMORY_SIZE - 8, data.data(), 64);
    EXPECT_EQ(vm.memory[VM_MEMORY_SIZE - 1], 0xEE);
    EXPECT_EQ(vm.memory[VM_MEMORY_SIZE], 0);
    // A load that starts at the end copies nothing.
    vm.loadIntoMemory(VM_MEMORY_SIZE, data.data(), 64);
    EXPECT_EQ(vm.memory[VM_MEMORY_SIZE], 0);
    vm.loadIntoMemory(4, vm.memory + 4, 16);  // already there: nothing moves
    // The source is the memory's own last 8 bytes, all 0xEE, copied to address 0.
    vm.loadIntoMemory(0, vm.memory + VM_MEMORY_SIZE - 8, 8);
    EXPECT_EQ(vm.memory[7], 0xEE);
}

}  // namespace
}  // namespace zel
