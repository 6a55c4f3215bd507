// What content filters gain in the LZ coder, next to xz -6 measured in the
// same run. Each file is packed as one non-solid file at -m3 and -m5, with
// and without filters, and checked through our decoder.
// Usage: lz_filter_bench FILE... (the executable parts of the corpus made
// by bench/corpus.sh, elf.tar and win32.tar, or samples of them).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "bench_util.h"
#include "extract/unpack_io.h"
#include "pack/lz_encoder.h"
#include "unpack/lz_decoder.h"

using bench::commandSize;
using bench::decodesBack;
using bench::readFile;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::printf("usage: lz_filter_bench FILE...\n");
        return 2;
    }
    bool allBack = true;
    std::printf("%-16s %10s %10s %10s %7s %10s %10s %7s %10s %8s\n", "file", "size", "-m3 -mf-", "-m3",
                "gain", "-m5 -mf-", "-m5", "gain", "xz -6", "-m5/xz");
    for (int i = 1; i < argc; i++) {
        std::vector<uint8_t> data;
        if (!readFile(argv[i], &data)) {
            std::printf("cannot read %s\n", argv[i]);
            return 1;
        }
        uint64_t sizes[2][2];
        double seconds[2][2];
        for (int l = 0; l < 2; l++) {
            for (int f = 0; f < 2; f++) {
                zel::LzEncoderOptions options;
                options.level = l == 0 ? 3 : 5;
                options.filters = f == 1;
                zel::LzEncoder encoder(options);
                std::vector<uint8_t> packed;
                seconds[l][f] = bench::seconds([&] { encoder.encodeFile(data.data(), data.size(), false, &packed); });
                sizes[l][f] = packed.size();
                if (!decodesBack(packed, data)) {
                    std::printf("MISMATCH: %s at -m%d%s\n", argv[i], options.level, f ? "" : " -mf-");
                    allBack = false;
                }
            }
        }
        uint64_t xz = commandSize("xz -6 -c -T1", argv[i]);
        const char* name = std::strrchr(argv[i], '/') ? std::strrchr(argv[i], '/') + 1 : argv[i];
        auto gain = [](uint64_t off, uint64_t on) { return off ? 100.0 * (double(on) / double(off) - 1) : 0.0; };
        std::printf("%-16s %10zu %10llu %10llu %+6.1f%% %10llu %10llu %+6.1f%% %10llu %7.1f%%\n", name,
                    data.size(), (unsigned long long)sizes[0][0], (unsigned long long)sizes[0][1],
                    gain(sizes[0][0], sizes[0][1]), (unsigned long long)sizes[1][0],
                    (unsigned long long)sizes[1][1], gain(sizes[1][0], sizes[1][1]), (unsigned long long)xz,
                    xz ? 100.0 * double(sizes[1][1]) / double(xz) : 0.0);
        std::printf("%-16s CPU s: -m3 %.2f / %.2f, -m5 %.2f / %.2f (without / with filters)\n", "", seconds[0][0],
                    seconds[0][1], seconds[1][0], seconds[1][1]);
    }
    return allBack ? 0 : 1;
}
