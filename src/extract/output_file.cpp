#include "extract/output_file.h"

#include <cstring>

#include "extract/extract_options.h"
#include "sys/error_state.h"
#include "sys/charset.h"
#include "sys/dir_scan.h"
#include "sys/disk_file.h"
#include "sys/file_time.h"
#include "sys/paths.h"
#include "sys/shell.h"
#include "sys/wide_string.h"

namespace zel {

namespace {

bool caseEqualAscii(const char* a, const char* b) {
    for (;; ++a, ++b) {
        char x = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a + 32) : *a;
        char y = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b + 32) : *b;
        if (x != y) return false;
        if (x == 0) return true;
    }
}

bool isEmptyWide(const char16_t* w) { return w == nullptr || w[0] == 0; }

// dest = the folder part of path followed by leaf; false when it does not
// fit 1024 bytes.
bool replaceNamePart(char* dest, const char* path, const char* leaf) {
    size_t dir = static_cast<size_t>(nameStart(path) - path);
    size_t n = std::strlen(leaf);
    if (dir + n >= OUTPUT_NAME_CAPACITY) return false;
    std::memmove(dest, path, dir);
    std::memcpy(dest + dir, leaf, n + 1);
    return true;
}

bool replaceNamePartWide(char16_t* dest, const char16_t* path, const char* leaf) {
    size_t dir = static_cast<size_t>(nameStartWide(path) - path);
    size_t n = std::strlen(leaf);
    if (dir + n >= OUTPUT_NAME_CAPACITY) return false;
    std::memmove(dest, path, dir * sizeof(char16_t));
    for (size_t i = 0; i <= n; i++) dest[dir + i] = static_cast<unsigned char>(leaf[i]);
    return true;
}

// A free name "~zelNNNN.tmp" in the folder of name, in both forms.
bool pickTemporarySibling(const char* name, const char16_t* wideName, char* temp, char16_t* wideTemp) {
    for (unsigned n = 0; n < 10000; n += 1) {
        char leaf[] = "~zel0000.tmp";
        for (unsigned k = 0, v = n; k < 4; k++, v /= 10) leaf[7 - k] = static_cast<char>('0' + v % 10);
        if (!replaceNamePart(temp, name, leaf)) return false;
        wideTemp[0] = 0;
        if (!isEmptyWide(wideName) && !replaceNamePartWide(wideTemp, wideName, leaf)) return false;
        if (!pathExists(temp, wideTemp)) return true;
    }
    return false;
}

}  // namespace

bool freeShortNameAlias(const char* name, const char16_t* wideName) {
    FindData data;
    if (!findFile(name, wideName, &data)) return false;
    if (data.name[0] == 0 || data.shortName[0] == 0) return false;
    if (caseEqualAscii(nameStart(data.name), data.shortName)) return false;
    if (!caseEqualAscii(nameStart(name), data.shortName)) return false;

    char temp[OUTPUT_NAME_CAPACITY];
    bool found = false;
    for (int n = 0; n < 10000; n += 123) {
        char leaf[16] = "rtmp";
        char digits[8];
        int count = 0;
        for (int v = n; count == 0 || v > 0; v /= 10) digits[count++] = static_cast<char>('0' + v % 10);
        for (int k = 0; k < count; k++) leaf[4 + k] = digits[count - 1 - k];
        leaf[4 + count] = 0;
        if (!replaceNamePart(temp, name, leaf)) return false;
        if (!pathExists(temp, nullptr)) {
            found = true;
            break;
        }
    }
    if (!found) return false;

    char longPath[OUTPUT_NAME_CAPACITY];
    if (!replaceNamePart(longPath, name, nameStart(data.name))) return false;
    if (!renameFile(longPath, nullptr, temp, nullptr)) return false;

    // Holds the alias while the long name is put back, so that the file
    // system gives the long name a different alias.
    DiskFile placeholder;
    bool placed = false;
    if (!pathExists(name, nullptr)) placed = placeholder.create(name, nullptr);

    if (!renameFile(temp, nullptr, longPath, nullptr)) {
        // Never leave the user's file under the temporary name: drop the
        // placeholder, try once more, and give up either way.
        if (placed) {
            placeholder.close();
            placeholder.closeAndDelete();
        }
        renameFile(temp, nullptr, longPath, nullptr);
        return false;
    }
    if (placed) {
        placeholder.close();
        placeholder.closeAndDelete();
    }
    return true;
}

