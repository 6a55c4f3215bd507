/*
 * Finds and opens the next volume of a split archive. switchVolume saves the current position and
 * names, closes the reader and takes the next name from buildNextVolumeName. In the numbered
 * scheme that name comes from counting up the digits findVolumeNumber locates; in the extension
 * scheme it comes from counting up the last two extension characters. When no candidate opens, the
 * user is asked for a name unless asking is turned off; if none is given, the reader goes back to
 * the old volume and position. On success, a file block found on the new volume is placed at its
 * packed data, and the continuation record is filled in for the stream.
 */
#include "archive/volumes.h"

#include <cstring>

#include "archive/archive_reader.h"
#include "sys/error_state.h"
#include "resources/messages.h"
#include "sys/charset.h"
#include "sys/paths.h"
#include "sys/shell.h"

namespace zel {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// One more than '9': the character has passed it and carries.
constexpr char PAST_NINE = '9' + 1;

bool sameNoCase(const char* a, const char* b) { return compareNoCase(a, b) == 0; }

}  // namespace

size_t findVolumeNumber(const char* name) {
    // The number is looked for in the name part only: a name without digits
    // in a folder such as "C:\v2\" must not have the folder's digit counted
    // up (that would name a file in another folder).
    const size_t first = static_cast<size_t>(nameStart(name) - name);
    const size_t length = std::strlen(name);
    if (length <= first) return first;
    size_t p = length - 1;
    while (!isDigit(name[p]) && p > first) p--;
    size_t q = p;
    while (isDigit(name[q]) && q > first) q--;
    // A digit met before the dot that ends the scan starts a second digit group. It replaces p
    // only when the name part has a dot ahead of it: in "a.1x2.tav" index 2 (the '1') is returned.
    while (q > first && name[q] != '.') {
        if (isDigit(name[q])) {
            const char* dot = findCharMb(name + first, '.');
            if (dot != nullptr && static_cast<size_t>(dot - name) < q) return q;
            return p;
        }
        q--;
    }
    return p;
}

bool buildNextVolumeName(char* name, bool extensionScheme) {
    const size_t length = std::strlen(name);
    // Eight spare bytes let an appended ".tav" (5 bytes with its terminator) or a carried leading
    // digit grow the copy before the final length check rejects it.
    char next[VOLUME_NAME_CAPACITY + 8];
    if (length >= VOLUME_NAME_CAPACITY) return false;
    std::memcpy(next, name, length + 1);

    char* ext = getExtension(next);
    if (ext == nullptr) {
        std::memcpy(next + length, ".tav", 5);
        ext = next + length;
    } else if (ext[1] == 0 || sameNoCase(ext + 1, "exe") || sameNoCase(ext + 1, "sfx")) {
        std::memcpy(ext + 1, "tav", 4);
    }

    if (extensionScheme) {
        if (isDigit(ext[2]) && isDigit(ext[3])) {
            char* c = ext + 3;
            // Example of the carry: in "arc.t99" ext[3] passes '9' and becomes '0', ext[2] does
            // the same, then 't' becomes 'u' and the loop ends, giving "arc.u00".
            ++*c;
            while (*c == PAST_NINE) {
                // Only an extension whose first character is also a digit carries this far: ".999"
                // becomes ".A00".
                if (c == ext + 1) {
                    // The extension's first character: a letter takes over.
                    *c = 'A';
                    break;
                }
                *c = '0';
                --c;
                ++*c;
            }
        } else {
            // Copying three bytes writes the terminator too, so any extension without two digits
            // in place, such as ".tav", becomes the three characters ".t00".
            std::memcpy(ext + 2, "00", 3);
        }
    } else {
        size_t p = findVolumeNumber(next);
        const size_t first = static_cast<size_t>(nameStart(next) - next);
        // Example: "arc.part9.tav" turns '9' into '0', meets the non-digit 't' and inserts a '1',
        // giving "arc.part10.tav"; "part19" carries into "part20" without growing.
        ++next[p];
        while (next[p] == PAST_NINE) {
            next[p] = '0';
            if (p == first || !isDigit(next[p - 1])) {
                // A new leading digit in front of the number.
                const size_t tail = std::strlen(next + p);
                std::memmove(next + p + 1, next + p, tail + 1);
                next[p] = '1';
                break;
            }
            --p;
            ++next[p];
        }
    }
    if (std::strlen(next) >= VOLUME_NAME_CAPACITY) return false;
    std::strcpy(name, next);
    return true;
}

