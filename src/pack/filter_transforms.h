// The encoder side of the standard filters: forward transforms whose
// decoding the filters perform, so that decoding a transformed block gives
// the original bytes back.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zel {

// Relative call (and, with jumpsToo, jump) targets made absolute, in place.
// filePos is the block's offset in the file.
void x86Encode(uint8_t* data, uint32_t size, uint32_t filePos, bool jumpsToo);

// IA-64 bundles: the IP-relative branch targets of the slots that the
// template marks made absolute (the bundle number added), in place.
void ia64Encode(uint8_t* data, uint32_t size, uint32_t filePos);

// Interleaved channels split into planes of byte differences.
std::vector<uint8_t> deltaEncode(const uint8_t* data, uint32_t size, uint32_t channels);

// Pixels of 3 bytes: the colour step (the first and third byte of each
// pixel from colourStart on less the middle one), then each byte less its
// prediction from the bytes to the left, above and above left, written as
// three planes. rowBytes is the distance to the byte above.
std::vector<uint8_t> rgbEncode(const uint8_t* data, uint32_t size, uint32_t rowBytes, uint32_t colourStart);

// Interleaved 8-bit channels: each sample less the adaptive linear
// prediction the decoder makes, written as planes.
std::vector<uint8_t> audioEncode(const uint8_t* data, uint32_t size, uint32_t channels);

// Capital letters escaped as 2 and the lower-case letter, 2 as 2 2.
std::vector<uint8_t> uppercaseEncode(const uint8_t* data, uint32_t size);

// Runs the native decoding of a standard filter on block (as a decoder
// does at file position filePos, registers as setFilterRegisters gives them)
// and returns its output.
std::vector<uint8_t> decodeStandardFilter(uint32_t type, const std::vector<uint8_t>& block, uint32_t filePos,
                                          uint32_t parameter, uint32_t colourStart);

}  // namespace zel
