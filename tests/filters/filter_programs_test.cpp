// The standard programs the packer emits: recognised by length and CRC-32,
// interpreted to the native result, and the forward transforms they undo.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "filters/filter_harness.h"
#include "pack/filter_programs.h"
#include "pack/filter_transforms.h"
#include "unpack/crc32.h"
#include "unpack/standard_filters.h"

namespace zel {
namespace {

// The seven filter types the packer emits with a standard program; the first two tests loop over
// all of them.
const uint32_t EMITTED[] = {X86_CALLS,      X86_CALLS_JUMPS,  IA64_BRANCHES, RGB_PREDICT,
                            AUDIO_PREDICT, DELTA_CHANNELS, UPPERCASE_ESCAPE};

// Each standard program must be recognised by its byte length and CRC-32 alone and must also parse
// as ordinary byte code when recognition is switched off.
TEST(FilterPrograms, MatchTheirRowOfTheTable) {
    for (uint32_t type : EMITTED) {
        const Bytes& code = standardProgram(type);
        ASSERT_FALSE(code.empty()) << type;
        // Standard CRC-32 with the register seeded with all ones and the result inverted, the same
        // value findStandardFilter is keyed on together with the size.
        uint32_t crc = ~crc32Update(0xFFFFFFFFu, code.data(), code.size());
        EXPECT_EQ(findStandardFilter(static_cast<uint32_t>(code.size()), crc), type);
        FilterVm vm;
        VmCode parsed{};
        vm.parseProgram(code.data(), static_cast<uint32_t>(code.size()), parsed);
        // With recognition on, the parse yields two instructions, and only the first is checked: a
        // VM_NATIVE whose operand names the filter type.
        ASSERT_EQ(parsed.count, 2u);
        EXPECT_EQ(parsed.instructions[0].opcode, VM_NATIVE);
        EXPECT_EQ(parsed.instructions[0].op1.value, type);
        // The check byte is valid: without recognition it is a real program.
        vm.recognizeStandardFilters = false;
        // The second parse writes into the same parsed; more than ten instructions shows the bytes
        // were decoded one instruction at a time rather than replaced by the native call.
        vm.parseProgram(code.data(), static_cast<uint32_t>(code.size()), parsed);
        EXPECT_GT(parsed.count, 10u);
        freeVmCode(parsed);
    }
}

// Runs one record with the standard program over block through the filter
// records, natively or interpreted, and returns what reaches the output.
Bytes runThroughRecords(uint32_t type, const Bytes& block, uint32_t parameter, uint64_t filePos, bool native,
                        uint32_t colourStart = 0) {
    // A fresh Decoder per call, so the record below always defines program 0 on empty program and
    // pending lists.
    Decoder d;
    // True makes the parser turn the program into a native call; false forces the byte code
    // through the interpreter, which is what the test compares.
    d.filters.vm.recognizeStandardFilters = native;
    // The block sits at window offset 100 and both positions start there, so the record, read at
    // decodePos 100, describes exactly the copied bytes.
    std::memcpy(d.window.data() + 100, block.data(), block.size());
    d.decodePos = d.flushedPos = 100;
    FilterRecordFields f;
    f.sendNumber = true;
    // Field value 1 selects filter number 0; since that program is new, the code in f.code must be
    // sent.
    f.numberField = 1;
    f.sendLength = true;
    f.blockLength = static_cast<uint32_t>(block.size());
    f.code = standardProgram(type);
    // Fills the record's register fields from type, length, parameter and colourStart, the values
    // the program reads when it runs.
    setFilterRegisters(type, f.blockLength, parameter, colourStart, f);
    EXPECT_TRUE(d.record(f));
    // Moving decodePos past the block marks it complete, so the flush runs the filter instead of
    // stopping at its start.
    d.decodePos = static_cast<uint32_t>(100 + block.size());
    // The filter's file position comes from the bytes already written, so setting written to
    // filePos feeds x86 and IA-64 filters their absolute offset.
    d.sink.written = filePos;
    d.flush();
    return d.sink.out;
}

Bytes randomBytes(std::mt19937& rng, size_t n) {
    Bytes b(n);
    for (uint8_t& x : b) x = static_cast<uint8_t>(rng());
    return b;
}

// x86-like bytes: many markers with small, negative and wild addresses.
Bytes codeLike(std::mt19937& rng, size_t n) {
    Bytes b = randomBytes(rng, n);
    // Markers land every 3 to 11 bytes, so some start inside the previous marker's four address
    // bytes and overwrite them; i + 5 < n keeps each address inside the block.
    for (size_t i = 0; i + 5 < n; i += 3 + rng() % 9) {
        b[i] = (rng() & 1) ? 0xE8 : 0xE9;
        int32_t rel;
        // Four address kinds: small positive, small negative, just below 0x1000000, and any 32-bit
        // value.
        switch (rng() % 4) {
        case 0: rel = static_cast<int32_t>(rng() % 0x10000); break;
        case 1: rel = -static_cast<int32_t>(rng() % 0x10000); break;
        case 2: rel = static_cast<int32_t>(0x1000000 - rng() % 64); break;
        default: rel = static_cast<int32_t>(rng()); break;
        }
        std::memcpy(&b[i + 1], &rel, 4);
    }
    return b;
}

// 8-bit samples of a few tones, interleaved.
Bytes soundLike(std::mt19937& rng, size_t n, uint32_t channels) {
    Bytes b(n);
    for (size_t i = 0; i < n; i++) {
        // Integer division gives all channels of one frame the same t; each channel gets its own
        // frequency from 1 + i % channels.
        double t = double(i / channels);
        double v = 60 * std::sin(t * 0.05 * (1 + i % channels)) + 20 * std::sin(t * 0.31);
        // The sum stays between 48 and 210 (128 plus at most 79 either way, plus 0..2 of noise),
        // so the cast never wraps.
        b[i] = static_cast<uint8_t>(128 + int(v) + int(rng() % 3));
    }
    return b;
}

// Bundles with branch templates and many slots whose opcode field is 5.
Bytes bundlesLike(std::mt19937& rng, size_t n) {
    Bytes b = randomBytes(rng, n);
    for (size_t i = 0; i + 16 <= n; i += 16) {
        // Keeps the top three bits and sets the low five to 16..31.
        b[i] = static_cast<uint8_t>((b[i] & 0xE0) | (16 + rng() % 16));
        // Bit offsets of the 4-bit fields that get the value 5; shifts 42 % 8 = 2, 83 % 8 = 3 and
        // 124 % 8 = 4 keep each field inside one byte.
        const uint32_t opcodeBits[3] = {42, 83, 124};
        for (uint32_t bit : opcodeBits) {
            // About a quarter of the fields keep their random bits, so the filter must also pass
            // over non-matching slots.
            if (rng() % 4 == 0) continue;
            uint8_t& x = b[i + bit / 8];
            x = static_cast<uint8_t>((x & ~(0xF << (bit % 8))) | (5 << (bit % 8)));
        }
    }
    return b;
}

Bytes textLike(std::mt19937& rng, size_t n) {
    // Lower-case, capitalised and all-capital words, a newline and a 0x02 byte give the uppercase
    // escape transform varied input.
    const std::string words[] = {"The ", "filter ", "Machine ", "runs ", "EVERY ", "block\n", "\x02", "Zz "};
    Bytes b;
    while (b.size() < n) {
        const std::string& w = words[rng() % 8];
        b.insert(b.end(), w.begin(), w.end());
    }
    // Cuts the last word so the block is exactly n bytes.
    b.resize(n);
    return b;
}

// Smooth pixels with some noise, rows of rowBytes.
Bytes imageLike(std::mt19937& rng, size_t n, uint32_t rowBytes) {
    Bytes b(n);
    for (size_t i = 0; i < n; i++) {
        size_t x = i % rowBytes, y = i / rowBytes;
        // Values rise along rows and columns with a fixed offset per byte of each pixel and 0..6
        // of noise; the cast wraps mod 256.
        b[i] = static_cast<uint8_t>(x * 2 + y * 3 + (i % 3) * 40 + rng() % 7);
    }
    return b;
}

// Every case runs once with the native routine and once interpreted; both outputs must match byte
// for byte.
TEST(FilterPrograms, InterpreterMatchesNative) {
    std::mt19937 rng(1234);
    struct Case {
        uint32_t type;
        Bytes block;
        uint32_t parameter;
        uint64_t filePos;
        uint32_t colourStart;
    };
    std::vector<Case> cases;
    for (uint32_t type : {X86_CALLS, X86_CALLS_JUMPS}) {
        // Sizes from 5 bytes, around the smallest block holding a marker and address, up to 60000,
        // each at three file positions.
        for (size_t n : {5u, 6u, 17u, 4096u, 60000u}) {
            cases.push_back({type, codeLike(rng, n), 0, 0, 0});
            cases.push_back({type, codeLike(rng, n), 0, 0x12345, 0});
            cases.push_back({type, codeLike(rng, n), 0, 0x1FFFFF0, 0});
        }
    }
    // 21, 22, 37 and 38 are not multiples of 16, so the last bundle is partial.
    for (size_t n : {21u, 22u, 37u, 38u, 4096u, 100000u}) {
        cases.push_back({IA64_BRANCHES, bundlesLike(rng, n), 0, 0, 0});
        cases.push_back({IA64_BRANCHES, bundlesLike(rng, n), 0, 0x123450, 0});
    }
    for (uint32_t channels : {1u, 2u, 3u, 6u, 40u}) {
        for (size_t n : {1u, 2u, 33u, 5000u, 0x1DFFFu}) {
            cases.push_back({AUDIO_PREDICT, soundLike(rng, n, channels), channels, 0, 0});
            // Random bytes next to tone-like ones exercise the predictor on data it cannot
            // predict.
            cases.push_back({AUDIO_PREDICT, randomBytes(rng, n), channels, 0, 0});
        }
    }
    for (uint32_t channels : {1u, 2u, 3u, 4u, 7u, 16u, 40u}) {
        for (size_t n : {1u, 2u, 39u, 5000u, 0x1DFFFu}) {
            cases.push_back({DELTA_CHANNELS, randomBytes(rng, n), channels, 0, 0});
        }
    }
    for (size_t n : {1u, 2u, 3u, 1000u, 70000u}) {
        cases.push_back({UPPERCASE_ESCAPE, textLike(rng, n), 0, 0, 0});
        cases.push_back({UPPERCASE_ESCAPE, randomBytes(rng, n), 0, 0, 0});
    }
    for (uint32_t rowBytes : {3u, 6u, 30u, 768u, 3000u}) {
        for (size_t n : {1u, 5u, 100u, 9001u, 0x1DFFFu}) {
            for (uint32_t colourStart : {0u, 1u, 3u}) {
                // Each row length is tried with three colourStart values.
                cases.push_back({RGB_PREDICT, imageLike(rng, n, rowBytes), rowBytes, 0, colourStart});
            }
        }
    }
    for (const Case& c : cases) {
        Bytes native = runThroughRecords(c.type, c.block, c.parameter, c.filePos, true, c.colourStart);
        Bytes interpreted = runThroughRecords(c.type, c.block, c.parameter, c.filePos, false, c.colourStart);
        // Sizes are asserted first so a length mismatch stops the run before the content
        // comparison.
        ASSERT_EQ(native.size(), interpreted.size()) << c.type << " " << c.block.size();
        EXPECT_TRUE(native == interpreted) << c.type << " size " << c.block.size() << " parameter "
                                           << c.parameter << " position " << c.filePos;
    }
}

// Each packer-side transform must be undone exactly by decodeStandardFilter with the same type and
// parameters.
TEST(FilterPrograms, ForwardTransformsRoundTrip) {
    std::mt19937 rng(99);
    for (bool jumps : {false, true}) {
        for (uint32_t filePos : {0u, 1000u, 0x7FFFFu, 0xFFFFFFu}) {
            Bytes original = codeLike(rng, 50000);
            Bytes block = original;
            x86Encode(block.data(), static_cast<uint32_t>(block.size()), filePos, jumps);
            // A changed block proves the encoder touched the data, so the round trip is not the
            // identity.
            EXPECT_NE(block, original);
            uint32_t type = jumps ? X86_CALLS_JUMPS : X86_CALLS;
            EXPECT_EQ(decodeStandardFilter(type, block, filePos, 0, 0), original) << filePos;
        }
    }
    for (uint32_t channels : {1u, 2u, 3u, 4u, 6u, 11u}) {
        // 10000 + channels is not a multiple of 3, 6 or 11, so those runs end in a partial frame.
        Bytes original = randomBytes(rng, 10000 + channels);
        Bytes block = deltaEncode(original.data(), static_cast<uint32_t>(original.size()), channels);
        EXPECT_EQ(decodeStandardFilter(DELTA_CHANNELS, block, 0, channels, 0), original) << channels;
    }
    // 0xFFFFFFF0 puts bundle addresses near the top of the 32-bit range, where position arithmetic
    // wraps.
    for (uint32_t filePos : {0u, 0x1230u, 0xFFFFFFF0u}) {
        Bytes original = bundlesLike(rng, 4000);
        Bytes block = original;
        ia64Encode(block.data(), static_cast<uint32_t>(block.size()), filePos);
        EXPECT_NE(block, original);
        EXPECT_EQ(decodeStandardFilter(IA64_BRANCHES, block, filePos, 0, 0), original) << filePos;
    }
    for (uint32_t rowBytes : {3u, 12u, 600u}) {
        for (uint32_t colourStart : {0u, 2u}) {
            Bytes original = imageLike(rng, 30000, rowBytes);
            Bytes block = rgbEncode(original.data(), static_cast<uint32_t>(original.size()), rowBytes, colourStart);
            EXPECT_EQ(decodeStandardFilter(RGB_PREDICT, block, 0, rowBytes, colourStart), original) << rowBytes;
        }
    }
    for (uint32_t channels : {1u, 2u, 5u}) {
        Bytes original = soundLike(rng, 30000, channels);
        Bytes block = audioEncode(original.data(), static_cast<uint32_t>(original.size()), channels);
        EXPECT_EQ(decodeStandardFilter(AUDIO_PREDICT, block, 0, channels, 0), original) << channels;
    }
    Bytes text = textLike(rng, 20000);
    Bytes escaped = uppercaseEncode(text.data(), static_cast<uint32_t>(text.size()));
    // The escaped text must be longer than the input, so the test only passes when escapes were
    // actually inserted.
    EXPECT_GT(escaped.size(), text.size());
    EXPECT_EQ(decodeStandardFilter(UPPERCASE_ESCAPE, escaped, 0, 0, 0), text);
}

}  // namespace
}  // namespace zel
