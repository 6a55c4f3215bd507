// LZ decoding throughput next to zlib's inflate, in one run on the same
// data. The data: the files named on the command line, or by default the
// text of /usr/include and some programs of /usr/bin (up to 48 MB).
// Prints output MB/s of our decoder (on our -m3 packed form) and of inflate
// (on the zlib level-6 form), and ours / inflate.
#include <dirent.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "extract/unpack_io.h"
#include "pack/lz_encoder.h"
#include "unpack/lz_decoder.h"

namespace {

constexpr size_t DATA_LIMIT = 48u << 20;
constexpr int ROUNDS = 7;

void addFile(const std::string& path, std::vector<uint8_t>& data) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return;
    uint8_t buf[65536];
    size_t n;
    while (data.size() < DATA_LIMIT && (n = std::fread(buf, 1, sizeof buf, f)) > 0)
        data.insert(data.end(), buf, buf + std::min(n, DATA_LIMIT - data.size()));
    std::fclose(f);
}

void addTree(const std::string& dir, std::vector<uint8_t>& data, size_t limit) {
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    for (auto& name : names) {
        if (name == "." || name == ".." || data.size() >= limit) continue;
        std::string path = dir + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode))
            addTree(path, data, limit);
        else if (S_ISREG(st.st_mode))
            addFile(path, data);
    }
}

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

int main(int argc, char** argv) {
    std::vector<uint8_t> data;
    if (argc > 1) {
        for (int i = 1; i < argc; i++) addFile(argv[i], data);
    } else {
        addTree("/usr/include", data, 32u << 20);
        addTree("/usr/bin", data, DATA_LIMIT);
    }
    if (data.empty()) {
        std::printf("no data\n");
        return 1;
    }

    zel::LzEncoderOptions options;
    options.level = 3;
    zel::LzEncoder encoder(options);
    std::vector<uint8_t> packed;
    encoder.encodeFile(data.data(), data.size(), false, &packed);
    packed.resize(packed.size() + 64, 0);

    std::vector<uint8_t> out(data.size());
    zel::UnpackIO io;
    zel::LzDecoder decoder(io);
    decoder.attachWindow();
    auto decodeOnce = [&] {
        io.reset();
        io.skipCrc = true;
        io.setMemoryOutput(out.data(), uint32_t(out.size()));
        io.setMemoryInput(packed.data(), packed.size());
        decoder.unpackedSize = int64_t(data.size());
        decoder.decodeFile(29, false);
    };
    double oursSec = bestSeconds(decodeOnce);
    if (io.unpackedWritten != data.size() || out != data) {
        std::printf("MISMATCH: our decoder did not give the data back\n");
        return 1;
    }

    uLongf zsize = compressBound(uLong(data.size()));
    std::vector<uint8_t> zpacked(zsize);
    compress2(zpacked.data(), &zsize, data.data(), uLong(data.size()), 6);
    std::vector<uint8_t> zout(data.size());
    double zlibSec = bestSeconds([&] {
        uLongf n = uLongf(zout.size());
        uncompress(zout.data(), &n, zpacked.data(), zsize);
    });
    if (zout != data) {
        std::printf("MISMATCH: inflate\n");
        return 1;
    }

    double mb = double(data.size()) / (1 << 20);
    std::printf("data %.1f MB; ours -m3 packed %.1f MB, zlib -6 packed %.1f MB\n", mb,
                double(packed.size()) / (1 << 20), double(zsize) / (1 << 20));
    std::printf("LzDecoder:    %8.1f MB/s output\n", mb / oursSec);
    std::printf("zlib inflate: %8.1f MB/s output (zlib %s)\n", mb / zlibSec, zlibVersion());
    std::printf("ratio ours/inflate: %.2f (goal >= 1.5)\n", zlibSec / oursSec);
    return 0;
}
