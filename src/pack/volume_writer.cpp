/*
 * Splits a finished archive held in memory into a set of volumes. readBlocks parses the source
 * block chain into header copies and data pointers, and splitIntoVolumes walks them in order while
 * a VolumeBuilder appends each block to the current volume, always keeping room for its closing
 * end block. Blocks other than file entries with data must fit whole in one volume; file data is
 * cut into parts whose headers partHeader rewrites with continuation flags, the part size and a
 * CRC of the part. With a header password, every block header put after the archive block is
 * encrypted under a fresh salt, and that cost counts in each room check.
 */
#include "pack/volume_writer.h"

#include <cstring>

#include "archive/archive_format.h"
#include "archive/volumes.h"
#include "pack/archive_writer.h"
#include "pack/block_encode.h"
#include "pack/crypt_encryptor.h"
#include "sys/paths.h"
#include "unpack/crc32.h"

namespace zel {

namespace {

// Offsets in a file or service block.
constexpr size_t PACK_SIZE_AT = 7;
constexpr size_t DATA_CRC_AT = 16;
// The high 32 bits of the packed size exist only with ENTRY_SIZES_64, so readBlocks demands a
// header that reaches 8 bytes past this offset before reading it.
constexpr size_t PACK_SIZE_HIGH_AT = 32;
constexpr size_t ENTRY_FIXED_SIZE = 32;
// The end block of a volume: the common header and a volume number.
constexpr size_t END_BLOCK_SIZE = BLOCK_HEADER_SIZE + 2;

// One block of the source archive.
struct SourceBlock {
    std::vector<uint8_t> header;
    // Points into the source archive vector, so a SourceBlock is usable only while that vector
    // lives unchanged.
    const uint8_t* data;
    uint64_t dataSize;
};

// Succeeds only on reaching an end block; a bad marker, a missing archive block, or any block or
// data that overruns the buffer gives false.
bool readBlocks(const std::vector<uint8_t>& a, uint16_t* archiveFlags, std::vector<SourceBlock>* blocks) {
    if (a.size() < MARKER_SIZE + ARCHIVE_HEADER_SIZE || std::memcmp(a.data(), MARKER, MARKER_SIZE) != 0)
        return false;
    size_t pos = MARKER_SIZE;
    if (a[pos + 2] != BLOCK_ARCHIVE) return false;
    *archiveFlags = get16(&a[pos + 3]);
    // The archive block is skipped by its own size field; only its flags are kept, to be copied
    // into every volume's archive block.
    pos += get16(&a[pos + 5]);
    while (pos + BLOCK_HEADER_SIZE <= a.size()) {
        const uint8_t type = a[pos + 2];
        const uint16_t flags = get16(&a[pos + 3]);
        const size_t size = get16(&a[pos + 5]);
        // A size under the common header would let pos stop advancing, so it is rejected like an
        // overrun.
        if (size < BLOCK_HEADER_SIZE || pos + size > a.size()) return false;
        if (type == BLOCK_END) return true;
        uint64_t dataSize = 0;
        if (type == BLOCK_FILE || type == BLOCK_SERVICE) {
            if (size < ENTRY_FIXED_SIZE) return false;
            // File and service entries keep a 32-bit packed size in their fixed part, widened
            // below with the high word.
            dataSize = get32(&a[pos + PACK_SIZE_AT]);
            if (flags & ENTRY_SIZES_64) {
                if (size < PACK_SIZE_HIGH_AT + 8) return false;
                dataSize |= static_cast<uint64_t>(get32(&a[pos + PACK_SIZE_HIGH_AT])) << 32;
            }
        } else if (flags & BLOCK_WITH_DATA) {
            if (size < BLOCK_HEADER_SIZE + 4) return false;
            // Other blocks flagged BLOCK_WITH_DATA carry a 32-bit data size right after the common
            // header.
            dataSize = get32(&a[pos + BLOCK_HEADER_SIZE]);
        }
        // Compared against the bytes left rather than summed, so a huge size cannot wrap: with 100
        // bytes, pos 40 and size 20, at most 40 data bytes are allowed.
        if (dataSize > a.size() - pos - size) return false;
        blocks->push_back({std::vector<uint8_t>(a.begin() + static_cast<ptrdiff_t>(pos),
                                                a.begin() + static_cast<ptrdiff_t>(pos + size)),
                           a.data() + pos + size, dataSize});
        pos += size + static_cast<size_t>(dataSize);
    }
    return false;  // no end block
}

// Appends to volumes_->back(), so start must run before room, put or finish; blocksHere_ counts
// the blocks put since the last start.
class VolumeBuilder {
public:
    VolumeBuilder(const VolumeSetOptions& options, uint16_t archiveFlags, std::vector<Volume>* volumes)
        : options_(options), archiveFlags_(archiveFlags), volumes_(volumes) {}

    bool encrypting() const { return !options_.headerPassword.empty(); }
    // An encrypted header costs its salt plus the header padded by encryptedSize.
    uint64_t headerCost(size_t size) const { return encrypting() ? SALT_SIZE + encryptedSize(size) : size; }

