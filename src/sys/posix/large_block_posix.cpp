/*
 * Blocks under 2 MiB come from malloc, and larger ones are 2 MiB-aligned by posix_memalign with a
 * huge-page hint, so free releases either kind.
 */
#include "sys/large_block.h"

#include <stdlib.h>
#include <sys/mman.h>

namespace zel {

static const size_t LARGE_PAGE = size_t(2) << 20;

void* allocLargeBlock(size_t size) {
    if (size < LARGE_PAGE) return malloc(size ? size : 1);
    void* block = nullptr;
    if (posix_memalign(&block, LARGE_PAGE, size) != 0) return nullptr;
#ifdef MADV_HUGEPAGE
    madvise(block, size, MADV_HUGEPAGE);  // a hint; failure changes nothing
#endif
    return block;
}

void freeLargeBlock(void* block) { free(block); }

}  // namespace zel
