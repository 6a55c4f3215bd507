/*
 * Fills a table of UnpackIOLinks whose members reach a stream's archive reader, output file and
 * decryptor, and installs that table for every stream through setUnpackIOLinks. Each member checks
 * its endpoint (archive, output or decryptor) before using it, except archiveRead, which depends
 * on readPacked having asked archiveIsOpen first. Decryption goes through the stream's decryptor
 * slot, cast to Aes128Decryptor.
 */
#include "extract/stream_links.h"

#include "archive/archive_reader.h"
#include "archive/volumes.h"
#include "crypt/decryption.h"
#include "extract/unpack_io.h"
#include "sys/disk_file.h"

namespace zel {

namespace {

bool archiveIsOpen(UnpackIO& io) { return io.archive != nullptr && io.archive->isOpen(); }

// Reached only from readPacked after archiveIsOpen returned true, so io.archive is not null here.
int archiveRead(UnpackIO& io, void* buffer, int n) { return io.archive->read(buffer, static_cast<size_t>(n)); }

bool packedCrcWanted(UnpackIO& io) {
    // A set headerOverride takes precedence over the reader's current file block; only entries
    // continuing into the next volume get a packed CRC.
    const EntryHeader* block = io.headerOverride ? io.headerOverride : (io.archive ? &io.archive->file : nullptr);
    return block != nullptr && (block->flags & ENTRY_INTO_NEXT_VOLUME) != 0;
}

void progressFigures(UnpackIO& io, uint64_t* blockStart, uint64_t* entrySize) {
    *blockStart = io.archive ? static_cast<uint64_t>(io.archive->blockStart) : 0;
    *entrySize = io.archive ? io.archive->file.unpackSize64 : 0;
}

bool switchStreamVolume(UnpackIO& io) {
    VolumeContinuation next;
    // switchVolume receives the packed CRC of the part just read before it is restarted below; the
    // counters for the new part come from next.
    if (io.archive == nullptr || !switchVolume(*io.archive, &io.packedCrc, &next)) return false;
    io.continuesInNext = next.continuesInNext;
    io.remainingPacked = next.remainingPacked;
    io.archiveSize = next.archiveSize;
    io.packedRead = 0;
    // All ones is the start value a running CRC-32 continues from, so the next part's CRC begins
    // afresh.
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

// Aggregate initialization: the order must follow the member order of UnpackIOLinks, or functions
// land in the wrong slots.
const UnpackIOLinks STREAM_LINKS = {
    archiveIsOpen, archiveRead,  packedCrcWanted,         progressFigures,
    switchStreamVolume, outputWrite,  prepareStreamDecryption, decryptStream,
};

}  // namespace

// setUnpackIOLinks keeps only the pointer, so the table has static storage and outlives every
// stream.
void installStreamLinks() { setUnpackIOLinks(&STREAM_LINKS); }

}  // namespace zel
