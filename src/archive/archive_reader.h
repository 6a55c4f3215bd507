// The archive reader: finds the archive in a file, checks the archive block
// and reads one block header at a time into the records of the block
// format. It knows nothing about extraction.
#pragma once
#include <cstddef>
#include <cstdint>

#include "archive/archive_format.h"
#include "crypt/aes128.h"
#include "sys/disk_file.h"

namespace zel {

// The decryption of encrypted headers: the system's AES-128 under the
// password key by default; tests and fuzzing put a stand-in in its place.
struct HeaderCryptLinks {
    // Derives the key from password and the 8-byte salt and sets up the
    // decryptor (hashCopiesInput: the standard SHA-1 variant).
    void (*prepareDecryption)(Aes128Decryptor* decryptor, const char* password, const uint8_t* salt,
                              bool hashCopiesInput, bool skipSetUp);
    // CBC decryption in place; length is a multiple of 16.
    void (*decryptInPlace)(Aes128Decryptor* decryptor, uint8_t* data, int length);
};
// null restores the system's decryption.
void setHeaderCryptLinks(const HeaderCryptLinks* links);

// Size of the marker scan buffer, and how much of it a scan fills.
constexpr size_t MARKER_SCAN_BUFFER = 0x80000;
constexpr size_t MARKER_SCAN_FILL = MARKER_SCAN_BUFFER - 16;
// Encrypted headers start this far behind the marker.
constexpr uint32_t ENCRYPTED_HEADERS_OFFSET = 20;

constexpr int OPTIONS_PASSWORD_CAPACITY = 128;

// What the reader takes from the run's options (ExtractOptions extends it).
struct ReaderSettings {
    // Password for encrypted headers; asked for (and kept here) when empty.
    char password[OPTIONS_PASSWORD_CAPACITY] = {};
    // Never ask: a missing volume fails.
    bool neverAsk = false;
    // Open archives so that others may write to them.
    bool shareWrite = false;
};

class ArchiveReader : public DiskFile {
public:
    // options null: the reader's own defaults.
    explicit ArchiveReader(ReaderSettings* options = nullptr);
    ~ArchiveReader() override;
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    // Opens (reporting "Cannot open %s") and identifies; a file that is not
    // an archive is reported (120), closed, and false returned.
    bool openArchive(const char* name, const char16_t* wideName);
    // identifyArchive, or message 120 and a fatal stop with code 2.
    void requireArchive(bool tolerateArchiveCrc);
    // The file is open and at its start.
    bool identifyArchive(bool tolerateArchiveCrc);
    // Reads the block at the file position: header bytes decoded (> 0), or 0.
    int readBlock();
    void seekToNextBlock();
    int findBlock(uint8_t type);
    int findServiceBlock(const char* name);

    Aes128Decryptor headerDecryptor;
    uint8_t headerSalt[SALT_SIZE] = {};
    ReaderSettings* options;
    ReaderSettings defaultOptions;
    uint8_t marker[MARKER_SIZE] = {};
    uint32_t currentType = 0;
    BlockHeader common = {};
    ArchiveHeader archive = {};
    EntryHeader file = {};
    EntryHeader service = {};
    EndHeader end = {};
    int64_t blockStart = 0;
    int64_t nextBlockStart = 0;
    uint32_t sfxOffset = 0;
    uint16_t computedHeaderCrc = 0;
    bool isSolid = false;
    bool hasComment = false;
    bool encryptedHeaders = false;
    bool brokenHeader = false;

private:
    // Header bytes of the block being read, decrypted when the headers are.
    bool readHeaderBytes(size_t count);
    void reportCorrupt(const char* name);
    void failEncrypted();

    uint8_t header_[MAX_HEADER_SIZE + 1 + 16];
    size_t headerHave_ = 0;     // logical header bytes in header_
    size_t headerRawRead_ = 0;    // bytes read from the file for this header
    size_t headerDecrypted_ = 0;  // bytes of header_ decrypted so far
    bool decrypting_ = false;
};

}  // namespace zel
