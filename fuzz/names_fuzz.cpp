// Names from archives: whatever the bytes, the safe part never starts with
// a separator, a drive prefix or a ".." component, holds no ".." component
// that climbs out of the destination, and the name helpers stay inside
// their buffers.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "sys/charset.h"
#include "sys/paths.h"

namespace {

template <typename C>
void checkSafe(const C* s) {
    if (s[0] == '\\' || s[0] == '/') abort();
    if (s[0] && s[1] == ':') abort();
    if (s[0] == '.' && s[1] == '.' && (s[2] == 0 || s[2] == '\\' || s[2] == '/')) abort();
    // Depth never goes below zero component by component.
    int depth = 0;
    const C* p = s;
    while (*p) {
        const C* e = p;
        while (*e && *e != '\\' && *e != '/') ++e;
        size_t n = static_cast<size_t>(e - p);
        if (n == 2 && p[0] == '.' && p[1] == '.') {
            if (--depth < 0) abort();
        } else if (n && !(n == 1 && p[0] == '.')) {
            ++depth;
        }
        p = *e ? e + 1 : e;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char name[1024];
    size_t n = size < sizeof(name) - 1 ? size : sizeof(name) - 1;
    memcpy(name, data, n);
    name[n] = 0;

    char dest[1024];
    const char* safe = zel::safeRelativePath(name, dest);
    checkSafe(safe);
    if (strcmp(safe, dest) != 0 && strlen(safe) < 1023) abort();

    char16_t wide[1024];
    zel::utf8ToWide(name, wide, 1024);
    char16_t wdest[1024];
    checkSafe(zel::safeRelativePathWide(wide, wdest));

    char16_t w2[1024];
    if (zel::ansiToWide(name, w2, 1024)) {
        char back[1024];
        zel::wideToAnsi(w2, back, sizeof back);
    }
    char oem[1024];
    zel::oemToAnsi(name, oem, sizeof oem);
    zel::ansiToOem(oem, oem, sizeof oem);

    char valid[1024];
    memcpy(valid, name, n + 1);
    zel::makeValidName(valid, true);
    if (n && !zel::isValidName(valid) && valid[0]) {
        // Only a leading control-free, colon-free, wildcard-free name is
        // valid; makeValidName with strict leaves none of those behind
        // (colons at index 0 and 1 may stay).
        for (const char* p = valid; *p; ++p)
            if (static_cast<unsigned char>(*p) < 32 || strchr("?*<>|\"", *p)) abort();
    }
    zel::nameStart(name);
    zel::getExtension(name);
    zel::lastCharOf(name);
    char root[1024];
    zel::getPathRoot(name, root);
    char copy[1024];
    memcpy(copy, name, n + 1);
    zel::parseVersionSuffix(copy, w2, true);
    zel::removeNamePart(copy);
    zel::convertSlashes(name, dest, sizeof dest);
    return 0;
}
