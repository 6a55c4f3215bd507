// Random bytes from the operating system's cryptographic source.
#pragma once
#include <cstddef>

namespace zel {

// Fills size bytes; false when the system cannot supply them.
bool systemRandomBytes(void* out, size_t size);

}  // namespace zel