bool switchVolume(ArchiveReader& reader, const uint32_t* packedCrc, VolumeContinuation* next) {
    const uint32_t oldType = reader.currentType;
    const bool entryBlock = oldType == BLOCK_FILE || oldType == BLOCK_SERVICE;
    const EntryHeader& block = oldType == BLOCK_SERVICE ? reader.service : reader.file;
    const bool continuing = entryBlock && (block.flags & ENTRY_INTO_NEXT_VOLUME) != 0;

    // Only a block that goes on into the next volume is checked, and only when its unpack version
    // is 20 or more and the stored CRC is not all ones. The running value is compared with the
    // complement of the stored one, and a mismatch is reported while the switch goes on.
    if (packedCrc != nullptr && continuing && block.unpackVersion >= 20 && block.dataCrc != 0xFFFFFFFFu &&
        *packedCrc != ~block.dataCrc)
        reportMessage(MSG_PACKED_CRC_FAILED, oemToAnsiScratch(block.name));

    // Taken before close so that a failed switch can return the reader to the same offset in the
    // old volume.
    const int64_t savedPosition = reader.tell();
    // The names of the volume we leave, to come back to it.
    char oldName[VOLUME_NAME_CAPACITY];
    char16_t oldWide[VOLUME_NAME_CAPACITY];
    std::memcpy(oldName, reader.name, sizeof oldName);
    std::memcpy(oldWide, reader.wideName, sizeof oldWide);
    oldName[VOLUME_NAME_CAPACITY - 1] = 0;
    oldWide[VOLUME_NAME_CAPACITY - 1] = 0;
    reader.close();

    const bool numbered = (reader.archive.flags & ARCHIVE_NUMBERED_VOLUMES) != 0;
    char name[VOLUME_NAME_CAPACITY];
    std::memcpy(name, oldName, sizeof name);
    // A numbered archive tries a numbered-scheme name first; any other archive tries the extension
    // scheme.
    bool named = buildNextVolumeName(name, !numbered);
    bool opened = named && reader.open(name, nullptr);
    bool firstTry = true;
    while (!opened) {
        if (firstTry) {
            firstTry = false;
            // The name of the other scheme, without asking.
            char other[VOLUME_NAME_CAPACITY];
            std::memcpy(other, oldName, sizeof other);
            if (buildNextVolumeName(other, true) && reader.open(other, nullptr)) {
                std::memcpy(name, other, sizeof name);
                opened = true;
                break;
            }
        }
        // The loop ends on a successful open, when neverAsk is set or when the user declines the
        // prompt; each answer is terminated and tried as typed.
        if (reader.options->neverAsk || !shell().askNextVolume(name, sizeof name)) break;
        name[VOLUME_NAME_CAPACITY - 1] = 0;
        opened = reader.open(name, nullptr);
    }
    if (!opened) {
        reportMessage(MSG_VOLUME_ABSENT, name);
        // The old volume is reopened with its wide name when it had one, and the seek happens only
        // if that reopen succeeds.
        if (reader.open(oldName, oldWide[0] ? oldWide : nullptr))
            reader.seek(savedPosition, SeekOrigin::START);
        return false;
    }

    reader.requireArchive(true);
    char status[MESSAGE_CAPACITY];
    formatMessage(status, loadText(MSG_EXTRACTING_FROM), nameStart(name));
    shell().showStatus(status);

    // A continued entry is searched for by its block type, passing over whatever precedes it;
    // otherwise the next block is simply read.
    const int found = continuing ? reader.findBlock(static_cast<uint8_t>(oldType)) : reader.readBlock();
    // A volume without the continuation: the data cannot go on (the stream
    // stops and the run records a warning).
    if (found == 0 && continuing) return false;
    if (found != 0 && reader.currentType == BLOCK_FILE) {
        EntryHeader& f = reader.file;
        // Entries from hosts numbered HOST_UNIX and up get the DOS directory (0x10) or archive
        // (0x20) attribute in place of their stored one.
        if (f.hostOs >= HOST_UNIX) f.attributes = isDirectoryEntry(f) ? 0x10 : 0x20;
        // The packed data ends where the next block starts, so stepping back packSize64 bytes from
        // nextBlockStart lands on its first packed byte.
        reader.seek(reader.nextBlockStart - static_cast<int64_t>(f.packSize64), SeekOrigin::START);
    }
    if (next != nullptr) {
        const EntryHeader& now = reader.currentType == BLOCK_SERVICE ? reader.service : reader.file;
        // Read from the block now current, which is the file record unless a service block was
        // found; with nothing found, both fields say no packed data follows.
        next->continuesInNext = found != 0 && (now.flags & ENTRY_INTO_NEXT_VOLUME) != 0;
        next->remainingPacked = found != 0 ? static_cast<int64_t>(now.packSize64) : 0;
        next->archiveSize = static_cast<uint64_t>(reader.fileSize());
    }
    return true;
}

}  // namespace zel