    void start(const std::string& name) {
        volumes_->push_back(Volume{name, {}});
        std::vector<uint8_t>& v = volumes_->back().bytes;
        // Only the first volume gets the prefix, and since room measures the bytes already
        // written, the prefix counts against the first volume's size.
        if (volumes_->size() == 1) v = options_.firstPrefix;
        v.insert(v.end(), MARKER, MARKER + MARKER_SIZE);
        uint16_t flags = archiveFlags_ | ARCHIVE_VOLUME;
        if (volumes_->size() == 1) flags |= ARCHIVE_FIRST_VOLUME;
        if (options_.numbered) flags |= ARCHIVE_NUMBERED_VOLUMES;
        if (encrypting()) flags |= ARCHIVE_ENCRYPTED_HEADERS | ARCHIVE_CRYPT_VERSION;
        const std::vector<uint8_t> h = encodeArchiveHeader(flags, HEADER_CRYPT_VERSION);
        v.insert(v.end(), h.begin(), h.end());
        blocksHere_ = 0;
    }

    // Room left for blocks, the closing end block kept aside.
    uint64_t room() const {
        const uint64_t used = volumes_->back().bytes.size() + headerCost(END_BLOCK_SIZE);
        // Yields 0 instead of wrapping when a volume is already past the limit.
        return used < options_.volumeSize ? options_.volumeSize - used : 0;
    }
    bool fresh() const { return blocksHere_ == 0; }

    bool put(const std::vector<uint8_t>& header, const uint8_t* data, uint64_t size) {
        std::vector<uint8_t>& v = volumes_->back().bytes;
        if (!encrypting()) {
            v.insert(v.end(), header.begin(), header.end());
        } else {
            uint8_t salt[SALT_SIZE];
            if (!makeSalt(salt)) return false;
            // Each header is zero-padded to the cipher size and encrypted under its own new salt;
            // the data bytes are appended unchanged.
            std::vector<uint8_t> padded = header;
            padded.resize(static_cast<size_t>(encryptedSize(padded.size())), 0);
            Aes128Encryptor encryptor;
            if (!prepareEncryption(&encryptor, options_.headerPassword.c_str(), salt, HEADER_CRYPT_VERSION >= 36))
                return false;
            encryptInPlace(&encryptor, padded.data(), static_cast<ptrdiff_t>(padded.size()));
            v.insert(v.end(), salt, salt + SALT_SIZE);
            v.insert(v.end(), padded.begin(), padded.end());
        }
        if (size) v.insert(v.end(), data, data + size);
        blocksHere_++;
        return true;
    }

    bool finish(bool more) {
        uint16_t flags = END_VOLUME_NUMBER;
        if (more) flags |= END_MORE_VOLUMES;
        // The end block carries the zero-based index of the volume it closes.
        return put(encodeEndHeader(flags, 0, static_cast<uint16_t>(volumes_->size() - 1)), nullptr, 0);
    }

private:
    const VolumeSetOptions& options_;
    uint16_t archiveFlags_;
    std::vector<Volume>* volumes_;
    int blocksHere_ = 0;
};

// The header of one part of a split entry.
std::vector<uint8_t> partHeader(const std::vector<uint8_t>& header, uint16_t addFlags, uint64_t packSize,
                                const uint32_t* partCrc) {
    // Works on a copy; sealHeader runs last so it covers the changed flags, size and CRC.
    std::vector<uint8_t> h = header;
    const uint16_t flags = static_cast<uint16_t>(get16(&h[3]) | addFlags);
    put16(&h[3], flags);
    put32(&h[PACK_SIZE_AT], static_cast<uint32_t>(packSize));
    if (flags & ENTRY_SIZES_64) put32(&h[PACK_SIZE_HIGH_AT], static_cast<uint32_t>(packSize >> 32));
    if (partCrc) put32(&h[DATA_CRC_AT], *partCrc);
    sealHeader(&h);
    return h;
}

}  // namespace

std::string firstVolumeName(const std::string& archiveName, bool numbered) {
    if (!numbered) return archiveName;
    const char* ext = getExtension(archiveName.c_str());
    // Without an extension the suffix goes at the end; the header's example turns name.tav into
    // name.part1.tav.
    const size_t at = ext ? static_cast<size_t>(ext - archiveName.c_str()) : archiveName.size();
    return archiveName.substr(0, at) + ".part1" + archiveName.substr(at);
}

uint64_t parseVolumeSize(const std::string& text) {
    if (text.empty()) return 0;
    uint64_t value = 0;
    size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++) {
        // Stops before value * 10 + 9 could pass UINT64_MAX; overflow returns 0 like malformed
        // text.
        if (value > (UINT64_MAX - 9) / 10) return 0;
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    }
    if (i == 0) return 0;
    uint64_t unit = 1;
    // A unit letter is taken only as the last character: "4m" gives 4194304, while "4mb" or "x4"
    // give 0.
    if (i + 1 == text.size()) {
        switch (text[i]) {
        case 'k': case 'K': unit = 1024; break;
        case 'm': case 'M': unit = 1024 * 1024; break;
        case 'g': case 'G': unit = 1024ull * 1024 * 1024; break;
        default: return 0;
        }
    } else if (i != text.size()) {
        return 0;
    }
    if (value > UINT64_MAX / unit) return 0;
    return value * unit;
}

