// The packed-data stream: the one channel between the archive and the
// decompressor.
//
// Input side: reads the packed data of the current entry from the archive
// reader, never more than remainingPacked, continues on the next volume
// when the entry is split, decrypts, keeps a CRC of the packed bytes of
// split entries and reports progress. Output side: takes the decoded (or
// stored) bytes and writes them to the output file or a caller's buffer,
// keeping a CRC of everything written. Both sides call periodicTick.
//
// The stream reaches the archive reader, the output file and the decryptor
// through UnpackIOLinks: the system's own unless a test or fuzz target puts
// stand-ins in their place (a fake volume set, a cheap cipher). A stream
// without an archive reader reads only memory input; one without an output
// file writes only to memory.
#pragma once
#include <cstddef>
#include <cstdint>

#include "unpack/lz_decoder.h"

namespace zel {

class ArchiveReader;
class DiskFile;
struct EntryHeader;
class UnpackIO;

// What the stream needs of the archive reader, the output file and the
// decryptor. Every member may be null (the stream then acts as described);
// each member of the system's links does nothing without its endpoint.
struct UnpackIOLinks {
    // The reader's file is open (null: never).
    bool (*archiveIsOpen)(UnpackIO& io);
    // The reader's read of n bytes at its position; an I/O error there
    // stops the program. Returns the bytes read (0 at the end of the file).
    int (*archiveRead)(UnpackIO& io, void* buffer, int n);
    // The flags of io.headerOverride (or, when null, of the reader's current
    // file block) have ENTRY_INTO_NEXT_VOLUME.
    bool (*packedCrcWanted)(UnpackIO& io);
    // The reader's blockStart and its current file block's unpackSize64,
    // for progress.
    void (*progressFigures)(UnpackIO& io, uint64_t* blockStart, uint64_t* entrySize);
    // switchVolume(*io.archive, &io.packedCrc, ...): on success it has set
    // remainingPacked, continuesInNext, archiveSize, packedRead and packedCrc
    // for the next part.
    bool (*switchVolume)(UnpackIO& io);
    // The output file's write of count bytes (a failure offers Retry and
    // Cancel, Cancel stops the program with code 5).
    void (*outputWrite)(UnpackIO& io, const void* data, size_t count);
    // prepareDecryption(io's decryptor, password, salt or null,
    // hashCopiesInput, skipSetUp).
    void (*prepareDecryption)(UnpackIO& io, const char* password, const uint8_t* salt, bool hashCopiesInput,
                              bool skipSetUp);
    // decryptInPlace(io's decryptor, buffer, length), length a multiple of 16.
    void (*decryptInPlace)(UnpackIO& io, uint8_t* buffer, int length);
};

// Installs stand-in links for every stream of the process (null: the
// system's own again).
void setUnpackIOLinks(const UnpackIOLinks* links);
const UnpackIOLinks& unpackIOLinks();

class UnpackIO : public PackedInput, public UnpackedOutput {
public:
    UnpackIO() { reset(); }

    // Every field to its default (the decompressor binding and the decryptor
    // slot stay: they belong to the owner).
    void reset();

    // decryptActive = method when password is not empty, else 0; then the
    // decryptor is prepared (set-up skipped for methods below 29).
    void setDecryption(int method, const char* password, bool hashCopiesInput, const uint8_t* salt);
    // Sets whichever is given (null leaves the field as it is).
    void setEndpoints(ArchiveReader* archiveReader, DiskFile* outputFile);
    void setMemoryOutput(uint8_t* buffer, uint32_t size);
    // Packed data from a caller's buffer in place of the archive (tests,
    // fuzzing, data already in memory). remainingPacked becomes size; no
    // volume switch and no progress happen in this mode.
    void setMemoryInput(const uint8_t* data, size_t size);

    // Bytes delivered, 0 at the end of the entry's packed data, -1 when the
    // data cannot continue (archive closed, volume switch failed). With
    // decryption active the buffer must have room for count rounded up to a
    // multiple of 16.
    int readPacked(uint8_t* buffer, int count) override;
    void writeUnpacked(const uint8_t* buffer, size_t count) override;
    // Copies an entry stored without compression; size < 0: no limit.
    void copyStoredData(int64_t size);

    bool memoryOutput;
    uint32_t memoryRemaining;
    uint8_t* memoryPointer;
    int64_t remainingPacked;
    bool progressEnabled;
    bool testOnly;
    bool skipCrc;
    ArchiveReader* archive;
    DiskFile* output;
    EntryHeader* headerOverride;
    // The decryptor of this stream, owned by whoever installs the links'
    // decryption members (plug point for the AES-128 decryptor).
    void* decryptor = nullptr;
    uint8_t commandLetter;
    bool continuesInNext;
    bool stopRequested;
    uint64_t archiveSize;
    uint64_t packedRead;
    uint64_t unpackedWritten;
    uint32_t unpackedCrc;
    uint32_t packedCrc;
    uint32_t decryptActive;
    LzDecoder* decompressor = nullptr;

    // Memory input (not part of the archive path).
    const uint8_t* memoryInput;
    size_t memoryInputLeft;
};

}  // namespace zel
