// Output files and the overwrite policy: before the driver writes an entry
// it owns a freshly created file under the entry's output name.
//
// An existing file is never truncated before the new data has passed its
// CRC check: when the name is taken, the new data goes to a temporary
// sibling in the same folder, and putOutputInPlace puts it in place only
// once the entry is complete. A failed or cancelled entry thus leaves the
// old file as it was (the unfinished sibling is deleted with its DiskFile).
#pragma once
#include <cstdint>

namespace zel {

class DiskFile;
struct ExtractOptions;

constexpr int OUTPUT_NAME_CAPACITY = 1024;

// Where a created output really belongs when it replaces an existing file.
struct OutputTarget {
    bool replacing;  // the file object holds tempName, a sibling of finalName
    char finalName[OUTPUT_NAME_CAPACITY];
    char16_t finalWideName[OUTPUT_NAME_CAPACITY];
    char tempName[OUTPUT_NAME_CAPACITY];
    char16_t tempWideName[OUTPUT_NAME_CAPACITY];
};

// Creates file under name, asking the user through askReplaceFile when the
// name exists ('Y' replace, 'N' skip, 'R' rename, 'C' cancel; yes/no to
// all are the shell's). name (1024 bytes) and wideName (1024 units, may be
// null) change in place when the user renames. With file null the way is
// only cleared: the existing file is deleted after the question. target,
// when given, receives where the output goes (see putOutputInPlace); with a
// file object and no target an existing file is replaced in place.
// userSkipped is set when the user answered 'N'. Reports nothing.
bool createOutputFile(ExtractOptions& options, DiskFile* file, char* name, uint32_t dosTime,
                      uint64_t unpackSize64, bool* userSkipped, char16_t* wideName,
                      OutputTarget* target = nullptr);

// Moves another file's short 8.3 alias out of the way of name; true when it
// did. The platform's files have no aliases on Linux (always false there).
bool freeShortNameAlias(const char* name, const char16_t* wideName);

// After the output is complete and closed: a replacing output is moved over
// the final name. False when that failed; the sibling is then removed.
bool putOutputInPlace(const OutputTarget& target);

}  // namespace zel
