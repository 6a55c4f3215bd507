// The allocation functions of every program of the project. The engine
// never throws, so new goes straight to the C heap through checkedAlloc: a
// failed allocation shows "Not enough memory" and ends the run with code 8.
// new never returns null (the compiler assumes it does not and drops any
// check after it), and the C++ exception machinery (tens of kilobytes)
// stays out of every installer.
#include <cstdlib>
#include <new>

#include "sys/error_state.h"

void* operator new(std::size_t size) { return zel::checkedAlloc(size); }
void* operator new[](std::size_t size) { return zel::checkedAlloc(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
