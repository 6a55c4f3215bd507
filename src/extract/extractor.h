// The extraction driver: the engine's entry operations for the shells and
// the loop that walks an archive block by block.
#pragma once
#include <cstdint>

#include "crypt/aes128.h"
#include "extract/extract_options.h"
#include "extract/unpack_io.h"

namespace zel {

class ArchiveReader;

constexpr int EXTRACT_NAME_CAPACITY = 1024;

// One per extraction run.
struct Extractor {
    // Packed-data input and unpacked-data output of the current entry; owns
    // the LZ decoder for the whole run (solid state carries over).
    UnpackIO stream;
    // Directories that were to be created plus files whose output was
    // created (entries decompressed without output do not count).
    uint32_t processedCount = 0;
    char archiveName[EXTRACT_NAME_CAPACITY] = {};
    char16_t wideArchiveName[EXTRACT_NAME_CAPACITY] = {};
    // Password for file data; wiped when the Extractor ends.
    char password[OPTIONS_PASSWORD_CAPACITY] = {};
    // The last file or directory was written completely: service blocks
    // that follow apply to it.
    bool lastEntryDone = false;
    // An authenticity or signature block was met: the next file block ends
    // the archive.
    bool stopAtNextFile = false;
    char outputName[EXTRACT_NAME_CAPACITY] = {};
    char16_t wideOutputName[EXTRACT_NAME_CAPACITY] = {};
    bool passwordRefused = false;
    // The stream's decryptor for encrypted file data.
    Aes128Decryptor dataDecryptor;
    // The reader of the archive being walked, null between archives. Held
    // here so that a run a fatal stop abandons still frees it (and closes
    // its file) with the Extractor.
    ArchiveReader* reader = nullptr;

    Extractor();
    ~Extractor();
    Extractor(const Extractor&) = delete;
    Extractor& operator=(const Extractor&) = delete;
};

// The comment of the archive in archiveName. When one was read, *text is a
// new block of *length + 1 bytes (the comment and a zero byte; null when the
// allocation failed; the caller frees it with free) and true is returned;
// otherwise neither output is written. Resets the error state.
bool getArchiveComment(const char* archiveName, char** text, int* length);

// Extracts every entry of the archive into the current directory. The exit
// code is the error state's code afterwards.
void extractAll(const char* archiveName);

// The same run with options made by the caller (zelpak x and t): the
// archives of archiveNames, into options.destination.
void runExtraction(ExtractOptions& options);

// Driver steps.
void extractArchiveSet(Extractor& ex, ExtractOptions& options);
void walkArchive(Extractor& ex, ExtractOptions& options);
// Handles the block that readBlock just read (headerBytes is its result, 0
// for none); true when the next block is to be read.
bool extractEntry(Extractor& ex, ExtractOptions& options, ArchiveReader& reader, int headerBytes);

// Whether a file entry named name is extracted with the include mask "*":
// not a "__tav_" entry (case-insensitive, on the part after the last
// separator) and not a versioned entry.
bool isSelectedEntry(const char* name, uint16_t flags);

}  // namespace zel
