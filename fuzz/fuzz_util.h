// Scratch files for the fuzz targets that read their input from disk. Each
// process gets a name of its own under /tmp, so parallel fuzzing jobs do not
// share a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace fuzz {

// "/tmp/<stem>_<per-process address><extension>".
inline std::string scratchPath(const char* stem, const char* extension) {
    static int here;
    char name[96];
    std::snprintf(name, sizeof name, "/tmp/%s_%p%s", stem, static_cast<void*>(&here), extension);
    return name;
}

// Replaces the file at path with the given bytes; false if it cannot be opened.
inline bool writeScratchFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    return true;
}

}  // namespace fuzz
