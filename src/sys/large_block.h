// Memory for a big table that is read at random (the PPM model's heap):
// where the system hands out large pages freely they are asked for, which
// spares most address-translation misses. nullptr when there is no memory.
#pragma once
#include <cstddef>

namespace zel {

void* allocLargeBlock(size_t size);
void freeLargeBlock(void* block);

}  // namespace zel
