/*
 * Wipes the password when the options are destroyed, and builds the output prefix as a directory
 * name ending in a separator, kept in ANSI and UTF-16 forms.
 */
#include "extract/extract_options.h"

#include <cstring>

#include "sys/charset.h"

namespace zel {

ExtractOptions::~ExtractOptions() {
    // The volatile writes keep the zeroing from being dropped as dead stores.
    volatile char* p = password;
    for (size_t i = 0; i < sizeof(password); i++) p[i] = 0;
}

bool ExtractOptions::setDestination(const char* dir) {
    size_t n = std::strlen(dir);
    if (n == 0) {
        destination[0] = 0;
        wideDestination[0] = 0;
        return true;
    }
    bool needSeparator = dir[n - 1] != '\\' && dir[n - 1] != '/';
    if (n + (needSeparator ? 1 : 0) >= sizeof(destination)) return false;
    char joined[OPTIONS_PATH_CAPACITY];
    std::memcpy(joined, dir, n);
    if (needSeparator) joined[n++] = '\\';
    joined[n] = 0;
    char16_t wide[OPTIONS_PATH_CAPACITY];
    // The conversion runs before either field is written, so a failure leaves both as they were.
    if (!ansiToWide(joined, wide, OPTIONS_PATH_CAPACITY)) return false;
    std::memcpy(destination, joined, n + 1);
    std::memcpy(wideDestination, wide, sizeof(wide));
    return true;
}

}  // namespace zel
