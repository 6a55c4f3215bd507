/*
 * Builds deterministic inputs for the filter tests: byte patterns shaped for the x86, audio and
 * image filters, a small VM program assembled with VmAssembler, and the UTF-16LE bytes of a
 * string. Only x86LikeCode depends on the caller's random generator; the other builders depend on
 * their arguments alone.
 */
#include "support/sample_data.h"

#include <cmath>
#include <cstring>

#include "pack/filter_assembler.h"

namespace zel::test {

std::vector<uint8_t> x86LikeCode(std::mt19937& rng, size_t n) {
    std::vector<uint8_t> b(n);
    // Filler bytes stay below 0x40, so they never equal 0xE8 or 0xE9 by chance.
    for (uint8_t& x : b) x = static_cast<uint8_t>(rng() % 64);
    // The condition i + 5 < n keeps each opcode and its 4-byte offset inside the buffer. Steps
    // between opcodes vary from 4 to 27 bytes.
    for (size_t i = 0; i + 5 < n; i += 4 + rng() % 24) {
        b[i] = (rng() % 3) ? 0xE8 : 0xE9;
        int32_t target = static_cast<int32_t>(rng() % n);
        // The offset is relative to the end of the 5-byte instruction: an opcode at 100 aiming at
        // 40 stores 40 - 105 = -65.
        int32_t rel = target - static_cast<int32_t>(i + 5);
        std::memcpy(&b[i + 1], &rel, 4);
    }
    return b;
}

std::vector<uint8_t> wavStereo16(size_t frames) {
    // The layout is a 44-byte header, then 4 bytes per frame holding two 16-bit samples. The RIFF
    // size field at offset 4 is left zero.
    std::vector<uint8_t> b(44 + frames * 4);
    std::memcpy(&b[0], "RIFF", 4);
    std::memcpy(&b[8], "WAVEfmt ", 8);
    b[16] = 16;
    b[20] = 1;   // PCM
    b[22] = 2;   // stereo
    b[32] = 4;   // block align
    b[34] = 16;  // bits
    std::memcpy(&b[36], "data", 4);
    uint32_t dataSize = static_cast<uint32_t>(frames * 4);
    std::memcpy(&b[40], &dataSize, 4);
    for (size_t i = 0; i < frames; i++) {
        int16_t l = static_cast<int16_t>(9000 * std::sin(i * 0.01));
        int16_t r = static_cast<int16_t>(7000 * std::sin(i * 0.013 + 1));
        std::memcpy(&b[44 + 4 * i], &l, 2);
        std::memcpy(&b[46 + 4 * i], &r, 2);
    }
    return b;
}

std::vector<uint8_t> bmpFile(uint32_t width, uint32_t height) {
    // Each row is padded to a multiple of 4 bytes: width 5 needs 15 bytes, rounded up to 16.
    uint32_t row = (width * 3 + 3) / 4 * 4;
    std::vector<uint8_t> b(54 + size_t(row) * height);
    b[0] = 'B';
    b[1] = 'M';
    b[10] = 54;
    b[14] = 40;
    std::memcpy(&b[18], &width, 4);
    std::memcpy(&b[22], &height, 4);
    b[26] = 1;
    b[28] = 24;
    for (uint32_t y = 0; y < height; y++) {
        for (uint32_t x = 0; x < width * 3; x++) {
            b[54 + size_t(y) * row + x] = static_cast<uint8_t>(x / 3 + y * 2 + (x % 3) * 50 + (x * y) % 5);
        }
    }
    return b;
}

std::vector<uint8_t> addOneProgram() {
    VmAssembler as;
    int loop = as.newLabel(), done = as.newLabel();
    as.emit(VM_MOV, reg(0), imm(0));
    as.bind(loop);
    as.emit(VM_CMP, reg(0), reg(4));
    as.jump(VM_JAE, done);
    as.emit(VM_INC, true, mem(0));
    as.emit(VM_INC, reg(0));
    as.jump(VM_JMP, loop);
    as.bind(done);
    as.emit(VM_RET);
    return as.finish();
}

std::vector<uint8_t> utf16leBytes(const std::u16string& s) {
    std::vector<uint8_t> out;
    for (char16_t u : s) {
        out.push_back(static_cast<uint8_t>(u));
        out.push_back(static_cast<uint8_t>(u >> 8));
    }
    return out;
}

}  // namespace zel::test
