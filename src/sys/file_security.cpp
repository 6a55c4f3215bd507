#include "sys/file_security.h"

#include "sys/byte_order.h"
#include "sys/wide_string.h"

namespace zel {

namespace {

constexpr uint16_t SE_SELF_RELATIVE_BIT = 0x8000;
constexpr size_t DESCRIPTOR_HEADER = 20;

// A SID at offset: revision, count of sub-authorities, 6-byte authority,
// then 4 bytes per sub-authority.
bool sidInBounds(const uint8_t* data, size_t length, uint32_t offset) {
    if (offset == 0) return true;
    if (offset > length || length - offset < 8) return false;
    return length - offset >= 8 + size_t(data[offset + 1]) * 4;
}

// An access list at offset: its own size in the bytes 2..3.
bool aclInBounds(const uint8_t* data, size_t length, uint32_t offset) {
    if (offset == 0) return true;
    if (offset > length || length - offset < 8) return false;
    return get16(data + offset + 2) <= length - offset;
}

bool nameUnitAllowed(char16_t c) {
    return c >= 0x20 && c != 0x7F && c != u'\\' && c != u'/' && c != u':';
}

bool isDataSuffix(const char16_t* s, size_t n) {
    const char16_t* suffix = u":$DATA";
    if (n != 6) return false;
    for (size_t i = 0; i < 6; ++i) {
        char16_t c = s[i];
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
        if (c != suffix[i]) return false;
    }
    return true;
}

}  // namespace

bool descriptorInBounds(const uint8_t* data, size_t length) {
    if (data == nullptr || length < DESCRIPTOR_HEADER) return false;
    if (data[0] != 1) return false;  // revision
    if ((get16(data + 2) & SE_SELF_RELATIVE_BIT) == 0) return false;
    return sidInBounds(data, length, get32(data + 4)) && sidInBounds(data, length, get32(data + 8)) &&
           aclInBounds(data, length, get32(data + 12)) && aclInBounds(data, length, get32(data + 16));
}

StreamPathResult buildStreamPath(const char16_t* host, const uint8_t* extra, size_t extraBytes, char16_t* path) {
    size_t units = extraBytes / 2;
    char16_t name[STREAM_PATH_CAPACITY];
    size_t n = 0;
    for (; n < units && n < STREAM_PATH_CAPACITY - 1; ++n) {
        name[n] = static_cast<char16_t>(get16(extra + 2 * n));
        if (name[n] == 0) break;
    }
    const size_t hostLength = wideLength(host);
    const size_t prefix = hostLength == 1 ? 2 : 0;
    if (prefix + hostLength + units >= STREAM_PATH_CAPACITY) return StreamPathResult::TOO_LONG;
    // ":" name [":$DATA"]
    if (n < 2 || name[0] != u':') return StreamPathResult::BAD_NAME;
    size_t end = 1;
    while (end < n && nameUnitAllowed(name[end])) ++end;
    if (end == 1 || (end != n && !isDataSuffix(name + end, n - end))) return StreamPathResult::BAD_NAME;
    size_t k = 0;
    if (prefix) {
        path[k++] = u'.';
        path[k++] = u'\\';
    }
    for (size_t i = 0; i < hostLength; ++i) path[k++] = host[i];
    // The ":$DATA" type is what a bare stream name means: it is left out,
    // which also keeps file systems that know no types (Wine's) to one name.
    for (size_t i = 0; i < end; ++i) path[k++] = name[i];
    path[k] = 0;
    return StreamPathResult::OK;
}

}  // namespace zel
