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

#include "extract/unpack_io.h"
#include "pack/lz_encoder.h"
#include "unpack/lz_decoder.h"

namespace {

bool readFile(const char* path, std::vector<uint8_t>* data) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data->insert(data->end(), buf, buf + n);
    std::fclose(f);
    return true;
}

uint64_t commandSize(const std::string& command, const char* path) {
    std::string line = command + " < '" + path + "' 2>/dev/null | wc -c";
    FILE* p = popen(line.c_str(), "r");
    if (!p) return 0;
    unsigned long long n = 0;
    if (std::fscanf(p, "%llu", &n) != 1) n = 0;
    pclose(p);
    return n;
}

bool decodesBack(const std::vector<uint8_t>& packed, const std::vector<uint8_t>& data) {
    zel::UnpackIO io;
    zel::LzDecoder decoder(io);
    decoder.attachWindow();
    std::vector<uint8_t> out(data.size() + 1024);
    io.skipCrc = true;
    io.setMemoryOutput(out.data(), uint32_t(out.size()));
    io.setMemoryInput(packed.data(), packed.size());
    decoder.unpackedSize = int64_t(data.size());
    decoder.decodeFile(29, false);
    return io.unpackedWritten == data.size() && std::memcmp(out.data(), data.data(), data.size()) == 0;
}

}  // namespace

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
                std::clock_t t0 = std::clock();
                encoder.encodeFile(data.data(), data.size(), false, &packed);
                seconds[l][f] = double(std::clock() - t0) / CLOCKS_PER_SEC;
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
