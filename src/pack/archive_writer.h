// The archive writer: marker, archive block, file and directory entries,
// service blocks and the end block, into any byte sink.
//
// Compression plugs in through PackMethod: the writer hands an entry's data
// to the method and stores what comes back; method '0' (stored) is built in.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "pack/block_encode.h"

namespace zel {

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // False when the bytes could not be written.
    virtual bool write(const void* data, size_t size) = 0;
};

class MemorySink : public ByteSink {
public:
    std::vector<uint8_t> bytes;
    bool write(const void* data, size_t size) override;
};

// Where an entry's data comes from. The writer reads a stored entry twice
// (CRC first, then the copy), so it must be able to start again.
class DataSource {
public:
    virtual ~DataSource() = default;
    virtual bool rewind() = 0;
    // Bytes read (0 at the end), or -1 on failure.
    virtual long long read(void* buffer, size_t size) = 0;
};

class MemorySource : public DataSource {
public:
    MemorySource(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}
    bool rewind() override {
        pos_ = 0;
        return true;
    }
    long long read(void* buffer, size_t size) override;

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// A compression method for file data. encode() gets the entry's whole data;
// solidContinuation says the previous entry's state goes on (solid archive).
class PackMethod {
public:
    virtual ~PackMethod() = default;
    virtual uint8_t methodByte() const = 0;     // '1' to '5'
    virtual uint8_t unpackVersion() const = 0;  // 29 or 36
    virtual bool encode(const uint8_t* data, size_t size, bool solidContinuation, std::vector<uint8_t>* out) = 0;
};

struct WriterOptions {
    PackMethod* method = nullptr;  // null: stored
    bool solid = false;
    bool locked = false;
    bool utf8Names = false;  // wide names as UTF-8 instead of the packed form
    // File data is encrypted under this password (each entry with its own
    // salt); null or empty: none. The comment stays readable.
    const char* password = nullptr;
    // The unpackVersion of encrypted entries, which picks the key derivation:
    // 36 the standard SHA-1, 29 the older in-place variant (kept for tests).
    uint8_t cryptVersion = 36;
    // Every header after the archive block is encrypted too (needs password).
    bool encryptHeaders = false;
};

// The cryptVersion written with encrypted headers: the standard SHA-1
// variant of the key derivation.
constexpr uint8_t HEADER_CRYPT_VERSION = 36;

// One file or directory to add.
struct EntryInfo {
    std::u16string name;  // the stored path, '\' between the parts
    bool isDirectory = false;
    uint8_t hostOs = HOST_WINDOWS;
    uint32_t attributes = 0;
    LocalDateTime modified = {};
    LocalDateTime created = {};   // year 0: not stored
    LocalDateTime accessed = {};  // year 0: not stored
    uint64_t size = 0;
};

// The method byte and version of stored entries.
constexpr uint8_t STORED_UNPACK_VERSION = 29;

class ArchiveWriter {
public:
    ArchiveWriter(ByteSink* sink, const WriterOptions& options);

    // The marker and the archive block; the flags are the solid and locked
    // options plus extraFlags.
    bool begin(uint16_t extraFlags = 0);
    // A "CMT" service block holding text as stored data (set COMMENT_UTF16
    // when text is UTF-16 little-endian). Call right after begin().
    bool addComment(const std::vector<uint8_t>& text, bool utf16 = false);
    // Any service block with stored data.
    bool addService(const char* name, const std::vector<uint8_t>& data, uint32_t subFlags = 0,
                    const std::vector<uint8_t>& extraData = {});
    // A file entry (data from source) or a directory entry (source unused).
    bool addEntry(const EntryInfo& info, DataSource* source);
    // The end block.
    bool finish(uint16_t endFlags = 0);

    // Raw bytes, for blocks the other operations do not make.
    bool writeRaw(const std::vector<uint8_t>& bytes);

    // A failure message of the last operation that returned false.
    const char* lastError() const { return error_; }

private:
    bool fail(const char* message);
    bool writeStored(DataSource* source, uint64_t size, uint32_t* crcOut);
    // A block header, encrypted with its own salt when the headers are.
    bool writeHeader(const std::vector<uint8_t>& header);
    bool encrypting() const { return options_.password && options_.password[0]; }

    ByteSink* sink_;
    WriterOptions options_;
    bool firstFile_ = true;
    const char* error_ = "";
    std::vector<uint8_t> buffer_;
};

}  // namespace zel
