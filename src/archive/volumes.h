// Volume sets: the name of the next volume in either naming scheme, and the
// switch of the archive reader (and of the packed-data stream) to it.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zel {

class ArchiveReader;

constexpr size_t VOLUME_NAME_CAPACITY = 1024;

// Message ids of the volume switch.
constexpr int MSG_PACKED_CRC_FAILED = 114;
constexpr int MSG_VOLUME_ABSENT = 119;
constexpr int MSG_EXTRACTING_FROM = 121;

// Changes name (a terminated 8-bit path in a buffer of
// VOLUME_NAME_CAPACITY bytes) into the next volume's name. Extension
// scheme: name.tav, name.t00, name.t01 ... name.t99, name.u00; numbered
// scheme: name.part1.tav, name.part2.tav ... An extension "exe", "sfx",
// empty or missing first becomes "tav". False (name unchanged) when the
// new name would not fit the buffer.
bool buildNextVolumeName(char* name, bool extensionScheme);

// Index of the last digit of the volume number in name, looked for in the
// name part only (never in the folders of the path); the index of the name
// part's first character when it has no digit.
size_t findVolumeNumber(const char* name);

// Where the packed data of a split entry goes on in the next volume, for
// the packed-data stream to take over.
struct VolumeContinuation {
    // Packed bytes of the entry's part in the new volume (0: none found).
    int64_t remainingPacked = 0;
    // That part goes on in the volume after it.
    bool continuesInNext = false;
    // Size of the new volume's file, for progress.
    uint64_t archiveSize = 0;
};

// Closes the reader's current volume and opens the next one, asking the
// user when it is missing. packedCrc (null when no stream reads the entry)
// is the stream's running CRC of the packed part just read, checked against
// the block's. True when the reader is on the new volume at the
// continuation (or at its first block), with *next (when given) filled in;
// false when the user gave up (message 119; the reader is back on the old
// volume at the old position) or the volume does not hold the
// continuation. A next volume that is not an archive stops the program
// (message 120, code 2).
bool switchVolume(ArchiveReader& reader, const uint32_t* packedCrc, VolumeContinuation* next);

}  // namespace zel
