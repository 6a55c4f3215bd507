#include "extract/extractor.h"

#include <cstdlib>
#include <cstring>

#include "extract/archive_comment.h"
#include "archive/archive_reader.h"
#include "archive/volumes.h"
#include "crypt/key_cache.h"
#include "sys/error_state.h"
#include "extract/output_file.h"
#include "extract/service_restore.h"
#include "resources/messages.h"
#include "sys/charset.h"
#include "sys/disk_file.h"
#include "sys/file_time.h"
#include "sys/paths.h"
#include "sys/secure_wipe.h"
#include "sys/shell.h"
#include "sys/wide_string.h"
#include "unpack/crc32.h"
#include "unpack/lz_decoder.h"

namespace zel {

namespace {

// The volume switch (switchVolume), the restore of "ACL" and "STM" data
// (restoreServiceData) and the comment reader (readComment) belong to the
// archive and file subsystems and are called from the three functions
// below.
bool nextVolume(ArchiveReader& reader) { return switchVolume(reader, nullptr, nullptr); }

void restoreService(ExtractOptions& options, ArchiveReader& reader, const char* name, const char16_t* wide) {
    restoreServiceData(options, reader, name, wide);
}

// The comment of the open archive into a new zero-terminated block.
bool readCommentText(ArchiveReader& reader, char** text, int* length) {
    ByteBuffer comment;
    if (!readComment(reader, &comment, nullptr)) return false;
    char* block = static_cast<char*>(std::malloc(comment.length + 1));
    if (block != nullptr) {
        std::memcpy(block, comment.data, comment.length);
        block[comment.length] = 0;
    }
    *text = block;
    *length = static_cast<int>(comment.length);
    return true;
}

// Message ids of the driver.
enum {
    MSG_UNKNOWN_METHOD = 108,
    MSG_CANNOT_CREATE = 110,
    MSG_CANNOT_CREATE_FOLDER = 111,
    MSG_CRC_FAILED_ENCRYPTED = 112,
    MSG_CRC_FAILED = 113,
    MSG_WRONG_PASSWORD = 115,
    MSG_NOTHING_EXTRACTED = 835,   // no text
    MSG_OUTPUT_IS_DEVICE = 1030,   // no text
    MSG_INVALID_CHARACTERS = 1110, // no text
};

// Entries whose name begins with this are the installer's own data.
const char HIDDEN_ENTRY_PREFIX[] = "__tav_";

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// dest = a followed by b, within capacity bytes; false (dest untouched) when
// the result would not fit. Never cut into another name.
bool joinBounded(char* dest, size_t capacity, const char* a, const char* b) {
    size_t na = std::strlen(a), nb = std::strlen(b);
    if (na + nb >= capacity) return false;
    std::memmove(dest, a, na);
    std::memcpy(dest + na, b, nb + 1);
    return true;
}

bool joinBoundedWide(char16_t* dest, size_t capacity, const char16_t* a, const char16_t* b) {
    size_t na = wideLength(a), nb = wideLength(b);
    if (na + nb >= capacity) return false;
    std::memmove(dest, a, na * sizeof(char16_t));
    std::memcpy(dest + na, b, (nb + 1) * sizeof(char16_t));
    return true;
}

bool copyBounded(char* dest, size_t capacity, const char* src) {
    size_t n = std::strlen(src);
    if (n >= capacity) return false;
    std::memcpy(dest, src, n + 1);
    return true;
}

const char16_t* wideOrNull(const char16_t* w) { return w[0] ? w : nullptr; }

// The output names of an entry: destination + stored path, in both forms.
// False when either would not fit (the entry is then not written).
bool makeOutputNames(Extractor& ex, const ExtractOptions& options, const char* name, const char16_t* wide) {
    ex.wideOutputName[0] = 0;
    if (!joinBounded(ex.outputName, sizeof ex.outputName, options.destination, name)) return false;
    if (wide[0] == 0) return true;
    char16_t dest[OPTIONS_PATH_CAPACITY];
    if (options.wideDestination[0])
        wideCopy(dest, options.wideDestination);
    else if (!ansiToWide(options.destination, dest, OPTIONS_PATH_CAPACITY))
        return false;
    return joinBoundedWide(ex.wideOutputName, EXTRACT_NAME_CAPACITY, dest, wide);
}

// Attributes and permissions of a finished file or directory. Entries from
// a Unix host carry the mode in their attribute word: the Windows file
// system gets 0x10/0x20 for them, Linux applies the permission bits (a
// directory keeps the owner's rwx so that the rest of the archive can still
// be written into it).
void applyAttributes(const char* name, const char16_t* wide, uint32_t attributes, bool unixHost, uint32_t mode,
                     bool directory) {
    setAttributes(name, wide, attributes);
    if (unixHost) setUnixPermissions(name, wide, directory ? (mode | 0700) : mode);
}

bool passOver(ArchiveReader& reader) {
    reader.seekToNextBlock();
    return true;
}

bool handleOtherBlock(Extractor& ex, ExtractOptions& options, ArchiveReader& reader) {
    switch (reader.currentType) {
    case BLOCK_OLD_AUTH:
    case BLOCK_OLD_SIGN:
        ex.stopAtNextFile = true;
        break;
    case BLOCK_SERVICE:
        if (std::strcmp(reader.service.name, "AV") == 0) ex.stopAtNextFile = true;
        if (ex.lastEntryDone)
            restoreService(options, reader, ex.outputName, wideOrNull(ex.wideOutputName));
        break;
    case BLOCK_END:
        if ((reader.end.flags & END_MORE_VOLUMES) == 0) return false;
        if (!nextVolume(reader)) {
            recordErrorCode(CODE_WARNING);
            return false;
        }
        ex.stopAtNextFile = false;
        // switchVolume has read the first block of the new volume: read it
        // again as the next block.
        reader.seek(reader.blockStart, SeekOrigin::START);
        return true;
    default:
        break;
    }
    return passOver(reader);
}

// Creates a directory entry. Returns whether it exists as a directory now.
bool makeDirectoryEntry(Extractor& ex, ExtractOptions& options, const EntryHeader& e, uint32_t attributes) {
    char16_t* wide = ex.wideOutputName;
    if (createFolder(ex.outputName, wideOrNull(wide), attributes) == 0) return true;
    if (pathExists(ex.outputName, wideOrNull(wide)) &&
        !isDirectoryAttribute(getAttributes(ex.outputName, wideOrNull(wide)))) {
        // A file holds the name: ask, and delete it on 'Y'. A 'N' leaves the
        // file and passes the entry over without an error (the user chose).
        bool userSkipped = false;
        createOutputFile(options, nullptr, ex.outputName, e.dosTime, e.unpackSize64, &userSkipped, wide);
        if (userSkipped) return false;
    }
    createPathFolders(ex.outputName, wideOrNull(wide), true);
    if (createFolder(ex.outputName, wideOrNull(wide), attributes) == 0) return true;
    if (isDirectoryAttribute(getAttributes(ex.outputName, wideOrNull(wide)))) {
        setAttributes(ex.outputName, wideOrNull(wide), attributes);
        return true;
    }
    reportMessage(MSG_CANNOT_CREATE_FOLDER, ex.outputName);
    recordErrorCode(CODE_CREATE_ERROR);
    return false;
}

}  // namespace

Extractor::Extractor() {
    LzDecoder* decoder = new LzDecoder(stream, stream);
    decoder->attachWindow();
    stream.decompressor = decoder;
    stream.decryptor = &dataDecryptor;
    addFatalWipe(password, sizeof password);
    addFatalWipe(&dataDecryptor, sizeof dataDecryptor);
}

Extractor::~Extractor() {
    delete reader;
    delete stream.decompressor;
    stream.decompressor = nullptr;
    secureWipe(password, sizeof password);
    secureWipe(&dataDecryptor, sizeof dataDecryptor);
    removeFatalWipe(password);
    removeFatalWipe(&dataDecryptor);
}

bool isSelectedEntry(const char* name, uint16_t flags) {
    if (flags & ENTRY_VERSIONED) return false;
    const char* leaf = findLastCharMb(name, '\\');
    leaf = leaf ? leaf + 1 : name;
    for (size_t i = 0; HIDDEN_ENTRY_PREFIX[i]; i++)
        if (lowerAscii(leaf[i]) != HIDDEN_ENTRY_PREFIX[i]) return true;
    return false;
}

bool getArchiveComment(const char* archiveName, char** text, int* length) {
    buildCrcTable();
    errorState.code = 0;
    ArchiveReader* reader = new ArchiveReader(nullptr);
    bool got = false;
    if (reader->openArchive(archiveName, nullptr)) got = readCommentText(*reader, text, length);
    delete reader;
    return got;
}

void extractAll(const char* archiveName) {
    ExtractOptions* options = new ExtractOptions;
    options->includeMasks.add("*");
    options->archiveNames.add(archiveName);
    options->applyAcl = true;
    runExtraction(*options);
    delete options;
}

void runExtraction(ExtractOptions& options) {
    buildCrcTable();
    errorState.code = 0;
    Extractor* ex = new Extractor;
    addFatalWipe(options.password, sizeof options.password);
    extractArchiveSet(*ex, options);
    delete ex;
    removeFatalWipe(options.password);
    wipeKeyCache();
}

void extractArchiveSet(Extractor& ex, ExtractOptions& options) {
    options.archiveNames.rewind();
    const char* name;
    const char16_t* wide;
    while (options.archiveNames.next(&name, &wide)) {
        if (!copyBounded(ex.archiveName, sizeof ex.archiveName, name)) {
            reportOpenError(name);
            recordErrorCode(CODE_OPEN_ERROR);
            continue;
        }
        ex.wideArchiveName[0] = 0;
        if (wide && !wideCopyBounded(ex.wideArchiveName, wide, EXTRACT_NAME_CAPACITY)) ex.wideArchiveName[0] = 0;
        walkArchive(ex, options);
    }
    if (ex.passwordRefused) {
        if (ex.processedCount == 0) recordErrorCode(CODE_WARNING);
    } else if (shell().cancelRequested()) {
        // The user cancelled: that is the run's outcome, not "nothing
        // extracted".
        recordErrorCode(CODE_USER_BREAK);
    } else if (ex.processedCount == 0) {
        reportMessage(MSG_NOTHING_EXTRACTED, ex.archiveName);
        recordErrorCode(CODE_WARNING);
    }
}

void walkArchive(Extractor& ex, ExtractOptions& options) {
    ArchiveReader* reader = new ArchiveReader(&options);
    ex.reader = reader;
    if (!reader->openChecked(ex.archiveName, wideOrNull(ex.wideArchiveName))) {
        recordErrorCode(CODE_OPEN_ERROR);
    } else if (!reader->identifyArchive(true)) {
        if (hasExtension(ex.archiveName, "tav")) recordErrorCode(CODE_WARNING);
    } else if (reader->isOpen()) {
        ex.stream.archiveSize = static_cast<uint64_t>(reader->fileSize());
        if (options.password[0]) std::memcpy(ex.password, options.password, sizeof ex.password);
        ex.stream.commandLetter = static_cast<uint8_t>(options.command[0]);
        ex.stream.continuesInNext = false;
        ex.lastEntryDone = false;
        ex.stopAtNextFile = false;

        int n = reader->readBlock();
        while (extractEntry(ex, options, *reader, n)) n = reader->readBlock();
    }
    ex.reader = nullptr;
    delete reader;
}

bool extractEntry(Extractor& ex, ExtractOptions& options, ArchiveReader& reader, int headerBytes) {
    UnpackIO& stream = ex.stream;
    if (headerBytes == 0) {
        if (!stream.continuesInNext) return false;
        if (!nextVolume(reader)) {
            recordErrorCode(CODE_WARNING);
            return false;
        }
        ex.stopAtNextFile = false;
    }
    if (reader.currentType != BLOCK_FILE) return handleOtherBlock(ex, options, reader);

    ex.lastEntryDone = false;
    if (ex.stopAtNextFile) return false;

    EntryHeader& e = reader.file;

    // Names. Selection looks at the stored name; the name written may come
    // from the wide name when every character of it has an ANSI form.
    char stored[EXTRACT_NAME_CAPACITY];
    oemToAnsi(e.name, stored, sizeof stored);
    bool selected = isSelectedEntry(stored, e.flags);
    char16_t wide[EXTRACT_NAME_CAPACITY];
    wide[0] = 0;
    if ((e.flags & ENTRY_UNICODE_NAME) && wideNamesAvailable()) {
        safeRelativePathWide(e.wideName, wide);
        char ansi[EXTRACT_NAME_CAPACITY];
        if (wideToAnsi(wide, ansi, sizeof ansi) && isValidName(ansi)) std::memcpy(stored, ansi, sizeof stored);
    }
    char name[EXTRACT_NAME_CAPACITY];
    safeRelativePath(stored, name);

    // A volume label has nothing to extract.
    if (e.hostOs <= HOST_WINDOWS && (e.attributes & 0x08)) return passOver(reader);

    const bool directory = isDirectoryEntry(e);
    const bool unixHost = e.hostOs == HOST_UNIX;
    const uint32_t mode = e.attributes;
    uint32_t attributes = e.attributes;
    if (e.hostOs >= HOST_UNIX) attributes = directory ? ATTR_DIRECTORY : ATTR_ARCHIVE;
    const uint16_t flags = e.flags;
    const LocalDateTime modified = e.modified;

    stream.continuesInNext = (flags & ENTRY_INTO_NEXT_VOLUME) != 0;
    stream.stopRequested = false;
    reader.seek(reader.nextBlockStart - static_cast<int64_t>(e.packSize64), SeekOrigin::START);

    bool skip = false;
    bool testOnly = false;
    if (!selected) {
        skip = reader.isSolid;
        if (!skip) return passOver(reader);
    }

    if (!shell().announceFile(name, skip)) return false;

    if ((flags & ENTRY_ENCRYPTED) && ex.password[0] == 0) {
        if (!shell().askPassword(1, name, ex.password, OPTIONS_PASSWORD_CAPACITY)) {
            shell().appendErrorLine(nullptr, nullptr);
            shell().appendErrorLine(loadText(MSG_WRONG_PASSWORD), name);
            ex.passwordRefused = true;
            return false;
        }
    }

    bool write = !skip && (flags & ENTRY_FROM_PREVIOUS_VOLUME) == 0;
    bool namesFit = makeOutputNames(ex, options, name, wide);
    if (!namesFit) {
        ex.outputName[0] = 0;
        ex.wideOutputName[0] = 0;
    }

    if (e.unpackVersion != 29 && e.unpackVersion != 36 && e.method != '0') {
        reportMessage(MSG_UNKNOWN_METHOD, name);
        write = false;
        recordErrorCode(CODE_WARNING);
    }
    if (write && !namesFit) {
        // The output name would not fit: report it, never cut it into
        // another name.
        reportMessage(MSG_CANNOT_CREATE, name);
        recordErrorCode(CODE_CREATE_ERROR);
        write = false;
    }

    if (directory) {
        if (!write) return passOver(reader);
        ex.processedCount++;
        if (options.testMode) return passOver(reader);
        if (makeDirectoryEntry(ex, options, e, attributes)) {
            applyAttributes(ex.outputName, wideOrNull(ex.wideOutputName), attributes, unixHost, mode, true);
            ex.lastEntryDone = true;
            if (options.restoreModificationTime) setTimesByName(ex.outputName, &modified, nullptr, nullptr);
        }
        return passOver(reader);
    }

    DiskFile output;
    OutputTarget target;
    target.replacing = false;
    if (write && options.testMode) {
        testOnly = true;
    } else if (write) {
        bool userSkipped = false;
        if (!createOutputFile(options, &output, ex.outputName, e.dosTime, e.unpackSize64, &userSkipped,
                              ex.wideOutputName, &target)) {
            write = false;
            if (!userSkipped) {
                reportMessage(MSG_CANNOT_CREATE, ex.outputName);
                recordErrorCode(CODE_CREATE_ERROR);
                if (!isValidName(ex.outputName)) {
                    reportMessage(MSG_INVALID_CHARACTERS, ex.outputName);
                    makeValidName(ex.outputName, true);
                    createPathFolders(ex.outputName, nullptr, true);
                    ex.wideOutputName[0] = 0;
                    if (createOutputFile(options, &output, ex.outputName, e.dosTime, e.unpackSize64, &userSkipped,
                                         nullptr, &target)) {
                        write = true;
                    } else if (!userSkipped) {
                        reportMessage(MSG_CANNOT_CREATE, ex.outputName);
                        recordErrorCode(CODE_CREATE_ERROR);
                    }
                }
            }
        }
    }

    // In a solid archive every entry is decoded, with or without output,
    // so that the decoder's state stays intact.
    if (!write && reader.isSolid) {
        skip = true;
        testOnly = true;
        write = true;
    }

    if (write) {
        if (!skip) {
            if (!testOnly && output.isDevice()) {
                reportMessage(MSG_OUTPUT_IS_DEVICE, ex.outputName);
                reportWriteError(ex.outputName);
            }
            ex.processedCount++;
        }

        stream.packedRead = 0;
        stream.unpackedWritten = 0;
        stream.unpackedCrc = 0xFFFFFFFFu;
        stream.packedCrc = 0xFFFFFFFFu;
        stream.headerOverride = nullptr;
        stream.setDecryption((flags & ENTRY_ENCRYPTED) ? e.unpackVersion : 0, ex.password, e.unpackVersion >= 36,
                             (flags & ENTRY_SALTED) ? e.salt : nullptr);
        stream.remainingPacked = static_cast<int64_t>(e.packSize64);
        stream.setEndpoints(&reader, &output);
        stream.testOnly = testOnly;
        stream.skipCrc = skip;

        // Give a large output its final length at once, unless the sizes
        // look implausible (a small archive claiming a huge file).
        if (!testOnly && !reader.brokenHeader && e.packSize64 > e.unpackSize64 / 2048 &&
            (e.unpackSize64 < 100000000 || static_cast<uint64_t>(reader.fileSize()) > e.packSize64))
            output.reserveSize(static_cast<int64_t>(e.unpackSize64));

        output.allowDelete = !options.keepBroken;

        if ((flags & ENTRY_FROM_PREVIOUS_VOLUME) == 0) {
            if (e.method == '0') {
                stream.copyStoredData(static_cast<int64_t>(e.unpackSize64));
            } else {
                stream.decompressor->unpackedSize = static_cast<int64_t>(e.unpackSize64);
                stream.decompressor->decodeFile(e.unpackVersion, (flags & ENTRY_SOLID) != 0);
            }
        }
        if (reader.isOpen()) reader.seekToNextBlock();

        // After a volume switch the current file block is the last part's.
        bool crcFailed = false;
        if (!skip && stream.unpackedCrc != ~reader.file.dataCrc) {
            reportMessage((flags & ENTRY_ENCRYPTED) ? MSG_CRC_FAILED_ENCRYPTED : MSG_CRC_FAILED, name);
            crcFailed = true;
            recordErrorCode(CODE_DATA_DAMAGED);
        }

        if (!testOnly && (!crcFailed || options.keepBroken)) {
            if (crcFailed) output.truncateHere();
            if (options.restoreModificationTime) output.setTimes(&modified, nullptr, nullptr);
            output.close();
            if (putOutputInPlace(target)) {
                applyAttributes(ex.outputName, wideOrNull(ex.wideOutputName), attributes, unixHost, mode, false);
                ex.lastEntryDone = true;
            } else {
                // The new file could not take the old one's place (in use):
                // the old file stays, the new one is gone.
                reportMessage(MSG_CANNOT_CREATE, ex.outputName);
                recordErrorCode(CODE_CREATE_ERROR);
            }
        }
        // A broken output that is still open is deleted with its object.
    }

    // The data could not go on (a volume switch failed): a warning.
    if (stream.stopRequested) recordErrorCode(CODE_WARNING);
    if (stream.stopRequested || !reader.isOpen()) return false;
    if (!write) reader.seekToNextBlock();
    return true;
}

}  // namespace zel