bool createOutputFile(ExtractOptions& options, DiskFile* file, char* name, uint32_t dosTime,
                      uint64_t unpackSize64, bool* userSkipped, char16_t* wideName, OutputTarget* target) {
    *userSkipped = false;
    if (target) target->replacing = false;
    bool triedAlias = false;
    bool exists = false;
    while (pathExists(name, wideName)) {
        if (!triedAlias) {
            triedAlias = true;
            if (freeShortNameAlias(name, wideName)) continue;
        }
        exists = true;
        if (options.neverAsk) break;

        char buffer[OUTPUT_NAME_CAPACITY];
        std::memcpy(buffer, name, std::strlen(name) + 1);
        const ReplaceChoice choice =
            shell().askReplaceFile(buffer, sizeof buffer, static_cast<uint32_t>(unpackSize64), dosTime);
        if (choice == ReplaceChoice::Yes || choice == ReplaceChoice::YesToAll) break;
        if (choice == ReplaceChoice::Rename) {
            buffer[OUTPUT_NAME_CAPACITY - 1] = 0;
            std::memcpy(name, buffer, std::strlen(buffer) + 1);
            if (wideName) wideName[0] = 0;
            exists = false;
            continue;
        }
        if (choice == ReplaceChoice::Cancel) fatalStop(CODE_USER_BREAK);
        // No, no to all, or no way to ask: the existing file stays.
        *userSkipped = true;
        return false;
    }

    if (file && exists && target && !isDirectoryAttribute(getAttributes(name, wideName))) {
        // Replacing a file: the new data goes to a sibling that takes the
        // old file's place only when it is complete (putOutputInPlace). A
        // folder of that name is left to fail in create, as it always did.
        if (!pickTemporarySibling(name, wideName, target->tempName, target->tempWideName)) return false;
        if (!file->create(target->tempName, target->tempWideName)) return false;
        target->replacing = true;
        std::memcpy(target->finalName, name, std::strlen(name) + 1);
        target->finalWideName[0] = 0;
        if (!isEmptyWide(wideName)) wideCopyBounded(target->finalWideName, wideName, OUTPUT_NAME_CAPACITY);
        return true;
    }

    if (file && file->create(name, wideName)) return true;
    clearAttributes(name, wideName);
    createPathFolders(name, wideName, true);
    if (file) return file->create(name, wideName);
    return deleteFile(name, wideName);
}

bool putOutputInPlace(const OutputTarget& target) {
    if (!target.replacing) return true;
    const char16_t* finalWide = target.finalWideName[0] ? target.finalWideName : nullptr;
    const char16_t* tempWide = target.tempWideName[0] ? target.tempWideName : nullptr;
    // The old file steps aside under a second sibling name, the new one
    // takes its name, and only then is the old one deleted; if the new one
    // cannot take the name, the old one goes back. At no point is the old
    // file lost while the new one is not in place.
    char backup[OUTPUT_NAME_CAPACITY];
    char16_t wideBackup[OUTPUT_NAME_CAPACITY];
    bool ok = false;
    if (pickTemporarySibling(target.finalName, finalWide, backup, wideBackup)) {
        const char16_t* backupWide = wideBackup[0] ? wideBackup : nullptr;
        if (renameFile(target.finalName, finalWide, backup, backupWide)) {
            if (renameFile(target.tempName, tempWide, target.finalName, finalWide)) {
                ok = true;
                // A read-only old file must not stay behind.
                clearAttributes(backup, backupWide);
                deleteFile(backup, backupWide);
            } else {
                renameFile(backup, backupWide, target.finalName, finalWide);
            }
        }
    }
    if (!ok) deleteFile(target.tempName, tempWide);
    return ok;
}

}  // namespace zel
