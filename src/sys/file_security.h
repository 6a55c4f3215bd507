// Security descriptors and alternate data streams of extracted files (NTFS).
// Linux has neither: there the restores have nothing to do and no
// "host:stream" file is ever made.
#pragma once
#include <cstddef>
#include <cstdint>

#include "sys/file_time.h"

namespace zel {

class DiskFile;

// True where files carry security descriptors and alternate streams (the
// NT family of Windows); false on Linux.
bool fileSecuritySupported();

// The outcome of applying a stored security descriptor.
enum class SecurityResult { APPLIED, INVALID, FAILED };

// A stored descriptor must be self-relative, and every part it points at
// (owner, group, system and discretionary lists) must lie inside its length
// bytes; checked before the platform reads it.
bool descriptorInBounds(const uint8_t* data, size_t length);

// Applies the self-relative descriptor of length bytes to a file by name
// (the wide name when given): owner, group and discretionary access list,
// and the system list when the security privilege is held. The privileges
// are asked for once per process. INVALID: the descriptor failed the checks
// (descriptorInBounds, the platform's validation, its length against the
// data) and nothing was applied.
SecurityResult applySecurityDescriptor(const char* name, const char16_t* wideName, const uint8_t* data,
                                       size_t length);

// Units of a stream path, terminator included.
constexpr size_t STREAM_PATH_CAPACITY = 1026;

enum class StreamPathResult { OK, TOO_LONG, BAD_NAME };

// The path of a host file's stream: the host name (".\" in front of a
// one-character name, so that "a:s" is not read as a drive), followed by
// the stream name stored as UTF-16 little-endian units in extra (extraBytes
// / 2 units, up to a 0 unit). The name must be ":" and a name of at least
// one unit without "\", "/", ":" or control characters, optionally followed
// by ":$DATA" (left out of the path: it names the same stream): anything
// else is BAD_NAME, so a stored name can never lead
// the stream outside its host. TOO_LONG when host and stream name together
// would need STREAM_PATH_CAPACITY units or more.
StreamPathResult buildStreamPath(const char16_t* host, const uint8_t* extra, size_t extraBytes, char16_t* path);

// Sets the three raw times of an open file (0 leaves one unchanged).
bool setRawFileTimes(DiskFile& file, FileTime created, FileTime accessed, FileTime modified);

}  // namespace zel
