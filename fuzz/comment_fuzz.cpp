// Fuzz target: the archive comment and service data readers, and the volume
// names. The first input byte picks how the rest becomes an archive file:
//   0: the bytes as they are;
//   1: marker and archive block, then the bytes;
//   2: marker and archive block, then the bytes as a service block named
//      "CMT" whose header size and CRC are made right, so that the service
//      data reader runs (stored, LZ and PPM data, UTF-16, encryption);
//   3: a set of two volumes, each the marker and an archive block followed
//      by one half of the bytes (the second byte says where they part),
//      extracted in test mode: the volume switch inside and between
//      entries.
// Every service block is then unpacked into memory. Encryption goes through
// a cheap stand-in cipher so that the key derivation does not dominate.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "extract/archive_comment.h"
#include "archive/archive_reader.h"
#include "archive/block_decode.h"
#include "extract/service_data.h"
#include "archive/volumes.h"
#include "sys/error_state.h"
#include "extract/extract_options.h"
#include "extract/extractor.h"
#include "extract/unpack_io.h"
#include "extract_run.h"
#include "fuzz_util.h"
#include "unpack/crc32.h"

namespace {

uint8_t key = 0;
void prepareHeader(zel::Aes128Decryptor*, const char* password, const uint8_t* salt, bool, bool) {
    key = static_cast<uint8_t>(password[0] ^ salt[0]);
}
void decryptHeader(zel::Aes128Decryptor*, uint8_t* data, int length) {
    for (int i = 0; i < length; i++) data[i] ^= key;
}
const zel::HeaderCryptLinks HEADER_LINKS = {prepareHeader, decryptHeader};

uint8_t dataKey = 0;
void prepareData(zel::UnpackIO&, const char* password, const uint8_t* salt, bool, bool) {
    dataKey = static_cast<uint8_t>(password[0] ^ (salt ? salt[0] : 0));
}
void decryptData(zel::UnpackIO&, uint8_t* buffer, int length) {
    for (int i = 0; i < length; i++) buffer[i] ^= dataKey;
}

// The system's stream links with the stand-in cipher (for the extraction
// runs of mode 3 too).
void installLinks() {
    static zel::UnpackIOLinks links;
    static bool made = false;
    if (!made) {
        made = true;
        links = zel::unpackIOLinks();
        links.prepareDecryption = prepareData;
        links.decryptInPlace = decryptData;
        zel::buildCrcTable();
    }
    zel::setUnpackIOLinks(&links);
    zel::setHeaderCryptLinks(&HEADER_LINKS);
}

std::vector<uint8_t> makeFile(uint8_t mode, const uint8_t* data, size_t size) {
    std::vector<uint8_t> file;
    if (mode != 0) {
        file.assign(zel::MARKER, zel::MARKER + zel::MARKER_SIZE);
        const uint8_t archiveBlock[13] = {0, 0, zel::BLOCK_ARCHIVE, 0, 0, 13, 0, 0, 0, 0, 0, 0, 0};
        file.insert(file.end(), archiveBlock, archiveBlock + 13);
        zel::put16(&file[zel::MARKER_SIZE], zel::headerCrc16(&file[zel::MARKER_SIZE], 13));
    }
    const size_t blockAt = file.size();
    file.insert(file.end(), data, data + size);
    if (mode == 2 && size >= 35) {
        // A "CMT" service block: type, name size 3, name, sizes kept from
        // the input; header size at least the fixed part and the name.
        uint8_t* h = &file[blockAt];
        h[2] = zel::BLOCK_SERVICE;
        h[26] = 3;
        h[27] = 0;
        uint16_t flags = zel::get16(h + 3) & ~zel::ENTRY_SIZES_64 & ~zel::ENTRY_INLINE_COMMENT;
        zel::put16(h + 3, flags);
        std::memcpy(h + 32, "CMT", 3);
        uint16_t headerSize = zel::get16(h + 5);
        if (headerSize < 35) headerSize = 35;
        if (headerSize > size) headerSize = static_cast<uint16_t>(size);
        zel::put16(h + 5, headerSize);
        zel::put16(h, zel::headerCrc16(h, headerSize));
    }
    return file;
}

bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    return fuzz::writeScratchFile(path, bytes.data(), bytes.size());
}

void extractVolumePair(const std::string& path, const uint8_t* input, size_t inputSize) {
    const uint8_t* data = input + 1;
    const size_t size = inputSize - 1;
    const size_t split = size * input[0] / 256;
    // A damaged pair can still bring the run to a fatal stop (code 2: a
    // block that ends past what a seek can reach, as the seed
    // volume-pair-seek-outside-file has it); the guarded run comes back from
    // it, as in the extraction targets, where a plain runExtraction would
    // end the fuzzing process without a finding.
    const std::vector<uint8_t> first = makeFile(1, data, split);
    const std::vector<uint8_t> second = makeFile(1, data + split, size - split);
    char next[zel::VOLUME_NAME_CAPACITY];
    std::strcpy(next, path.c_str());
    if (!zel::buildNextVolumeName(next, true)) return;
    if (!writeBytes(path, first) || !writeBytes(next, second)) return;
    zel::ExtractOptions options;
    options.includeMasks.add("*");
    options.archiveNames.add(path.c_str());
    options.testMode = true;
    options.neverAsk = true;
    std::strcpy(options.password, "x");
    static fuzz::PasswordShell passwordShell;
    zel::Shell* const before = &zel::shell();
    fuzz::guardedExtraction(passwordShell, options);
    zel::setShell(before);
    std::remove(next);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzz::scratchPath("comment_fuzz", ".tav");
    installLinks();
    if (size >= 2 && data[0] % 4 == 3) {
        extractVolumePair(path, data + 1, size - 1);
        return 0;
    }
    const std::vector<uint8_t> bytes = makeFile(size ? data[0] % 4 : 0, size ? data + 1 : data, size ? size - 1 : 0);
    if (!writeBytes(path, bytes)) return 0;

    zel::ExtractOptions options;
    std::strcpy(options.password, "x");
    options.neverAsk = true;
    {
        zel::ArchiveReader reader(&options);
        if (reader.open(path.c_str())) {
            // A seek far beyond the end would be a fatal stop with reports
            // on: the target wants to see the readers carry on.
            reader.reportErrors = false;
            if (reader.identifyArchive(true)) {
                zel::ByteBuffer text;
                zel::WideBuffer wide;
                zel::readComment(reader, &text, (size & 1) ? &wide : nullptr);
                reader.seek(static_cast<int64_t>(reader.sfxOffset) + zel::MARKER_SIZE + reader.archive.headerSize,
                            zel::SeekOrigin::START);
                for (int blocks = 0; blocks < 64 && reader.isOpen(); blocks++) {
                    if (reader.readBlock() == 0 || reader.currentType == zel::BLOCK_END) break;
                    if (reader.currentType == zel::BLOCK_SERVICE) {
                        zel::ByteBuffer buffer;
                        zel::readServiceData(reader, &buffer, nullptr);
                    }
                    if (reader.isOpen()) reader.seekToNextBlock();
                }
            }
            reader.close();
        }
    }
    zel::errorState.code = 0;

    // Volume names from the input's bytes.
    char name[zel::VOLUME_NAME_CAPACITY];
    const size_t n = size < sizeof name - 1 ? size : sizeof name - 1;
    std::memcpy(name, data, n);
    name[n] = 0;
    zel::findVolumeNumber(name);
    zel::buildNextVolumeName(name, (size & 2) != 0);
    zel::buildNextVolumeName(name, (size & 2) == 0);
    return 0;
}
