// What one extraction run is asked to do. The self-extractor always runs
// the same command (extract everything with its stored paths into the
// current directory); the fields are kept so that the archive reader, the
// volume switch, the service restore and the zelpak tool share one record.
#pragma once
#include "extract/name_list.h"

namespace zel {

constexpr int OPTIONS_PATH_CAPACITY = 1024;
constexpr int OPTIONS_PASSWORD_CAPACITY = 128;

struct ExtractOptions {
    // "X": extract with the stored paths. Its first letter is handed to the
    // stream and to the volume switch.
    char command[8] = "X";
    NameList includeMasks;  // an entry must match one of them ("*")
    NameList excludeMasks;
    NameList excludeMasks2;
    NameList archiveNames;  // archives to extract, in order
    // Prefix of every output name; empty means the current directory. When
    // not empty it ends with a separator.
    char destination[OPTIONS_PATH_CAPACITY] = {};
    char16_t wideDestination[OPTIONS_PATH_CAPACITY] = {};
    // Password for encrypted headers; copied into the Extractor for data.
    char password[OPTIONS_PASSWORD_CAPACITY] = {};
    bool applyAcl = true;
    bool keepBroken = false;
    // Never ask: a missing volume fails, an existing output is replaced.
    bool neverAsk = false;
    bool shareWrite = false;
    bool restoreModificationTime = true;
    bool restoreCreationTime = false;
    bool restoreAccessTime = false;
    // Test every entry without writing anything (zelpak t). Off in the
    // self-extractor.
    bool testMode = false;

    ExtractOptions() = default;
    ~ExtractOptions();
    ExtractOptions(const ExtractOptions&) = delete;
    ExtractOptions& operator=(const ExtractOptions&) = delete;

    // Sets destination (and its wide form) to dir followed by a separator;
    // false (and nothing set) when it does not fit.
    bool setDestination(const char* dir);
};

}  // namespace zel
