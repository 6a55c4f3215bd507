// Volume sets for the tests: an archive made by the writer, split by the
// packer's volume writer and written into a folder.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pack/archive_writer.h"
#include "pack/volume_writer.h"
#include "support/programs.h"

namespace zel::test {

struct SetFile {
    std::string name;
    std::string data;
};

// Text that packs, and bytes that do not.
inline std::string textData(size_t size) {
    std::string s;
    for (unsigned i = 0; s.size() < size; i++) s += "line " + std::to_string(i * 7 % 1000) + " of the volume test\n";
    s.resize(size);
    return s;
}
inline std::string noiseData(size_t size, uint32_t seed) {
    std::string s(size, '\0');
    for (char& c : s) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 24);
    }
    return s;
}

inline std::vector<uint8_t> writeArchive(const std::vector<SetFile>& files, const WriterOptions& options) {
    MemorySink sink;
    ArchiveWriter w(&sink, options);
    EXPECT_TRUE(w.begin());
    for (const SetFile& f : files) {
        EntryInfo info;
        info.name = std::u16string(f.name.begin(), f.name.end());
        info.attributes = 0x20;
        info.modified = LocalDateTime{2021, 3, 4, 5, 6, 8, 0, 0, 0};
        MemorySource src(f.data.data(), f.data.size());
        EXPECT_TRUE(w.addEntry(info, &src)) << w.lastError();
    }
    EXPECT_TRUE(w.finish());
    return sink.bytes;
}

// Splits and writes the set; returns the volumes' paths.
inline std::vector<std::string> writeVolumeSet(const std::vector<uint8_t>& archive, const std::string& firstPath,
                                               const VolumeSetOptions& options) {
    std::vector<Volume> volumes;
    std::string error;
    EXPECT_TRUE(splitIntoVolumes(archive, firstPath, options, &volumes, &error)) << error;
    std::vector<std::string> paths;
    for (const Volume& v : volumes) {
        EXPECT_LE(v.bytes.size(), options.volumeSize) << v.name;
        writeFile(v.name, std::string(v.bytes.begin(), v.bytes.end()));
        paths.push_back(v.name);
    }
    return paths;
}

}  // namespace zel::test
