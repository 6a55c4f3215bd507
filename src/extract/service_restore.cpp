#include "extract/service_restore.h"

#include <cstring>

#include "archive/archive_reader.h"
#include "extract/service_data.h"
#include "sys/error_state.h"
#include "extract/extract_options.h"
#include "sys/charset.h"
#include "sys/dir_scan.h"
#include "sys/disk_file.h"
#include "sys/file_security.h"

namespace zel {

void restoreServiceData(ExtractOptions& options, ArchiveReader& reader, const char* name, const char16_t* wideName) {
    if (options.testMode) return;  // nothing is written when testing
    if (options.applyAcl && std::strcmp(reader.service.name, "ACL") == 0) restoreSecurity(reader, name, wideName);
    if (std::strcmp(reader.service.name, "STM") == 0) restoreStream(reader, name, wideName);
}

void restoreSecurity(ArchiveReader& reader, const char* name, const char16_t* wideName) {
    if (!fileSecuritySupported()) return;
    ByteBuffer descriptor;
    if (!readServiceData(reader, &descriptor, nullptr)) return;
    switch (applySecurityDescriptor(name, wideName, descriptor.data, descriptor.length)) {
    case SecurityResult::APPLIED:
        break;
    case SecurityResult::FAILED:
        reportMessage(MSG_SECURITY_NOT_SET, name);
        recordErrorCode(CODE_WARNING);
        break;
    case SecurityResult::INVALID:
        // A descriptor that fails the checks is never handed to the system.
        recordErrorCode(CODE_WARNING);
        break;
    }
}

void restoreStream(ArchiveReader& reader, const char* name, const char16_t* wideName) {
    if (!fileSecuritySupported()) return;
    char16_t host[STREAM_PATH_CAPACITY];
    if (wideName && wideName[0]) {
        size_t n = 0;
        while (wideName[n] && n < STREAM_PATH_CAPACITY - 1) host[n] = wideName[n], ++n;
        host[n] = 0;
    } else if (!ansiToWide(name, host, STREAM_PATH_CAPACITY)) {
        host[0] = 0;
    }
    char16_t streamWide[STREAM_PATH_CAPACITY];
    if (buildStreamPath(host, reader.service.extraData, reader.service.extraSize, streamWide) !=
        StreamPathResult::OK) {
        // Too long, or a name that is not a plain stream name.
        recordErrorCode(CODE_DATA_DAMAGED);
        return;
    }
    FindData found;
    const bool hostFound = findFile(name, wideName, &found);
    const bool readOnly = hostFound && (found.attributes & ATTR_READONLY) != 0;
    if (readOnly) setAttributes(name, wideName, found.attributes & ~ATTR_READONLY);

    char streamName[1024];
    if (!wideToAnsi(streamWide, streamName, sizeof streamName)) streamName[0] = 0;
    // A stream whose data did not unpack is still open when its object
    // ends (after the host's, declared below): that deletes it.
    DiskFile stream;
    if (stream.createChecked(streamName, streamWide) && readServiceData(reader, nullptr, &stream)) stream.close();

    // Writing the stream changed the host's times.
    DiskFile hostFile;
    if (hostFound && hostFile.open(name, wideName, true, true))
        setRawFileTimes(hostFile, found.rawCreated, found.rawAccessed, found.rawModified);
    if (readOnly) setAttributes(name, wideName, found.attributes);
    hostFile.close();
}

}  // namespace zel
