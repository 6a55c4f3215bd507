/*
 * Implements the packed-data stream. readPacked takes packed bytes from memory input or, through
 * the current links, from the archive reader; it opens the next volume when a split entry's part
 * runs out and updates the packed CRC, progress and decryption. writeUnpacked sends decoded bytes
 * to a memory buffer or the output file and keeps the unpacked CRC. Every call to the archive,
 * output file or decryptor goes through one process-wide links pointer, SYSTEM_LINKS unless
 * setUnpackIOLinks replaced it. The constructor calls reset; setEndpoints or setMemoryInput then
 * supply the source and setDecryption arms decryption.
 */
#include "extract/unpack_io.h"

#include <cstdlib>
#include <cstring>

#include "archive/archive_reader.h"
#include "archive/volumes.h"
#include "crypt/decryption.h"
#include "sys/disk_file.h"
#include "sys/error_state.h"
#include "sys/shell.h"
#include "unpack/crc32.h"

namespace zel {

namespace {

bool archiveIsOpen(UnpackIO& io) { return io.archive != nullptr && io.archive->isOpen(); }

int archiveRead(UnpackIO& io, void* buffer, int n) { return io.archive->read(buffer, static_cast<size_t>(n)); }

bool packedCrcWanted(UnpackIO& io) {
    const EntryHeader* block = io.headerOverride ? io.headerOverride : (io.archive ? &io.archive->file : nullptr);
    return block != nullptr && (block->flags & ENTRY_INTO_NEXT_VOLUME) != 0;
}

void progressFigures(UnpackIO& io, uint64_t* blockStart, uint64_t* entrySize) {
    *blockStart = io.archive ? static_cast<uint64_t>(io.archive->blockStart) : 0;
    *entrySize = io.archive ? io.archive->file.unpackSize64 : 0;
}

bool switchStreamVolume(UnpackIO& io) {
    VolumeContinuation next;
    if (io.archive == nullptr || !switchVolume(*io.archive, &io.packedCrc, &next)) return false;
    io.continuesInNext = next.continuesInNext;
    io.remainingPacked = next.remainingPacked;
    io.archiveSize = next.archiveSize;
    io.packedRead = 0;
    io.packedCrc = 0xFFFFFFFFu;
    return true;
}

void outputWrite(UnpackIO& io, const void* data, size_t count) {
    if (io.output) io.output->write(data, count);
}

// The stream's decryptor is an Aes128Decryptor owned by the stream's owner
// (the Extractor for file data); a stream without one does not decrypt.
void prepareStreamDecryption(UnpackIO& io, const char* password, const uint8_t* salt, bool hashCopiesInput,
                             bool skipSetUp) {
    if (io.decryptor)
        prepareDecryption(static_cast<Aes128Decryptor*>(io.decryptor), password, salt, hashCopiesInput, skipSetUp);
}

void decryptStream(UnpackIO& io, uint8_t* buffer, int length) {
    if (io.decryptor) decryptInPlace(static_cast<Aes128Decryptor*>(io.decryptor), buffer, length);
}

const UnpackIOLinks SYSTEM_LINKS = {
    archiveIsOpen, archiveRead,  packedCrcWanted,         progressFigures,
    switchStreamVolume, outputWrite,  prepareStreamDecryption, decryptStream,
};

// Shared by every UnpackIO; only setUnpackIOLinks changes it.
const UnpackIOLinks* links = &SYSTEM_LINKS;

constexpr int STORED_BUFFER_SIZE = 65536;

}  // namespace

// Null falls back to the system links, so links is never null and unpackIOLinks can dereference
// it.
void setUnpackIOLinks(const UnpackIOLinks* l) { links = l ? l : &SYSTEM_LINKS; }
const UnpackIOLinks& unpackIOLinks() { return *links; }

void UnpackIO::reset() {
    memoryOutput = false;
    memoryRemaining = 0;
    memoryPointer = nullptr;
    remainingPacked = 0;
    progressEnabled = true;
    testOnly = false;
    skipCrc = false;
    archive = nullptr;
    output = nullptr;
    headerOverride = nullptr;
    commandLetter = 0;
    continuesInNext = false;
    stopRequested = false;
    archiveSize = 0;
    packedRead = 0;
    unpackedWritten = 0;
    // Both CRCs start from all ones, the start value crc32Update continues from.
    unpackedCrc = 0xFFFFFFFF;
    packedCrc = 0xFFFFFFFF;
    decryptActive = 0;
    memoryInput = nullptr;
    memoryInputLeft = 0;
}

// The decryptor is prepared even for an empty password (passed as ""), but decryptActive then
// stays 0, so readPacked never decrypts.
void UnpackIO::setDecryption(int method, const char* password, bool hashCopiesInput, const uint8_t* salt) {
    bool havePassword = password != nullptr && password[0] != 0;
    decryptActive = havePassword ? uint32_t(method) : 0;
    if (links->prepareDecryption)
        links->prepareDecryption(*this, password ? password : "", salt, hashCopiesInput, method < 29);
}

void UnpackIO::setEndpoints(ArchiveReader* archiveReader, DiskFile* outputFile) {
    if (archiveReader) archive = archiveReader;
    if (outputFile) output = outputFile;
}

void UnpackIO::setMemoryOutput(uint8_t* buffer, uint32_t size) {
    memoryOutput = true;
    memoryPointer = buffer;
    memoryRemaining = size;
}

void UnpackIO::setMemoryInput(const uint8_t* data, size_t size) {
    memoryInput = data;
    memoryInputLeft = size;
    // remainingPacked is set as well, so readPacked's per-entry limit ends at the buffer's end,
    // like memoryInputLeft.
    remainingPacked = int64_t(size);
}

int UnpackIO::readPacked(uint8_t* buffer, int count) {
    int total = 0;
    int result = 0;
    uint8_t* dst = buffer;
    // Only a volume switch repeats the loop: each pass reads at most remainingPacked bytes, and
    // when that reaches zero on a split entry the next part is opened to fill the rest of count.
    // Otherwise the call returns after one read, which may be short.
    while (count > 0) {
        int n = count;
        // Example: count 65536 with 1000 bytes left reads 1000; a negative remainingPacked reads
        // nothing.
        if (remainingPacked < n) n = remainingPacked < 0 ? 0 : int(remainingPacked);
        if (memoryInput != nullptr) {
            if (size_t(n) > memoryInputLeft) n = int(memoryInputLeft);
            std::memcpy(dst, memoryInput, size_t(n));
            memoryInput += n;
            memoryInputLeft -= size_t(n);
            result = n;
        } else {
            if (!links->archiveIsOpen || !links->archiveIsOpen(*this) || !links->archiveRead) return -1;
            result = links->archiveRead(*this, dst, n);
            if (result < 0) return -1;
        }
        // The CRC covers the bytes as read, before decryption, which runs only after the loop.
        if (links->packedCrcWanted && links->packedCrcWanted(*this))
            packedCrc = crc32Update(packedCrc, dst, size_t(result));
        packedRead += uint64_t(result);
        dst += result;
        total += result;
        count -= result;
        remainingPacked -= result;
        // Memory input never switches volumes; a failed switch sets stopRequested and returns -1
        // even when bytes were already placed in buffer.
        if (remainingPacked == 0 && continuesInNext && memoryInput == nullptr) {
            if (!links->switchVolume || !links->switchVolume(*this)) {
                stopRequested = true;
                return -1;
            }
            continue;
        }
        break;
    }
    // Progress is shown only for archive input: the bytes of earlier parts are counted through
    // blockStart, and the current part through packedRead.
    if (archive != nullptr && progressEnabled && memoryInput == nullptr) {
        uint64_t blockStart = 0, entrySize = 0;
        if (links->progressFigures) links->progressFigures(*this, &blockStart, &entrySize);
        shell().showProgress(archiveSize, blockStart + packedRead, entrySize, unpackedWritten);
    }
    // Decrypts total rounded up to a multiple of 16 from the start of buffer: a total of 1000
    // decrypts 1008 bytes, hence the caller's room for the rounded count.
    if (decryptActive != 0 && links->decryptInPlace) links->decryptInPlace(*this, buffer, (total + 15) & ~15);
    periodicTick();
    return total;
}

void UnpackIO::writeUnpacked(const uint8_t* buffer, size_t count) {
    if (memoryOutput) {
        // A chunk larger than the room left is not copied at all, yet it is still counted in
        // unpackedWritten and in the CRC below.
        if (count <= memoryRemaining) {
            if (count) std::memcpy(memoryPointer, buffer, count);
            memoryPointer += count;
            memoryRemaining -= uint32_t(count);
        }
    } else if (!testOnly) {
        if (links->outputWrite) links->outputWrite(*this, buffer, count);
    }
    unpackedWritten += count;
    if (!skipCrc) unpackedCrc = crc32Update(unpackedCrc, buffer, count);
    periodicTick();
}

// readPacked already stops at remainingPacked, so size only trims further. With size 70000, the
// first chunk is 65536 and the next is cut to 4464; from then on size is 0 and later chunks are
// cut to 0 until readPacked returns 0 or -1.
void UnpackIO::copyStoredData(int64_t size) {
    uint8_t* buffer = static_cast<uint8_t*>(checkedAlloc(STORED_BUFFER_SIZE));
    for (;;) {
        int n = readPacked(buffer, STORED_BUFFER_SIZE);
        if (n <= 0) break;
        if (size >= 0 && n > size) n = int(size);
        writeUnpacked(buffer, size_t(n));
        if (size >= 0) size -= n;
    }
    std::free(buffer);
}

}  // namespace zel
