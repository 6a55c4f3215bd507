// Unpacking the data of a service block (the comment "CMT", security "ACL",
// alternate streams "STM") into memory or into a file, with its own header
// CRC, method and data CRC checks.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zel {

class ArchiveReader;
class DiskFile;

// A growable byte buffer: grows to old capacity + old capacity / 4 + 32, or
// to the size needed when that is more; a failed allocation is the fatal
// memory error. The storage is released by release() or the destructor.
struct ByteBuffer {
    uint8_t* data = nullptr;
    size_t length = 0;
    size_t capacity = 0;

    ByteBuffer() = default;
    ~ByteBuffer() { release(); }
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    // length becomes size (new bytes are zero).
    void resize(size_t size);
    void release();
};

// The same for UTF-16 text (length and capacity in units).
struct WideBuffer {
    char16_t* data = nullptr;
    size_t length = 0;
    size_t capacity = 0;

    WideBuffer() = default;
    ~WideBuffer() { release(); }
    WideBuffer(const WideBuffer&) = delete;
    WideBuffer& operator=(const WideBuffer&) = delete;
    void resize(size_t units);
    void release();
};

// Service data kept in memory is held to this size: a larger declared
// unpackSize is a failed read, never an allocation taken from the header's
// word (a damaged or hostile header could otherwise ask for 4 GB).
constexpr uint32_t MAX_MEMORY_SERVICE_DATA = 16u << 20;

// Message ids of the service data reader (no text: nothing is shown).
constexpr int MSG_SERVICE_HEADER_CRC = 1135;
constexpr int MSG_SERVICE_METHOD = 1136;
constexpr int MSG_SERVICE_DATA_CRC = 1137;

// Unpacks the data of the service block that the reader read last (its
// service record; the file position is at the block's packed data). With a
// buffer and no file the data goes into the buffer, sized to unpackSize;
// with a file (created by the caller) it is written there. True when the
// data was unpacked and its CRC matched. The reader's file is left behind
// the packed data it read.
bool readServiceData(ArchiveReader& reader, ByteBuffer* buffer, DiskFile* file);

}  // namespace zel
