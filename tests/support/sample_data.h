// Sample inputs shared by the filter tests: x86-like code, a 16-bit stereo
// wave file, a 24-bit bitmap and a small filter program.
#pragma once
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace zel::test {

// x86-like code: calls and jumps to targets inside the file among other
// bytes, drawn from rng.
std::vector<uint8_t> x86LikeCode(std::mt19937& rng, size_t n);

// A PCM wave file: two 16-bit channels of sine tones, frames frames long.
std::vector<uint8_t> wavStereo16(size_t frames);

// A 24-bit bottom-up bitmap with smooth colour gradients.
std::vector<uint8_t> bmpFile(uint32_t width, uint32_t height);

// A filter program that adds 1 to every byte of the block, in place.
std::vector<uint8_t> addOneProgram();

// The UTF-16 little-endian bytes of s, as archives store wide names and texts.
std::vector<uint8_t> utf16leBytes(const std::u16string& s);

}  // namespace zel::test
