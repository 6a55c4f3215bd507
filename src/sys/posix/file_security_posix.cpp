// Linux files have neither security descriptors nor alternate streams.
#include "sys/file_security.h"

namespace zel {

bool fileSecuritySupported() { return false; }

SecurityResult applySecurityDescriptor(const char*, const char16_t*, const uint8_t* data, size_t length) {
    return descriptorInBounds(data, length) ? SecurityResult::FAILED : SecurityResult::INVALID;
}

bool setRawFileTimes(DiskFile&, FileTime, FileTime, FileTime) { return false; }

}  // namespace zel
