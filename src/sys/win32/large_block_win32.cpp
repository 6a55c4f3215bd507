#include "sys/large_block.h"

#include <cstdlib>

namespace zel {

// Large pages on this system need a privilege that installers do not hold.
void* allocLargeBlock(size_t size) { return std::malloc(size ? size : 1); }

void freeLargeBlock(void* block) { std::free(block); }

}  // namespace zel
