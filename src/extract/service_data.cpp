/*
 * Provides growable buffers whose new bytes are zeroed, and readServiceData, which checks a
 * service block's header CRC, method and version. It then decodes the block's data into a
 * ByteBuffer or a DiskFile. The decoding goes through a stream, decryptor and LZ decoder built for
 * the call and deleted before the unpacked CRC decides the result. Damaged CRCs are reported and
 * recorded, but they end the read only when CRC_MISMATCH_STOPS is set.
 */
#include "extract/service_data.h"

#include <cstdlib>
#include <cstring>

#include "archive/archive_reader.h"
#include "crypt/aes128.h"
#include "sys/error_state.h"
#include "extract/unpack_io.h"
#include "sys/disk_file.h"
#include "unpack/lz_decoder.h"

namespace zel {

namespace {

size_t grownCapacity(size_t capacity, size_t needed) {
    // Capacity 100 with 101 needed grows to 100 + 25 + 32 = 157; when needed is larger, needed
    // itself is used.
    size_t grown = capacity + capacity / 4 + 32;
    return grown > needed ? grown : needed;
}

void* growTo(void* data, size_t bytes) {
    // A zero size asks for one byte, so realloc is never called with zero.
    void* p = std::realloc(data, bytes ? bytes : 1);
    return p;
}

}  // namespace

void ByteBuffer::resize(size_t size) {
    if (size > capacity) {
        size_t grown = grownCapacity(capacity, size);
        data = static_cast<uint8_t*>(growTo(data, grown));
        capacity = grown;
    }
    // Bytes added by growing are zeroed; shrinking keeps the capacity and the old contents.
    if (size > length) std::memset(data + length, 0, size - length);
    length = size;
}

void ByteBuffer::release() {
    std::free(data);
    data = nullptr;
    length = capacity = 0;
}

void WideBuffer::resize(size_t units) {
    if (units > capacity) {
        size_t grown = grownCapacity(capacity, units);
        data = static_cast<char16_t*>(growTo(data, grown * sizeof(char16_t)));
        capacity = grown;
    }
    if (units > length) std::memset(data + length, 0, (units - length) * sizeof(char16_t));
    length = units;
}

void WideBuffer::release() {
    std::free(data);
    data = nullptr;
    length = capacity = 0;
}

bool readServiceData(ArchiveReader& reader, ByteBuffer* buffer, DiskFile* file) {
    EntryHeader& block = reader.service;
    if (reader.computedHeaderCrc != block.headerCrc) {
        reportMessage(MSG_SERVICE_HEADER_CRC, block.name);
        recordErrorCode(CODE_DATA_DAMAGED);
        if (CRC_MISMATCH_STOPS) return false;
    }
    // Only methods '0' to '5' with unpack version 36 or lower are decoded.
    if (block.method < '0' || block.method > '5' || block.unpackVersion > 36) {
        reportMessage(MSG_SERVICE_METHOD, block.name);
        return false;
    }
    // Empty data that does not continue in the next volume succeeds without touching buffer or
    // file.
    if (block.packSize == 0 && (block.flags & ENTRY_INTO_NEXT_VOLUME) == 0) return true;

    // Only the low 32 bits of the sizes count: service data is below 4 GB.
    const uint32_t unpackSize = block.unpackSize;
    const bool toMemory = file == nullptr;
    // A memory target needs a buffer and a size within MAX_MEMORY_SERVICE_DATA; this refusal is
    // not reported.
    if (toMemory && (buffer == nullptr || unpackSize > MAX_MEMORY_SERVICE_DATA)) return false;
    if ((block.flags & ENTRY_ENCRYPTED) && reader.options->password[0] == 0) return false;

    // The format gives the reader one stream for this; a stream made for the
    // call serves the same and keeps the reader free of decoder state.
    UnpackIO* io = new UnpackIO;
    Aes128Decryptor* decryptor = new Aes128Decryptor;
    // The stream is reset before the decryptor is attached and before the decoder is built on it.
    io->reset();
    io->decryptor = decryptor;
    LzDecoder* decoder = new LzDecoder(*io, *io);
    io->decompressor = decoder;
    decoder->attachWindow();

    if (toMemory) {
        // The buffer is zero-filled to the full size, so any bytes the decoder does not write stay
        // zero.
        buffer->resize(unpackSize);
        io->setMemoryOutput(buffer->data, unpackSize);
    }
    if (block.flags & ENTRY_ENCRYPTED)
        io->setDecryption(block.unpackVersion, reader.options->password, block.unpackVersion >= 36,
                          (block.flags & ENTRY_SALTED) ? block.salt : nullptr);
    io->remainingPacked = block.packSize;
    io->progressEnabled = false;
    io->setEndpoints(&reader, file);
    io->continuesInNext = (block.flags & ENTRY_INTO_NEXT_VOLUME) != 0;
    io->headerOverride = &reader.service;
    decoder->unpackedSize = unpackSize;

    // Method '0' is stored data, copied through without the LZ decoder.
    if (block.method == '0')
        io->copyStoredData(unpackSize);
    else
        decoder->decodeFile(block.unpackVersion, false);

    // After a volume switch the record is the last part's, whose dataCrc is
    // the CRC of the whole data.
    const bool crcOk = io->unpackedCrc == ~reader.service.dataCrc;
    // The stream's decoder pointer is cleared before the decoder is deleted, so it never points at
    // freed memory.
    io->decompressor = nullptr;
    delete decoder;
    delete decryptor;
    delete io;
    if (!crcOk) {
        reportMessage(MSG_SERVICE_DATA_CRC, reader.service.name);
        recordErrorCode(CODE_DATA_DAMAGED);
        if (CRC_MISMATCH_STOPS) {
            // The buffer is freed only when the mismatch stops the read; otherwise the damaged
            // data stays and true is returned.
            if (buffer) buffer->release();
            return false;
        }
    }
    return true;
}

}  // namespace zel
