// Scratch files for the fuzz targets that read their input from disk. Each
// process gets a folder of its own under /tmp, so parallel fuzzing jobs do
// not share a file, and the file name itself holds no digits: the volume
// code derives next-volume names from the digits of a name, and those must
// never lead to another job's (or an earlier run's) scratch file. The folder
// goes (link-safe, with the engine's deleteTree) when the process exits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "sys/platform_services.h"

namespace fuzz {

// "/tmp/zelfuzz-<random>", made on the first call. (A plain array: the
// exit handler runs after the static strings are gone.)
inline char scratchFolderName[64];

inline const std::string& scratchFolder() {
    static const std::string folder = [] {
        std::random_device rd;
        std::snprintf(scratchFolderName, sizeof scratchFolderName, "/tmp/zelfuzz-%08x%08x",
                      static_cast<unsigned>(rd()), static_cast<unsigned>(rd()));
        std::filesystem::create_directories(scratchFolderName);
        std::atexit([] { zel::deleteTree(scratchFolderName); });
        return std::string(scratchFolderName);
    }();
    return folder;
}

// "/tmp/zelfuzz-<random>/<stem><extension>"; stem must hold no digits.
inline std::string scratchPath(const char* stem, const char* extension) {
    return scratchFolder() + "/" + stem + extension;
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
