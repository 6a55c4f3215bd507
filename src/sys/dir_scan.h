// Looking files up on disk: a scanner over every entry matching a wildcard
// mask, and the data of one named file.
#pragma once
#include <cstdint>

#include "sys/file_time.h"

namespace zel {

struct FindData {
    // The directory part of the pattern followed by the found name.
    char name[1024];
    // The same in UTF-16; empty when the name is plain ASCII (the 8-bit
    // name is then used).
    char16_t wideName[1024];
    uint64_t size;
    uint32_t attributes;
    uint32_t dosTime;  // modified, packed
    bool isDirectory;
    LocalDateTime modified;
    LocalDateTime created;
    LocalDateTime accessed;
    // The short alternative name; always empty on Linux.
    char shortName[1024];
    FileTime rawCreated;
    FileTime rawAccessed;
    FileTime rawModified;
};

constexpr intptr_t INVALID_SEARCH = -1;

// Each scan uses a fresh scanner: setMask once, next until false.
class DirScanner {
public:
    DirScanner();
    ~DirScanner();
    DirScanner(const DirScanner&) = delete;
    DirScanner& operator=(const DirScanner&) = delete;

    // The wide mask, when not set, is made from the 8-bit one.
    void setMask(const char* mask);
    // Masks with a UTF-16 form of their own (used instead of the 8-bit one
    // under the wide-name rule); an empty 8-bit mask is made from it.
    void setMaskWide(const char* mask, const char16_t* wideMask);
    // The next matching entry, "." and ".." skipped; false at the end.
    bool next(FindData* data);

    char mask[1024];
    char16_t wideMask[1024];
    bool firstCall;
    intptr_t search;
};

// The data of one file or folder; false for a name with wildcards or one
// that does not exist. On Linux the name is looked up exactly (names differ
// by case there: a file "A" is not the file "a" that an output would
// replace).
bool findFile(const char* name, const char16_t* wideName, FindData* data);

// Starts (search invalid) or continues a search; returns the search handle,
// or INVALID_SEARCH when nothing (more) was found.
intptr_t findRaw(intptr_t search, const char* mask, const char16_t* wideMask, FindData* data);
void closeSearch(intptr_t search);

// Windows wildcard rules: "*" any run, "?" one character, case-insensitive;
// "*.*" matches every name. Used by the Linux scanner; name and pattern are
// UTF-16.
bool wildcardMatch(const char16_t* name, const char16_t* pattern);

}  // namespace zel
