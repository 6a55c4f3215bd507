/*
 * Converts names for system calls and back: a non-empty wide name, turned into UTF-8, wins over
 * the 8-bit one, and separators flip between "\" and "/".
 */
#include "sys/posix/native_name.h"

#include <string.h>

#include "sys/charset.h"
#include "sys/posix/utf8_codec.h"

namespace zel {

bool toNativePath(const char* name, const char16_t* wideName, char* out, size_t capacity) {
    if (capacity == 0) return false;
    out[0] = 0;
    if (wideName && wideName[0] && wideNamesAvailable()) {
        if (!utf16ToUtf8(wideName, out, capacity)) return false;
    } else {
        if (name == nullptr || name[0] == 0) return false;
        size_t n = strlen(name);
        // The terminator needs its own byte, so a 4-character name needs a capacity of at least 5.
        if (n >= capacity) return false;
        memcpy(out, name, n + 1);
    }
    for (char* p = out; *p; ++p)
        if (*p == '\\') *p = '/';
    return out[0] != 0;
}

void fromNativePath(char* path) {
    for (char* p = path; *p; ++p)
        if (*p == '/') *p = '\\';
}

}  // namespace zel
