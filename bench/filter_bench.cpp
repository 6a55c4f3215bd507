// What filters gain on executables: each file is packed by the LZ coder at
// -m5 as it is and as the filter plan's stream, the plan's records counted
// in (each record plus two bytes for its code); xz -6 runs as the peer in
// the same run. The plan is checked by decoding every block natively.
// Usage: filter_bench FILE... (bench/corpus.sh makes elf.tar and win32.tar).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_util.h"
#include "pack/filter_chooser.h"
#include "pack/filter_transforms.h"
#include "pack/lz_encoder.h"

namespace {

using bench::commandSize;
using bench::readFile;

size_t packedSize(const std::vector<uint8_t>& data, int level) {
    zel::LzEncoderOptions options;
    options.level = level;
    zel::LzEncoder encoder(options);
    std::vector<uint8_t> out;
    encoder.encodeFile(data.data(), data.size(), false, &out);
    return out.size();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: filter_bench FILE...\n");
        return 2;
    }
    std::printf("%-14s %12s %8s %12s %12s %12s %8s %8s\n", "file", "size", "blocks", "-m5", "-m5 filters",
                "xz -6", "gain", "vs xz");
    for (int i = 1; i < argc; i++) {
        std::vector<uint8_t> data;
        if (!readFile(argv[i], &data)) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 1;
        }
        zel::FilterPlan plan = zel::planFilters(data.data(), data.size(), zel::FilterOptions{});
        zel::FilterRecordEncoder records;
        size_t recordBytes = 0;
        for (const zel::FilterBlock& b : plan.blocks) {
            recordBytes += records.record(b, b.start).size() + 2;
            std::vector<uint8_t> block(plan.stream.begin() + b.start, plan.stream.begin() + b.start + b.length);
            std::vector<uint8_t> back = zel::decodeStandardFilter(b.type, block, uint32_t(b.start), b.parameter, 0);
            if (back.size() != b.length || !std::equal(back.begin(), back.end(), data.begin() + b.start)) {
                std::fprintf(stderr, "%s: block at %llu does not decode back\n", argv[i],
                             static_cast<unsigned long long>(b.start));
                return 1;
            }
        }
        size_t plain = packedSize(data, 5);
        size_t filtered = packedSize(plan.stream, 5) + recordBytes;
        uint64_t xz = commandSize("xz -6 -c", argv[i]);
        std::string name = argv[i];
        name = name.substr(name.find_last_of('/') + 1);
        std::printf("%-14s %12zu %8zu %12zu %12zu %12llu %7.2f%% %8.3f\n", name.c_str(), data.size(),
                    plan.blocks.size(), plain, filtered, static_cast<unsigned long long>(xz),
                    100.0 * (double(plain) - double(filtered)) / double(plain),
                    xz ? double(filtered) / double(xz) : 0.0);
    }
    return 0;
}
