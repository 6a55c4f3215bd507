// Names at the Linux system-call boundary: the wide name when there is one
// (as UTF-8), else the 8-bit name (already UTF-8), with every "\" turned
// into "/". The engine keeps "\" everywhere else.
#pragma once
#include <cstddef>

namespace zel {

constexpr size_t NATIVE_PATH_CAPACITY = 4096;

// False when the name does not fit (the caller then fails like the system
// would) or when both names are empty.
bool toNativePath(const char* name, const char16_t* wideName, char* out, size_t capacity);

// "/" becomes "\" in a path the system gave us.
void fromNativePath(char* path);

}  // namespace zel
