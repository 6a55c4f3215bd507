// Paths and names: separators, name and extension positions, making names
// from archives safe, valid names, folders along a path, comparisons.
//
// Paths hold at most 1023 characters and a terminator. Both "\" and "/"
// separate components when a path is taken apart; "\" is the separator the
// system writes. 8-bit paths are walked with the lead-byte table; wide
// paths unit by unit. Name pairs follow the wide-name rule (the wide name
// when non-empty and wideNamesAvailable, else the 8-bit one; wideName may
// be null).
#pragma once
#include <cstddef>
#include <cstdint>

namespace zel {

constexpr int SYS_PATH_CAPACITY = 1024;

inline bool isPathSeparator(int c) { return c == '\\' || c == '/'; }
inline bool isDriveColon(int c) { return c == ':'; }

// Just after the last separator; else after a drive prefix ("C:"); else the
// start of the path.
const char* nameStart(const char* path);
const char16_t* nameStartWide(const char16_t* path);
// First byte of the last character; the path itself when empty.
const char* lastCharOf(const char* path);
// The last "." of the name part, or null.
const char* getExtension(const char* path);
// The text after the extension's dot equals ext (compareNoCase).
bool hasExtension(const char* path, const char* ext);
bool hasWildcards(const char* name, const char16_t* wideName);
// path up to nameStart (the trailing separator or drive prefix included).
void copyDirectoryPart(const char* path, char* dest);
// Cuts the name and the separator before it; a drive root stays
// ('C:\file' -> 'C:\').
void removeNamePart(char* path);
bool isDriveLetterPath(const char* path);
// 'd:\' for a drive path, '\\server\share\' for a share, else empty.
void getPathRoot(const char* path, char* dest);
// The system's full-path expansion into dest (1024 bytes); path unchanged
// when it fails. On Linux relative paths are joined to the current folder
// and "." / ".." components are resolved by text.
void fullPathName(const char* path, char* dest);
// "/" -> "\" in dest (copied from path; fails with an empty dest when path
// does not fit destSize) or in path itself when dest is null.
char* convertSlashes(char* path, char* dest, size_t destSize);
// Number after the last ";" (0 when none); with strip the ";" ends the
// name. The wide name's number counts only when the 8-bit one gave 0.
long parseVersionSuffix(char* name, char16_t* wideName, bool strip);

// The part of a name from an archive that cannot leave the destination:
// drive prefixes, server shares, leading separators and ".." components
// are dropped. Returns a position inside name; with dest, also copies the
// result there (at most 1023 characters).
const char* safeRelativePath(const char* name, char* dest);
const char16_t* safeRelativePathWide(const char16_t* name, char16_t* dest);
inline char* safeRelativePath(char* name, char* dest) {
    return const_cast<char*>(safeRelativePath(static_cast<const char*>(name), dest));
}
inline char16_t* safeRelativePathWide(char16_t* name, char16_t* dest) {
    return const_cast<char16_t*>(safeRelativePathWide(static_cast<const char16_t*>(name), dest));
}
// Non-empty, no ":" at index 2 or later, no byte below 32, none of ?*<>|".
bool isValidName(const char* name);
// In place: strict replaces ?*<>|", and bytes below 32 with "_", otherwise
// only ? and *; a ":" at index 2 or later always becomes "_".
void makeValidName(char* name, bool strict);

// 0 created (then attributes applied), 2 path not found, 1 other failure.
int createFolder(const char* name, const char16_t* wideName, uint32_t attributes);
// Every folder along the path ("\" separates); the whole path too unless
// skipLast. Reports nothing.
void createPathFolders(const char* path, const char16_t* widePath, bool skipLast);
bool pathExists(const char* name, const char16_t* wideName);
bool deleteFile(const char* name, const char16_t* wideName);
// Renames a file or folder (false when the target exists or on failure).
bool renameFile(const char* from, const char16_t* wideFrom, const char* to, const char16_t* wideTo);
// Removes an empty folder.
bool removeFolder(const char* name, const char16_t* wideName);

// Case-insensitive order (Windows: the user's locale, string sort; Linux:
// the UTF-16 forms compared case-folded).
int compareNoCase(const char* a, const char* b);
int compareNoCaseN(const char* a, const char* b, size_t n);
// 0 when byte for byte equal, -1 otherwise.
int sameText(const char* a, const char* b);
int sameBytes(const void* a, const void* b, size_t n);

inline char* nameStart(char* path) { return const_cast<char*>(nameStart(static_cast<const char*>(path))); }
inline char16_t* nameStartWide(char16_t* path) {
    return const_cast<char16_t*>(nameStartWide(static_cast<const char16_t*>(path)));
}
inline char* getExtension(char* path) { return const_cast<char*>(getExtension(static_cast<const char*>(path))); }

}  // namespace zel
