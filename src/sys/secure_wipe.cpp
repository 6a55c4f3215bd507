#include "sys/secure_wipe.h"

namespace zel {

void secureWipe(void* data, size_t size) {
    if (!data) return;
    // Stores through a volatile pointer are observable behaviour, so they
    // stay even when the memory is freed or goes out of scope right after.
    volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
    for (size_t i = 0; i < size; i++) p[i] = 0;
#if defined(__GNUC__)
    // And the memory counts as read afterwards, for good measure.
    __asm__ __volatile__("" : : "r"(data) : "memory");
#endif
}

}  // namespace zel
