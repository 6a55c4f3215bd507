// CRC-32 throughput: crc32Update next to zlib's crc32 on the same 64 MB
// buffer in one run. Prints both figures and ours / zlib (goal >= 1.0).
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "unpack/crc32.h"

namespace {

// Each pass covers 64 MB (64 << 20 = 67,108,864 bytes), large enough that loop setup costs nothing
// measurable.
constexpr size_t BUFFER_SIZE = 64u << 20;
constexpr int ROUNDS = 5;

// Keeps the fastest of ROUNDS wall-clock runs on the steady clock, so a round slowed by other work
// on the machine does not count; 1e9 is replaced by the first round.
template <typename F>
double bestSeconds(F&& run) {
    double best = 1e9;
    for (int i = 0; i < ROUNDS; i++) {
        auto t0 = std::chrono::steady_clock::now();
        run();
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (s < best) best = s;
    }
    return best;
}

}  // namespace

int main() {
    std::vector<uint8_t> data(BUFFER_SIZE);
    uint32_t x = 0x12345678;
    // A fixed xorshift fill from a nonzero seed gives the same pseudo-random bytes on every run,
    // so both CRCs see identical input.
    for (auto& b : data) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = uint8_t(x);
    }

    uint32_t ours = 0, theirs = 0;
    // The register starts at 0xFFFFFFFF and the result is inverted to match zlib's crc32, which
    // begins from 0 and applies both inversions itself.
    double oursSec = bestSeconds([&] { ours = ~zel::crc32Update(0xFFFFFFFF, data.data(), data.size()); });
    double zlibSec = bestSeconds([&] { theirs = uint32_t(crc32(0, data.data(), uInt(data.size()))); });
    if (ours != theirs) {
        std::printf("MISMATCH: ours %08X zlib %08X\n", ours, theirs);
        return 1;
    }
    double mb = double(BUFFER_SIZE) / (1 << 20);
    std::printf("crc32 over %.0f MB (best of %d), crc %08X\n", mb, ROUNDS, ours);
    std::printf("crc32Update: %8.1f MB/s\n", mb / oursSec);
    std::printf("zlib crc32:  %8.1f MB/s (zlib %s)\n", mb / zlibSec, zlibVersion());
    // zlib time over our time: above 1.0 means ours is faster.
    std::printf("ratio ours/zlib: %.2f (goal >= 1.0)\n", zlibSec / oursSec);
    return 0;
}
