// What one extraction run is asked to do. The self-extractor always runs
// the same command (extract everything with its stored paths into the
// current directory); the fields are kept so that the archive reader, the
// volume switch, the service restore and the zelpak tool share one record.
#pragma once
#include "archive/archive_reader.h"
#include "extract/name_list.h"

namespace zel {

constexpr int OPTIONS_PATH_CAPACITY = 1024;

struct ExtractOptions : ReaderSettings {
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
    // password (for encrypted headers) is copied into the Extractor for data.
    bool applyAcl = true;
    bool keepBroken = false;
    // neverAsk also replaces an existing output without asking.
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
