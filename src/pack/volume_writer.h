// Splitting a finished archive into a volume set: each volume gets the
// marker and its own archive block, entries that do not fit are split into
// parts (ENTRY_INTO_NEXT_VOLUME / ENTRY_FROM_PREVIOUS_VOLUME, each part but
// the last carrying the CRC of its own packed bytes), and every volume but
// the last ends with an end block announcing the next one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zel {

struct VolumeSetOptions {
    // Largest size of a volume file, prefix included.
    uint64_t volumeSize = 0;
    // Numbered scheme (name.part1.tav, name.part2.tav ...); otherwise the
    // extension scheme (name.tav, name.t00, name.t01 ...).
    bool numbered = false;
    // Bytes put before the first volume's marker (the installer module).
    std::vector<uint8_t> firstPrefix;
    // Non-empty: every header after the archive blocks is encrypted under
    // this password (the archive given must have plain headers).
    std::string headerPassword;
};

struct Volume {
    std::string name;
    std::vector<uint8_t> bytes;
};

// The name of the first volume for the archive name given by the user: the
// name itself in the extension scheme; with ".part1" put before the
// extension (or appended when there is none) in the numbered scheme.
std::string firstVolumeName(const std::string& archiveName, bool numbered);

// Splits archive (marker at offset 0, plain headers, an end block last)
// into volumes named from firstName on by the reader's naming rule. False
// with *error set when the archive cannot be read or a volume is too small
// for the blocks that must share it.
bool splitIntoVolumes(const std::vector<uint8_t>& archive, const std::string& firstName,
                      const VolumeSetOptions& options, std::vector<Volume>* volumes, std::string* error);

// "-vSIZE[k|m|g]": the size in bytes (k = 1024 ...); 0 when malformed.
uint64_t parseVolumeSize(const std::string& text);

}  // namespace zel