bool splitIntoVolumes(const std::vector<uint8_t>& archive, const std::string& firstName,
                      const VolumeSetOptions& options, std::vector<Volume>* volumes, std::string* error) {
    uint16_t archiveFlags = 0;
    std::vector<SourceBlock> blocks;
    if (!readBlocks(archive, &archiveFlags, &blocks)) {
        *error = "the archive to split is damaged";
        return false;
    }
    // Encrypted source headers cannot be parsed by readBlocks.
    if (archiveFlags & ARCHIVE_ENCRYPTED_HEADERS) {
        *error = "the archive to split has encrypted headers";
        return false;
    }
    volumes->clear();
    char name[VOLUME_NAME_CAPACITY];
    // buildNextVolumeName rewrites this buffer in place, so the first name must leave room for its
    // terminator.
    if (firstName.empty() || firstName.size() >= sizeof name) {
        *error = "the volume name is empty or too long";
        return false;
    }
    std::memcpy(name, firstName.c_str(), firstName.size() + 1);
    VolumeBuilder builder(options, archiveFlags, volumes);
    builder.start(name);
    const char* tooSmall = "the volume size is too small for the blocks that must share a volume";
    const char* cryptFailed = "header encryption failed";
    // Closes the current volume with an end block announcing more, then starts the next name.
    auto nextVolume = [&]() -> bool {
        if (!builder.finish(true)) {
            *error = cryptFailed;
            return false;
        }
        if (!buildNextVolumeName(name, !options.numbered)) {
            *error = "the next volume's name is too long";
            return false;
        }
        builder.start(name);
        return true;
    };

    for (const SourceBlock& b : blocks) {
        const uint8_t type = b.header[2];
        const uint16_t flags = get16(&b.header[3]);
        // Only file entries with data can be split; every other block goes whole into one volume.
        const bool splittable = type == BLOCK_FILE && b.dataSize > 0;
        if (!splittable) {
            // Comments, service data, directories, empty files: whole.
            const uint64_t cost = builder.headerCost(b.header.size()) + b.dataSize;
            if (cost > builder.room()) {
                // A volume holding no block yet cannot be helped by a new one, so the size is too
                // small; otherwise one retry in a new volume.
                if (builder.fresh()) {
                    *error = tooSmall;
                    return false;
                }
                if (!nextVolume()) return false;
                if (cost > builder.room()) {
                    *error = tooSmall;
                    return false;
                }
            }
            if (!builder.put(b.header, b.data, b.dataSize)) {
                *error = cryptFailed;
                return false;
            }
            continue;
        }
        // Encrypted data is split at whole cipher blocks.
        const uint64_t align = (flags & ENTRY_ENCRYPTED) ? 16 : 1;
        const uint64_t headerCost = builder.headerCost(b.header.size());
        uint64_t offset = 0;
        bool firstPart = true;
        for (;;) {
            const uint64_t left = b.dataSize - offset;
            const uint16_t from = firstPart ? 0 : ENTRY_FROM_PREVIOUS_VOLUME;
            const uint64_t room = builder.room();
            // The remainder fits: a first part keeps the original header untouched, a later one is
            // marked as coming from the previous volume with its own size and no new CRC.
            if (headerCost + left <= room) {
                if (!builder.put(firstPart ? b.header : partHeader(b.header, from, left, nullptr), b.data + offset,
                                 left)) {
                    *error = cryptFailed;
                    return false;
                }
                break;
            }
            uint64_t part = room > headerCost ? room - headerCost : 0;
            // For example, room 1000 and header cost 64 give 936 bytes, cut to 928 when encrypted.
            part -= part % align;
            // The header itself does not fit here, so the part moves to a new volume unless this
            // one is still empty.
            if (part == 0) {
                if (builder.fresh()) {
                    *error = tooSmall;
                    return false;
                }
                if (!nextVolume()) return false;
                continue;
            }
            // The CRC covers only this part's packed bytes.
            const uint32_t crc = ~crc32Update(0xFFFFFFFFu, b.data + offset, static_cast<size_t>(part));
            if (!builder.put(partHeader(b.header, from | ENTRY_INTO_NEXT_VOLUME, part, &crc), b.data + offset,
                             part)) {
                *error = cryptFailed;
                return false;
            }
            // A part marked as going into the next volume always ends its volume.
            if (!nextVolume()) return false;
            offset += part;
            firstPart = false;
        }
    }
    // The last volume's end block announces no further volume.
    if (!builder.finish(false)) {
        *error = cryptFailed;
        return false;
    }
    return true;
}

}  // namespace zel
