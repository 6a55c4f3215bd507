// LZ compression ratio and speed next to peers measured in the same run.
// Usage: lz_ratio_bench FILE... (bench/corpus.sh makes the usual corpus;
// bench/lz_ratio.sh builds and runs everything).
// Each file is packed as one non-solid file at -m1, -m3 and -m5 and checked
// through our decoder; zlib level 9 (the deflate of gzip -9) runs in-process
// for time and size; gzip -9, xz -6 and zstd -19 are run as commands for
// their sizes. Times are CPU seconds of this process (or, for the commands,
// of the child), so a busy machine does not skew the ratio much.
#include <sys/resource.h>
#include <zlib.h>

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

namespace {

using bench::childCpuSeconds;
using bench::commandSize;
using bench::cpuSeconds;
using bench::decodesBack;
using bench::readFile;

// Totals for one column over all files: size sums the packed bytes and seconds the CPU time; name
// is the printed label.
struct Column {
    const char* name;
    uint64_t size = 0;
    double seconds = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::printf("usage: lz_ratio_bench FILE...\n");
        return 2;
    }
    const int levels[3] = {1, 3, 5};
    // ours[l] pairs with levels[l], so ours[1] is -m3 and ours[2] is -m5.
    Column ours[3] = {{"zelpak -m1"}, {"zelpak -m3"}, {"zelpak -m5"}};
    Column zlib9{"zlib 9"}, gzip9{"gzip -9"}, xz6{"xz -6"}, zstd19{"zstd -19"};
    uint64_t total = 0;
    bool allBack = true;
    std::printf("%-14s %10s %10s %10s %10s %10s %10s %10s\n", "file", "size", "-m1", "-m3", "-m5",
                "gzip -9", "xz -6", "zstd -19");
    for (int i = 1; i < argc; i++) {
        std::vector<uint8_t> data;
        if (!readFile(argv[i], &data)) {
            std::printf("cannot read %s\n", argv[i]);
            return 1;
        }
        total += data.size();
        uint64_t sizes[3];
        for (int l = 0; l < 3; l++) {
            zel::LzEncoderOptions options;
            options.level = levels[l];
            std::vector<uint8_t> packed;
            // t0 is taken before the encoder is built, so each level's time includes setting up a
            // new encoder for every file.
            double t0 = cpuSeconds();
            zel::LzEncoder encoder(options);
            encoder.encodeFile(data.data(), data.size(), false, &packed);
            ours[l].seconds += cpuSeconds() - t0;
            ours[l].size += packed.size();
            sizes[l] = packed.size();
            // A failed round trip is reported and remembered but does not stop the run, so all
            // sizes still print; the exit code becomes 1.
            if (!decodesBack(packed, data)) {
                std::printf("MISMATCH: %s at -m%d does not decode back\n", argv[i], levels[l]);
                allBack = false;
            }
        }
        // compressBound is the worst-case output size; compress2 then sets zsize to the bytes
        // actually written.
        uLongf zsize = compressBound(uLong(data.size()));
        std::vector<uint8_t> z(zsize);
        double t0 = cpuSeconds();
        compress2(z.data(), &zsize, data.data(), uLong(data.size()), 9);
        zlib9.seconds += cpuSeconds() - t0;
        zlib9.size += zsize;

        // getrusage counts only children that were waited for; pclose waits, so the difference
        // covers the whole popen pipeline, shell and wc included.
        double c0 = childCpuSeconds();
        uint64_t g = commandSize("gzip -9 -c", argv[i]);
        gzip9.seconds += childCpuSeconds() - c0;
        // Only sizes are kept for xz and zstd; a command that is not installed makes wc print 0,
        // which adds nothing.
        uint64_t x = commandSize("xz -6 -c -T1", argv[i]);
        uint64_t s = commandSize("zstd -19 -c -q", argv[i]);
        gzip9.size += g;
        xz6.size += x;
        zstd19.size += s;
        // Prints the name after the last slash, or the whole argument when it has none.
        const char* name = std::strrchr(argv[i], '/');
        std::printf("%-14s %10zu %10llu %10llu %10llu %10llu %10llu %10llu\n", name ? name + 1 : argv[i],
                    data.size(), (unsigned long long)sizes[0], (unsigned long long)sizes[1],
                    (unsigned long long)sizes[2], (unsigned long long)g, (unsigned long long)x,
                    (unsigned long long)s);
    }
    std::printf("%-14s %10llu %10llu %10llu %10llu %10llu %10llu %10llu\n", "total", (unsigned long long)total,
                (unsigned long long)ours[0].size, (unsigned long long)ours[1].size,
                (unsigned long long)ours[2].size, (unsigned long long)gzip9.size, (unsigned long long)xz6.size,
                (unsigned long long)zstd19.size);
    std::printf("\nsize against gzip -9 (%llu bytes; zlib level 9 in-process: %llu):\n",
                (unsigned long long)gzip9.size, (unsigned long long)zlib9.size);
    // Falls back to the in-process zlib size when gzip -9 totalled 0, for example when gzip is
    // absent, so the percentages never divide by zero.
    uint64_t ref = gzip9.size ? gzip9.size : zlib9.size;
    // With c.size 900 and ref 1000 this prints 90.00% of gzip -9 and -10.0%; a zero xz or zstd
    // total prints 0.00%.
    for (const Column& c : ours)
        std::printf("  %-11s %6.2f%% of gzip -9 (%+.1f%%), %6.2f%% of xz -6, %6.2f%% of zstd -19\n", c.name,
                    100.0 * double(c.size) / double(ref), 100.0 * (double(c.size) / double(ref) - 1),
                    xz6.size ? 100.0 * double(c.size) / double(xz6.size) : 0.0,
                    zstd19.size ? 100.0 * double(c.size) / double(zstd19.size) : 0.0);
    // Speeds are total input megabytes over the summed CPU seconds of each column.
    double mb = double(total) / (1 << 20);
    std::printf("\ncompression speed (CPU time):\n");
    for (const Column& c : ours) std::printf("  %-11s %7.2f s  %6.1f MB/s\n", c.name, c.seconds, mb / c.seconds);
    std::printf("  %-11s %7.2f s  %6.1f MB/s (in-process)\n", "zlib 9", zlib9.seconds, mb / zlib9.seconds);
    if (gzip9.seconds > 0)
        std::printf("  %-11s %7.2f s  %6.1f MB/s (command)\n", "gzip -9", gzip9.seconds, mb / gzip9.seconds);
    // zlib 9 time over -m3 time: above 1 means -m3 compressed faster than zlib level 9.
    std::printf("  -m3 speed / zlib 9 speed: %.2f (goal > 1)\n", zlib9.seconds / ours[1].seconds);
    std::printf("  -m5 size / gzip -9 size:  %.3f (goal <= 0.90)\n", double(ours[2].size) / double(ref));
    // The process exits with 1 if any file at any level failed to decode back, otherwise with 0.
    std::printf("round trips through our decoder: %s\n", allBack ? "all exact" : "FAILED");
    return allBack ? 0 : 1;
}
