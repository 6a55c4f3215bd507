// Helpers the benchmarks share: reading files and trees into memory, the
// output size of a peer command, processor time, and the LZ round trip.
#pragma once

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "extract/unpack_io.h"
#include "unpack/lz_decoder.h"

namespace bench {

// Appends the file's bytes to data while data is shorter than limit; false
// if the file cannot be opened.
inline bool appendFile(const std::string& path, std::vector<uint8_t>& data, size_t limit) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    uint8_t buf[65536];
    size_t n;
    while (data.size() < limit && (n = std::fread(buf, 1, sizeof buf, f)) > 0)
        data.insert(data.end(), buf, buf + std::min(n, limit - data.size()));
    std::fclose(f);
    return true;
}

// The whole file.
inline bool readFile(const char* path, std::vector<uint8_t>* data) {
    return appendFile(path, *data, SIZE_MAX);
}

// Appends the regular files under dir (names in sorted order, recursively,
// links not followed) whose name accept takes (all when accept is null),
// each through appendFile with fileLimit, until data reaches stopAt.
inline void appendTree(const std::string& dir, std::vector<uint8_t>& data, size_t stopAt, size_t fileLimit,
                       bool (*accept)(const std::string& name) = nullptr) {
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    for (auto& name : names) {
        if (name == "." || name == ".." || data.size() >= stopAt) continue;
        std::string path = dir + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode))
            appendTree(path, data, stopAt, fileLimit, accept);
        else if (S_ISREG(st.st_mode) && (!accept || accept(name)))
            appendFile(path, data, fileLimit);
    }
}

// Output size of a shell command over the file, or 0 when it is missing.
inline uint64_t commandSize(const std::string& command, const char* path) {
    std::string line = command + " < '" + path + "' 2>/dev/null | wc -c";
    FILE* p = popen(line.c_str(), "r");
    if (!p) return 0;
    unsigned long long n = 0;
    if (std::fscanf(p, "%llu", &n) != 1) n = 0;
    pclose(p);
    return n;
}

// Processor time of this process.
inline double cpuSeconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

// Processor time (user and system) of the finished children.
inline double childCpuSeconds() {
    rusage u;
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec) + double(u.ru_utime.tv_usec) / 1e6 + double(u.ru_stime.tv_sec) +
           double(u.ru_stime.tv_usec) / 1e6;
}

// Processor time taken by run().
template <typename F>
double seconds(F&& run) {
    std::clock_t t0 = std::clock();
    run();
    return double(std::clock() - t0) / CLOCKS_PER_SEC;
}

// Whether the LZ stream packed decodes back to data.
inline bool decodesBack(const std::vector<uint8_t>& packed, const std::vector<uint8_t>& data) {
    zel::UnpackIO io;
    zel::LzDecoder decoder(io, io);
    decoder.attachWindow();
    std::vector<uint8_t> out(data.size() + 1024);
    io.skipCrc = true;
    io.setMemoryOutput(out.data(), uint32_t(out.size()));
    io.setMemoryInput(packed.data(), packed.size());
    decoder.unpackedSize = int64_t(data.size());
    decoder.decodeFile(29, false);
    return io.unpackedWritten == data.size() && std::memcmp(out.data(), data.data(), data.size()) == 0;
}

}  // namespace bench
