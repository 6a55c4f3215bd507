// Reading an archive block by block.
#include "archive/archive_reader.h"

#include <cstdlib>
#include <cstring>

#include "archive/block_decode.h"
#include "crypt/decryption.h"
#include "sys/secure_wipe.h"
#include "sys/error_state.h"
#include "sys/charset.h"
#include "sys/shell.h"

namespace zel {

namespace {

void systemPrepare(Aes128Decryptor* decryptor, const char* password, const uint8_t* salt, bool hashCopiesInput,
                   bool skipSetUp) {
    prepareDecryption(decryptor, password, salt, hashCopiesInput, skipSetUp);
}
void systemDecrypt(Aes128Decryptor* decryptor, uint8_t* data, int length) { decryptInPlace(decryptor, data, length); }
const HeaderCryptLinks SYSTEM_CRYPT = {systemPrepare, systemDecrypt};
const HeaderCryptLinks* headerCrypt = &SYSTEM_CRYPT;

// Message ids of the reader.
constexpr int MSG_UNEXPECTED_END = 103;
constexpr int MSG_HEADER_CORRUPT = 104;
constexpr int MSG_ENCRYPTED_CRC = 112;
constexpr int MSG_UNKNOWN_FORMAT = 120;
constexpr int MSG_ARCHIVE_HEADER_CORRUPT = 124;

constexpr int ASK_PASSWORD_HEADERS = 2;
constexpr uint8_t NEWEST_CRYPT_VERSION = 36;

size_t roundUp16(size_t n) { return (n + 15) & ~static_cast<size_t>(15); }

}  // namespace

void setHeaderCryptLinks(const HeaderCryptLinks* links) { headerCrypt = links ? links : &SYSTEM_CRYPT; }

ArchiveReader::ArchiveReader(ReaderSettings* opts) : options(opts ? opts : &defaultOptions) {
    archive.blockType = BLOCK_ARCHIVE;
    archive.headerSize = ARCHIVE_HEADER_SIZE;
    shareWrite = options->shareWrite;
    addFatalWipe(&headerDecryptor, sizeof headerDecryptor);
}

ArchiveReader::~ArchiveReader() {
    releaseEntryHeader(&file);
    releaseEntryHeader(&service);
    secureWipe(&headerDecryptor, sizeof headerDecryptor);
    removeFatalWipe(&headerDecryptor);
}

bool ArchiveReader::openArchive(const char* archiveName, const char16_t* archiveWideName) {
    if (!openChecked(archiveName, archiveWideName)) return false;
    if (!identifyArchive(false)) {
        reportMessage(MSG_UNKNOWN_FORMAT, name);
        close();
        return false;
    }
    return true;
}

void ArchiveReader::requireArchive(bool tolerateArchiveCrc) {
    if (!identifyArchive(tolerateArchiveCrc)) {
        reportMessage(MSG_UNKNOWN_FORMAT, name);
        fatalStop(CODE_FATAL);
    }
}

bool ArchiveReader::identifyArchive(bool tolerateArchiveCrc) {
    encryptedHeaders = false;
    if (read(marker, MARKER_SIZE) != static_cast<int>(MARKER_SIZE)) return false;
    sfxOffset = 0;
    if (std::memcmp(marker, MARKER, MARKER_SIZE) != 0) {
        // Scan the window that follows for the first marker. Only bytes that
        // were read take part: a marker must lie wholly inside them.
        const int64_t start = tell();
        uint8_t* window = static_cast<uint8_t*>(checkedAlloc(MARKER_SCAN_BUFFER));
        int got = read(window, MARKER_SCAN_FILL);
        const size_t count = got > 0 ? static_cast<size_t>(got) : 0;
        bool found = false;
        for (size_t i = 0; i + MARKER_SIZE <= count; i++) {
            const void* t = std::memchr(window + i, MARKER[0], count - MARKER_SIZE + 1 - i);
            if (!t) break;
            i = static_cast<size_t>(static_cast<const uint8_t*>(t) - window);
            if (std::memcmp(window + i, MARKER, MARKER_SIZE) == 0) {
                sfxOffset = static_cast<uint32_t>(start + static_cast<int64_t>(i));
                found = true;
                break;
            }
        }
        std::free(window);
        if (!found) return false;
        seek(sfxOffset, SeekOrigin::START);
        if (read(marker, MARKER_SIZE) != static_cast<int>(MARKER_SIZE)) return false;
    }

    // The archive block. A first block of another type cannot be taken for
    // one: its record would not have been filled.
    if (readBlock() == 0 || currentType != BLOCK_ARCHIVE) return false;
    seekToNextBlock();
    if (computedHeaderCrc != archive.headerCrc) {
        reportMessage(MSG_ARCHIVE_HEADER_CORRUPT, name);
        if (!tolerateArchiveCrc && CRC_MISMATCH_STOPS) return false;
    }
    isSolid = (archive.flags & ARCHIVE_SOLID) != 0;
    hasComment = (archive.flags & ARCHIVE_EMBEDDED_COMMENT) != 0;
    encryptedHeaders = (archive.flags & ARCHIVE_ENCRYPTED_HEADERS) != 0;
    if (archive.cryptVersion > NEWEST_CRYPT_VERSION) {
        recordErrorCode(CODE_WARNING);
        return false;
    }

    // Look ahead over the service blocks behind the archive block for a
    // comment, then come back to the first of them.
    {
        SavedPosition keep(this);
        const int64_t savedStart = blockStart, savedNext = nextBlockStart;
        while (readBlock() != 0 && currentType == BLOCK_SERVICE) {
            if (std::strcmp(service.name, "CMT") == 0) hasComment = true;
            seekToNextBlock();
        }
        blockStart = savedStart;
        nextBlockStart = savedNext;
    }
    return true;
}

void ArchiveReader::reportCorrupt(const char* what) {
    // An encrypted header that makes no sense was most likely decrypted
    // with a wrong password: it is reported as the failed check of an
    // encrypted header, which tells the user so, and the reader stops.
    if (decrypting_) {
        failEncrypted();
        return;
    }
    reportMessage(MSG_HEADER_CORRUPT, what);
    brokenHeader = true;
    recordErrorCode(CODE_DATA_DAMAGED);
}

void ArchiveReader::failEncrypted() {
    reportMessage(MSG_ENCRYPTED_CRC, name);
    close();
    brokenHeader = true;
    recordErrorCode(CODE_DATA_DAMAGED);
}

bool ArchiveReader::readHeaderBytes(size_t count) {
    const size_t target = headerHave_ + count;
    if (!decrypting_) {
        int got = count ? read(header_ + headerHave_, count) : 0;
        size_t n = got > 0 ? static_cast<size_t>(got) : 0;
        headerHave_ += n;
        headerRawRead_ += n;
        return headerHave_ == target;
    }
    // Encrypted: whole 16-byte blocks are read and decrypted as they come;
    // the header's logical size counts only the bytes asked for.
    if (target > headerDecrypted_) {
        const size_t want = roundUp16(target) - headerDecrypted_;
        int got = read(header_ + headerDecrypted_, want);
        size_t n = got > 0 ? static_cast<size_t>(got) : 0;
        headerRawRead_ += n;
        const size_t whole = n & ~static_cast<size_t>(15);
        if (whole && headerCrypt->decryptInPlace)
            headerCrypt->decryptInPlace(&headerDecryptor, header_ + headerDecrypted_, static_cast<int>(whole));
        headerDecrypted_ += whole;
    }
    headerHave_ = target < headerDecrypted_ ? target : headerDecrypted_;
    return headerHave_ == target;
}

int ArchiveReader::readBlock() {
    const int64_t previousNext = nextBlockStart;
    blockStart = tell();
    decrypting_ = encryptedHeaders && blockStart >= static_cast<int64_t>(sfxOffset) + ENCRYPTED_HEADERS_OFFSET;
    headerHave_ = headerRawRead_ = headerDecrypted_ = 0;

    if (decrypting_) {
        if (read(headerSalt, SALT_SIZE) != static_cast<int>(SALT_SIZE)) return 0;
        if (options->password[0] == 0 &&
            !shell().askPassword(ASK_PASSWORD_HEADERS, name, options->password, OPTIONS_PASSWORD_CAPACITY)) {
            close();
            fatalStop(CODE_USER_BREAK);
        }
        if (headerCrypt->prepareDecryption)
            headerCrypt->prepareDecryption(&headerDecryptor, options->password, headerSalt,
                                           hashCopiesInputFor(archive.cryptVersion), false);
    }

    readHeaderBytes(BLOCK_HEADER_SIZE);
    if (headerRawRead_ == 0) {
        const int64_t size = fileSize();
        if (blockStart > size || previousNext > size) {
            reportMessage(MSG_UNEXPECTED_END, name);
            recordErrorCode(CODE_WARNING);
        }
        return 0;
    }
    // A common header cut short by the end of the file is corrupt; nothing is
    // decoded from bytes that were not read.
    if (headerHave_ < BLOCK_HEADER_SIZE) {
        reportCorrupt("???");
        return 0;
    }
    decodeBlockHeader(header_, &common);
    if (common.headerSize < BLOCK_HEADER_SIZE) {
        reportCorrupt("???");
        return 0;
    }

    // Of an old comment block and of an archive block with an embedded
    // comment only 13 bytes are read.
    const bool short13 = common.blockType == BLOCK_OLD_COMMENT ||
                         (common.blockType == BLOCK_ARCHIVE && (common.flags & ARCHIVE_EMBEDDED_COMMENT));
    const size_t decoded = short13 ? ARCHIVE_HEADER_SIZE : common.headerSize;
    if (!readHeaderBytes(decoded - BLOCK_HEADER_SIZE)) {
        reportCorrupt("???");
        return 0;
    }
    nextBlockStart = blockStart + common.headerSize;

    bool fieldsOk = true;
    switch (common.blockType) {
    case BLOCK_ARCHIVE:
        fieldsOk = decodeArchiveHeader(header_, decoded, &archive);
        break;
    case BLOCK_FILE:
    case BLOCK_SERVICE: {
        EntryHeader& e = common.blockType == BLOCK_FILE ? file : service;
        size_t fieldsEnd = 0;
        fieldsOk = decodeEntryHeader(header_, decoded, &e, &fieldsEnd);
        if (!fieldsOk) break;
        // A position beyond what 64 bits hold is caught by the check that
        // the next block lies after this one.
        if (e.packSize64 > static_cast<uint64_t>(INT64_MAX - nextBlockStart))
            nextBlockStart = blockStart;
        else
            nextBlockStart += static_cast<int64_t>(e.packSize64);
        const uint16_t crc = (e.flags & ENTRY_INLINE_COMMENT) ? headerCrc16(header_, fieldsEnd)
                                                              : headerCrc16(header_, decoded);
        // An encrypted header whose whole CRC fails is reported once, as a
        // failed encrypted header, below (its name is likely garbage).
        const bool failsBelow = decrypting_ && headerCrc16(header_, decoded) != common.headerCrc;
        if (crc != e.headerCrc && !failsBelow) {
            if (common.blockType == BLOCK_SERVICE && CRC_MISMATCH_STOPS) {
                const size_t length = std::strlen(e.name);
                const char suffix[] = "- ???";
                if (length + sizeof suffix <= NAME_CAPACITY) std::memcpy(e.name + length, suffix, sizeof suffix);
            }
            brokenHeader = true;
            recordErrorCode(CODE_WARNING);
            reportMessage(MSG_HEADER_CORRUPT, oemToAnsiScratch(e.name));
        }
        break;
    }
    case BLOCK_END:
        fieldsOk = decodeEndHeader(header_, decoded, &end);
        break;
    default:
        if (common.flags & BLOCK_WITH_DATA) {
            if (decoded < BLOCK_HEADER_SIZE + 4)
                fieldsOk = false;
            else
                nextBlockStart += get32(header_ + BLOCK_HEADER_SIZE);
        }
        break;
    }
    // A header too small for its own fields.
    if (!fieldsOk) {
        reportCorrupt("???");
        return 0;
    }

    computedHeaderCrc = headerCrc16(header_, decoded);
    currentType = common.blockType;

    if (decrypting_) {
        nextBlockStart += static_cast<int64_t>(headerRawRead_ - headerHave_ + SALT_SIZE);
        if (common.headerCrc != computedHeaderCrc) {
            bool zeroTail = false;
            if (common.blockType == BLOCK_END && (common.flags & END_ZERO_TAIL)) {
                // The last 7 bytes of the stored block, as stored.
                SavedPosition keep(this);
                const int64_t here = tell();
                if (here >= static_cast<int64_t>(BLOCK_HEADER_SIZE)) {
                    seek(here - static_cast<int64_t>(BLOCK_HEADER_SIZE), SeekOrigin::START);
                    zeroTail = true;
                    for (size_t i = 0; i < BLOCK_HEADER_SIZE; i++)
                        if (getByte() != 0) zeroTail = false;
                }
            }
            if (!zeroTail && CRC_MISMATCH_STOPS) {
                failEncrypted();
                return 0;
            }
            if (!zeroTail) reportMessage(MSG_ENCRYPTED_CRC, name);
        }
    }

    if (nextBlockStart <= blockStart) {
        reportCorrupt("???");
        return 0;
    }
    return static_cast<int>(decoded);
}

void ArchiveReader::seekToNextBlock() { seek(nextBlockStart, SeekOrigin::START); }

int ArchiveReader::findBlock(uint8_t type) {
    uint8_t counter = 0;
    for (;;) {
        const int n = readBlock();
        if (n == 0) return 0;
        if (currentType == BLOCK_END && type != BLOCK_END) return 0;
        if ((counter & 0x7F) == 0x7F) periodicTick();
        if (currentType == type) return n;
        seekToNextBlock();
        counter++;
    }
}

int ArchiveReader::findServiceBlock(const char* wanted) {
    for (;;) {
        const int n = readBlock();
        if (n == 0 || currentType == BLOCK_END) return 0;
        if (currentType == BLOCK_SERVICE && std::strcmp(service.name, wanted) == 0) return n;
        seekToNextBlock();
    }
}

}  // namespace zel
