#include "sys/random.h"

#include <windows.h>
// RtlGenRandom (advapi32's SystemFunction036): present on every version the
// module runs on, and needs no provider handle.
#include <ntsecapi.h>

namespace zel {

bool systemRandomBytes(void* out, size_t size) {
    unsigned char* p = static_cast<unsigned char*>(out);
    while (size) {
        ULONG part = size < 0x10000 ? ULONG(size) : 0x10000;
        if (!RtlGenRandom(p, part)) return false;
        p += part;
        size -= part;
    }
    return true;
}

}  // namespace zel
