// Writing archives block by block.
#include "pack/archive_writer.h"

#include <cstring>

#include "pack/crypt_encryptor.h"
#include "unpack/crc32.h"

namespace zel {

namespace {
// Chunk size for the read passes and the stored copy: 65536 bytes, so the copy of a 150000-byte
// file asks for 65536, 65536, then 18928 bytes.
constexpr size_t COPY_CHUNK = 1 << 16;
constexpr uint16_t DICT_4MB = 0x00C0;  // window bits 6: 64 KB << 6
}  // namespace

// Appends everything and never reports failure, so "write failed" can never come from this sink.
bool MemorySink::write(const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
    return true;
}

// Copies at most the bytes left after pos_, so at the end it returns 0, which the writer's loops
// take as end of data. Example: size_ 10, pos_ 8, request 5 gives 2. The memcpy is skipped when
// nothing is left.
long long MemorySource::read(void* buffer, size_t size) {
    size_t n = size_ - pos_ < size ? size_ - pos_ : size;
    if (n) std::memcpy(buffer, data_ + pos_, n);
    pos_ += n;
    return static_cast<long long>(n);
}

ArchiveWriter::ArchiveWriter(ByteSink* sink, const WriterOptions& options) : sink_(sink), options_(options) {}

// Stores only the pointer for lastError(), so callers pass string literals; returning false lets a
// caller write return fail(...).
bool ArchiveWriter::fail(const char* message) {
    error_ = message;
    return false;
}

// An empty vector counts as success without touching the sink, so a zero-byte stored entry writes
// only its header.
bool ArchiveWriter::writeRaw(const std::vector<uint8_t>& bytes) {
    if (bytes.empty() || sink_->write(bytes.data(), bytes.size())) return true;
    return fail("write failed");
}

// Must be the first call: it writes the marker, then the archive block. The archive block goes
// through writeRaw, not writeHeader, so it stays unencrypted even with encryptHeaders, and with
// ARCHIVE_CRYPT_VERSION it carries the version byte.
bool ArchiveWriter::begin(uint16_t extraFlags) {
    uint16_t flags = extraFlags;
    if (options_.solid) flags |= ARCHIVE_SOLID;
    if (options_.locked) flags |= ARCHIVE_LOCKED;
    if (options_.encryptHeaders) {
        // Header encryption without a password is refused before any byte reaches the sink.
        if (!encrypting()) return fail("encrypted headers need a password");
        flags |= ARCHIVE_ENCRYPTED_HEADERS | ARCHIVE_CRYPT_VERSION;
    }
    if (!sink_->write(MARKER, MARKER_SIZE)) return fail("write failed");
    return writeRaw(encodeArchiveHeader(flags, HEADER_CRYPT_VERSION));
}

bool ArchiveWriter::writeHeader(const std::vector<uint8_t>& header) {
    // encodeEntryHeader returns an empty vector when a header exceeds its size limits, so empty is
    // reported here as too large.
    if (header.empty()) return fail("header too large");
    if (!options_.encryptHeaders) return writeRaw(header);
    // An 8-byte salt, then the header padded to whole 16-byte blocks and
    // encrypted under a key from the password and that salt.
    uint8_t salt[SALT_SIZE];
    // A fresh salt for each header gives each header its own key and IV, so headers are not
    // chained to one another.
    if (!makeSalt(salt)) return fail("no random salt");
    std::vector<uint8_t> stored(salt, salt + SALT_SIZE);
    std::vector<uint8_t> padded = header;
    // Zero padding up to the block multiple; the zeros are encrypted and stored along with the
    // header.
    padded.resize(static_cast<size_t>(encryptedSize(padded.size())), 0);
    Aes128Encryptor encryptor;
    // hashCopiesInput follows HEADER_CRYPT_VERSION, the same version that begin() writes into the
    // archive block.
    if (!prepareEncryption(&encryptor, options_.password, salt, HEADER_CRYPT_VERSION >= 36))
        return fail("encryption set-up failed");
    encryptInPlace(&encryptor, padded.data(), static_cast<ptrdiff_t>(padded.size()));
    stored.insert(stored.end(), padded.begin(), padded.end());
    return writeRaw(stored);
}

// A stored service block: the header goes through writeHeader, so it is encrypted along with the
// headers, and then the raw data, which is not compressed or encrypted here.
bool ArchiveWriter::addService(const char* name, const std::vector<uint8_t>& data, uint32_t subFlags,
                               const std::vector<uint8_t>& extraData) {
    EntryBlock b;
    b.blockType = BLOCK_SERVICE;
    b.hostOs = HOST_WINDOWS;
    b.packSize = data.size();
    b.unpackSize = data.size();
    // Standard CRC-32: start from all ones and invert the result. File entries compute it the same
    // way.
    b.dataCrc = ~crc32Update(0xFFFFFFFFu, data.data(), data.size());
    b.unpackVersion = STORED_UNPACK_VERSION;
    b.method = '0';
    b.attributes = subFlags;
    b.nameField.assign(name, name + std::strlen(name));
    b.extraData = extraData;
    return writeHeader(encodeEntryHeader(b)) && writeRaw(data);
}

bool ArchiveWriter::addComment(const std::vector<uint8_t>& text, bool utf16) {
    return addService("CMT", text, utf16 ? COMMENT_UTF16 : 0);
}

// Second pass of a stored entry. It copies exactly size bytes in chunks while recomputing the CRC
// for addEntry to compare. A 0 or -1 read before size bytes fails, because the header already
// promised size bytes.
bool ArchiveWriter::writeStored(DataSource* source, uint64_t size, uint32_t* crcOut) {
    buffer_.resize(COPY_CHUNK);
    uint64_t left = size;
    uint32_t crc = 0xFFFFFFFFu;
    while (left > 0) {
        size_t want = left < COPY_CHUNK ? static_cast<size_t>(left) : COPY_CHUNK;
        long long got = source->read(buffer_.data(), want);
        if (got <= 0) return fail("the file changed or could not be read");
        crc = crc32Update(crc, buffer_.data(), static_cast<size_t>(got));
        if (!sink_->write(buffer_.data(), static_cast<size_t>(got))) return fail("write failed");
        left -= static_cast<uint64_t>(got);
    }
    *crcOut = ~crc;
    return true;
}

// The header must come before the data but holds its size and CRC, so the data is read once before
// the header. Stored entries are then read again, while compressed or encrypted ones are held
// whole in memory.
bool ArchiveWriter::addEntry(const EntryInfo& info, DataSource* source) {
    if (info.name.empty() || info.name.size() >= NAME_CAPACITY) return fail("name empty or too long");
    EntryBlock b;
    b.blockType = BLOCK_FILE;
    b.hostOs = info.hostOs;
    b.attributes = info.attributes;
    b.unpackVersion = STORED_UNPACK_VERSION;
    b.method = '0';
    bool unicode = false;
    b.nameField = encodeEntryName(info.name, options_.utf8Names, &unicode);
    if (unicode) b.flags |= ENTRY_UNICODE_NAME;
    // The modification time also fills dosTime. The archived time is passed empty, so only the
    // other three can appear in extTimes.
    b.extTimes = encodeExtendedTimes(info.modified, info.created, info.accessed, LocalDateTime{}, &b.dosTime);

    if (info.isDirectory) {
        // Directories have no data: sizes and CRC stay 0, only the header is written, and source
        // is never touched.
        b.flags |= ENTRY_DICT_BITS;
        return writeHeader(encodeEntryHeader(b));
    }

    // First pass: the size and CRC of the data, and the data itself when it
    // is to be compressed or encrypted.
    if (!source->rewind()) return fail("cannot read the file");
    const bool compress = options_.method != nullptr;
    // whole decides whether the first pass also keeps the bytes; only a stored, unencrypted entry
    // avoids holding the file in memory.
    const bool whole = compress || encrypting();
    std::vector<uint8_t> data;
    buffer_.resize(COPY_CHUNK);
    uint64_t size = 0;
    uint32_t crc = 0xFFFFFFFFu;
    for (;;) {
        long long got = source->read(buffer_.data(), COPY_CHUNK);
        // Reads until read returns 0, so the size comes from the source, not from info.size.
        if (got < 0) return fail("cannot read the file");
        if (got == 0) break;
        crc = crc32Update(crc, buffer_.data(), static_cast<size_t>(got));
        if (whole) data.insert(data.end(), buffer_.data(), buffer_.data() + got);
        size += static_cast<uint64_t>(got);
    }
    b.dataCrc = ~crc;
    b.unpackSize = size;

    if (!whole) {
        // Stored: the header, then a second pass copies the data.
        b.packSize = size;
        // packSize equals unpackSize because the data goes out unchanged.
        if (!writeHeader(encodeEntryHeader(b))) return false;
        if (!source->rewind()) return fail("cannot read the file");
        uint32_t copyCrc = 0;
        if (!writeStored(source, size, &copyCrc)) return false;
        // A different CRC on the copy pass means the file changed between the passes, so the data
        // would not match the header just written.
        if (copyCrc != b.dataCrc) return fail("the file changed while it was read");
        return true;
    }

    if (compress) {
        // Solid archives carry the coder state across files. Every compressed file after the first
        // continues that state and gets ENTRY_SOLID.
        const bool continuation = options_.solid && !firstFile_;
        std::vector<uint8_t> packed;
        if (!options_.method->encode(data.data(), data.size(), continuation, &packed))
            return fail("compression failed");
        // Cleared only after a successful encode, so the first file that is actually encoded
        // starts the solid stream.
        firstFile_ = false;
        // Outside a solid archive data that does not shrink is stored.
        if (options_.solid || packed.size() < data.size()) {
            // In a solid archive the packed form is kept even when larger, because the next file
            // continues from this state. The method's byte and version replace the stored ones,
            // and DICT_4MB sets the window bits.
            b.method = options_.method->methodByte();
            b.unpackVersion = options_.method->unpackVersion();
            b.flags |= DICT_4MB;
            if (continuation) b.flags |= ENTRY_SOLID;
            data.swap(packed);
        }
    }
    if (encrypting()) {
        // Padded to whole blocks; the stored packed size is the padded one.
        if (!makeSalt(b.salt)) return fail("no random salt");
        b.hasSalt = true;
        b.flags |= ENTRY_ENCRYPTED;
        // Both versions decode the same LZ data; the version picks the key derivation.
        b.unpackVersion = options_.cryptVersion;
        // Padding comes after compression, so packSize, set below, is the padded encrypted length
        // while unpackSize keeps the original size.
        data.resize(static_cast<size_t>(encryptedSize(data.size())), 0);
        Aes128Encryptor encryptor;
        // The version used for key derivation is the one written into the header, so the reader
        // derives the key the same way.
        if (!prepareEncryption(&encryptor, b.unpackVersion, options_.password, b.salt))
            return fail("encryption set-up failed");
        encryptInPlace(&encryptor, data.data(), static_cast<ptrdiff_t>(data.size()));
    }
    b.packSize = data.size();
    return writeHeader(encodeEntryHeader(b)) && writeRaw(data);
}

// The end block goes through writeHeader, so it is encrypted together with the other headers.
bool ArchiveWriter::finish(uint16_t endFlags) { return writeHeader(encodeEndHeader(endFlags)); }

}  // namespace zel
