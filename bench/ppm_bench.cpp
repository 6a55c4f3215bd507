// PPM decoding next to 7zz's PPM method (7z format, same order and memory),
// in one run on the same text; sizes next to 7zz and xz -9.
// Usage: ppm_bench [-oORDER] [-mMB] [FILE...]; by default order 6, 64 MB,
// and up to 16 MB of the text of /usr/include (the text part of the corpus
// of bench/corpus.sh, taken the same way).
// Both decoders are timed in processor time (ours in this process, 7zz's as
// a child), best of three, so that a busy machine hurts both alike. 7zz
// also computes the CRC of its output; ours does too (through UnpackIO).
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "bench_util.h"
#include "extract/unpack_io.h"
#include "pack/ppm_encoder.h"
#include "unpack/lz_decoder.h"

namespace {

constexpr size_t DATA_LIMIT = 16u << 20;
constexpr int ROUNDS = 3;

void addFile(const std::string& path, std::vector<uint8_t>& data) { bench::appendFile(path, data, DATA_LIMIT); }

bool isText(const std::string& name) {
    size_t dot = name.rfind('.');
    if (dot == std::string::npos) return true;
    std::string ext = name.substr(dot);
    return ext == ".h" || ext == ".hpp" || ext == ".hh" || ext == ".tcc";
}

void addTree(const std::string& dir, std::vector<uint8_t>& data) {
    bench::appendTree(dir, data, DATA_LIMIT, DATA_LIMIT, isText);
}

using bench::childCpuSeconds;

long fileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? long(st.st_size) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    int order = 6, mb = 64;
    std::vector<uint8_t> data;
    for (int i = 1; i < argc; i++) {
        if (std::strncmp(argv[i], "-o", 2) == 0) order = std::atoi(argv[i] + 2);
        else if (std::strncmp(argv[i], "-m", 2) == 0) mb = std::atoi(argv[i] + 2);
        else addFile(argv[i], data);
    }
    if (data.empty()) addTree("/usr/include", data);
    if (data.empty()) {
        std::printf("no data\n");
        return 1;
    }
    order = zel::PpmEncoder::storableOrder(order);

    zel::PpmEncoder encoder(order, mb);
    std::vector<uint8_t> packed;
    if (!encoder.encodeFile(data.data(), data.size(), false, &packed)) {
        std::printf("encoder failed\n");
        return 1;
    }
    packed.resize(packed.size() + 64, 0);

    std::vector<uint8_t> out(data.size());
    zel::UnpackIO io;
    zel::LzDecoder decoder(io, io);
    decoder.attachWindow();
    double oursSec = 1e9;
    for (int r = 0; r < ROUNDS; r++) {
        io.reset();
        io.skipCrc = false;
        io.setMemoryOutput(out.data(), uint32_t(out.size()));
        io.setMemoryInput(packed.data(), packed.size());
        decoder.unpackedSize = int64_t(data.size());
        oursSec = std::min(oursSec, bench::seconds([&] { decoder.decodeFile(29, false); }));
    }
    if (io.unpackedWritten != data.size() || out != data) {
        std::printf("MISMATCH: our decoder did not give the data back\n");
        return 1;
    }

    char dir[] = "/tmp/ppm_bench.XXXXXX";
    if (!mkdtemp(dir)) return 1;
    std::string text = std::string(dir) + "/data.txt", archive = std::string(dir) + "/data.7z";
    FILE* f = std::fopen(text.c_str(), "wb");
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
    std::string pack = "7zz a -bd -m0=PPMd:o=" + std::to_string(order) + ":mem=" + std::to_string(mb) +
                       "m " + archive + " " + text + " >/dev/null";
    double peerSec = 1e9;
    long peerSize = -1, xzSize = -1;
    if (std::system(pack.c_str()) == 0) {
        peerSize = fileSize(archive);
        for (int r = 0; r < ROUNDS; r++) {
            double t0 = childCpuSeconds();
            if (std::system(("7zz t -bd " + archive + " >/dev/null").c_str()) != 0) break;
            peerSec = std::min(peerSec, childCpuSeconds() - t0);
        }
    }
    if (std::system(("xz -9 -k " + text).c_str()) == 0) xzSize = fileSize(text + ".xz");
    std::system(("rm -rf " + std::string(dir)).c_str());

    double size = double(data.size()) / (1 << 20);
    std::printf("data %.1f MB of text, order %d, %d MB\n", size, order, mb);
    std::printf("sizes: ours %zu, 7zz PPMd %ld (archive), xz -9 %ld; ours/7zz %.4f\n",
                packed.size() - 64, peerSize, xzSize, double(packed.size() - 64) / double(peerSize));
    std::printf("restarts of our model: %u\n", decoder.ppm.restartCount);
    std::printf("our PPM decoder: %8.2f MB/s output (processor time)\n", size / oursSec);
    if (peerSize > 0 && peerSec < 1e9) {
        std::printf("7zz PPMd:        %8.2f MB/s output (processor time)\n", size / peerSec);
        std::printf("ratio ours/7zz: %.2f (goal >= 1.0)\n", peerSec / oursSec);
    }
    return 0;
}
