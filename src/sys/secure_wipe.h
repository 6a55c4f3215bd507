// Overwriting secrets (passwords, keys, key schedules) with zeros in a way
// the compiler may not drop as a dead store.
#pragma once
#include <cstddef>

namespace zel {

void secureWipe(void* data, size_t size);

}  // namespace zel
