#include "unpack/ppm_allocator.h"

#include "sys/error_state.h"
#include "sys/large_block.h"

namespace zel {

const uint8_t UNIT_CLASS_SIZE[PPM_CLASS_COUNT] = {
    1,  2,  3,  4,  6,  8,  10, 12, 15, 18,  21,  24,  28,  32,  36,  40,  44,  48,  52,
    56, 60, 64, 68, 72, 76, 80, 84, 88, 92, 96, 100, 104, 108, 112, 116, 120, 124, 128,
};

static constexpr uint8_t classOf(int n) {
    const uint8_t sizes[PPM_CLASS_COUNT] = {
        1,  2,  3,  4,  6,  8,  10, 12, 15, 18,  21,  24,  28,  32,  36,  40,  44,  48,  52,
        56, 60, 64, 68, 72, 76, 80, 84, 88, 92, 96, 100, 104, 108, 112, 116, 120, 124, 128,
    };
    int k = 0;
    while (sizes[k] < n) k++;
    return uint8_t(k);
}

const uint8_t CLASS_OF_UNITS[128] = {
#define C4(n) classOf(n), classOf(n + 1), classOf(n + 2), classOf(n + 3)
#define C16(n) C4(n), C4(n + 4), C4(n + 8), C4(n + 12)
    C16(1), C16(17), C16(33), C16(49), C16(65), C16(81), C16(97), C16(113),
#undef C16
#undef C4
};

PpmAllocator::~PpmAllocator() { releaseHeap(); }

void PpmAllocator::obtainHeap(uint32_t size) {
    if (heap != nullptr && heapSize == size) return;
    releaseHeap();
    heapEnd = size / PPM_UNIT_SIZE * PPM_UNIT_SIZE;
    allocSize = heapEnd + PPM_UNIT_SIZE;
    heap = static_cast<uint8_t*>(allocLargeBlock(allocSize));
    if (heap == nullptr) reportMemoryError();
    // The merge reads the marker of the block after the last unit; the spare
    // unit must read as "not free" for merging to stay deterministic.
    std::memset(heap + heapEnd, 0, PPM_UNIT_SIZE);
    heapSize = size;
}

void PpmAllocator::releaseHeap() {
    freeLargeBlock(heap);
    heap = nullptr;
    heapSize = heapEnd = allocSize = 0;
}

void PpmAllocator::initialise() {
    std::memset(freeChains, 0, sizeof freeChains);
    textPos = 0;
    uint32_t size2 = 84 * (heapSize / 8 / 12);  // 7/8 of the heap in whole units
    uint32_t size1 = heapSize - size2;
    unitsBase = lowFree = reserveBase = size1;
    highFree = lowFree + size2;
    mergeCountdown = 0;
    damaged = false;
}

void PpmAllocator::insertBlock(uint32_t block, int cls) {
    put32(block, freeChains[cls]);
    freeChains[cls] = block;
}

uint32_t PpmAllocator::removeBlock(int cls) {
    uint32_t block = freeChains[cls];
    if (block == 0) return 0;
    uint32_t next = get32(block);
    // A list link is only damaged when the model wrote through a damaged
    // reference; cut the list rather than follow it out of the heap.
    if (next != 0 && !inside(next, UNIT_CLASS_SIZE[cls] * PPM_UNIT_SIZE)) {
        damaged = true;
        next = 0;
    }
    freeChains[cls] = next;
    return block;
}

void PpmAllocator::freeUnits(uint32_t block, int units) {
    if (units < 1 || units > 128) {
        damaged = true;
        return;
    }
    int cls = CLASS_OF_UNITS[units - 1];
    if (!inside(block, UNIT_CLASS_SIZE[cls] * PPM_UNIT_SIZE)) {
        damaged = true;
        return;
    }
    insertBlock(block, cls);
}

void PpmAllocator::splitBlock(uint32_t block, int oldClass, int newClass) {
    int u = UNIT_CLASS_SIZE[oldClass] - UNIT_CLASS_SIZE[newClass];
    uint32_t p = block + UNIT_CLASS_SIZE[newClass] * PPM_UNIT_SIZE;
    int c = CLASS_OF_UNITS[u - 1];
    if (UNIT_CLASS_SIZE[c] != u) {
        int j = c - 1;
        insertBlock(p, j);
        p += UNIT_CLASS_SIZE[j] * PPM_UNIT_SIZE;
        u -= UNIT_CLASS_SIZE[j];
    }
    // The class of the final piece follows from what is left of it.
    insertBlock(p, CLASS_OF_UNITS[u - 1]);
}

uint32_t PpmAllocator::allocContext() {
    if (highFree != lowFree) {
        highFree -= PPM_UNIT_SIZE;
        return highFree;
    }
    if (freeChains[0] != 0) return removeBlock(0);
    return rarePath(0);
}

uint32_t PpmAllocator::takeUnits(int n) {
    int k = CLASS_OF_UNITS[n - 1];
    if (freeChains[k] != 0) return removeBlock(k);
    uint32_t bytes = UNIT_CLASS_SIZE[k] * PPM_UNIT_SIZE;
    if (lowFree + bytes <= highFree) {
        uint32_t block = lowFree;
        lowFree += bytes;
        return block;
    }
    return rarePath(k);
}

[[gnu::cold]] uint32_t PpmAllocator::rarePath(int cls) {
    if (mergeCountdown == 0) {
        mergeCountdown = 255;
        mergeFreeBlocks();
        if (freeChains[cls] != 0) return removeBlock(cls);
    }
    for (int i = cls + 1; i < PPM_CLASS_COUNT; i++) {
        if (freeChains[i] != 0) {
            uint32_t block = removeBlock(i);
            splitBlock(block, i, cls);
            return block;
        }
    }
    mergeCountdown--;
    uint32_t bytes = UNIT_CLASS_SIZE[cls] * PPM_UNIT_SIZE;
    if (bytes < reserveBase - textPos) {
        reserveBase -= bytes;
        unitsBase -= bytes;
        return unitsBase;
    }
    return 0;
}

uint32_t PpmAllocator::expandUnits(uint32_t block, int n) {
    int oldClass = CLASS_OF_UNITS[n - 1];
    if (oldClass == CLASS_OF_UNITS[n]) return block;
    uint32_t moved = takeUnits(n + 1);
    if (moved == 0) return 0;
    std::memmove(heap + moved, heap + block, size_t(n) * PPM_UNIT_SIZE);
    insertBlock(block, oldClass);
    return moved;
}

uint32_t PpmAllocator::shrinkUnits(uint32_t block, int oldUnits, int newUnits) {
    int oldClass = CLASS_OF_UNITS[oldUnits - 1];
    int newClass = CLASS_OF_UNITS[newUnits - 1];
    if (oldClass == newClass) return block;
    if (freeChains[newClass] != 0) {
        uint32_t moved = removeBlock(newClass);
        std::memmove(heap + moved, heap + block, size_t(newUnits) * PPM_UNIT_SIZE);
        insertBlock(block, oldClass);
        return moved;
    }
    splitBlock(block, oldClass, newClass);
    return block;
}

// Merging joins free blocks that lie next to each other. Every free block is
// marked (0xFFFF, its unit count) and put on a temporary doubly linked list
// kept in the blocks themselves (next at bytes 4-7, previous at 8-11; node 0
// is the list head). Only damaged input can make blocks overlap, so the walks
// are bounded and every link is checked before it is followed.
void PpmAllocator::mergeFreeBlocks() {
    mergeCount++;
    if (lowFree != highFree) heap[lowFree] = 0;
    uint32_t headNext = 0, headPrev = 0;
    auto nextOf = [&](uint32_t node) { return node ? get32(node + 4) : headNext; };
    auto prevOf = [&](uint32_t node) { return node ? get32(node + 8) : headPrev; };
    auto setNext = [&](uint32_t node, uint32_t v) {
        if (node) put32(node + 4, v);
        else headNext = v;
    };
    auto setPrev = [&](uint32_t node, uint32_t v) {
        if (node) put32(node + 8, v);
        else headPrev = v;
    };

    const uint32_t limit = allocSize / PPM_UNIT_SIZE + 1;
    uint32_t count = 0;
    for (int k = 0; k < PPM_CLASS_COUNT; k++) {
        while (freeChains[k] != 0) {
            uint32_t block = removeBlock(k);
            if (++count > limit) {  // a list that loops
                damaged = true;
                freeChains[k] = 0;
                break;
            }
            put16(block, 0xFFFF);
            put16(block + 2, UNIT_CLASS_SIZE[k]);
            uint32_t first = headNext;
            put32(block + 4, first);
            put32(block + 8, 0);
            setPrev(first, block);
            headNext = block;
        }
    }

    uint32_t steps = 0;
    for (uint32_t p = headNext; p != 0; p = nextOf(p)) {
        if (++steps > count || !inside(p, PPM_UNIT_SIZE)) {
            damaged = true;
            break;
        }
        for (;;) {
            uint32_t units = get16(p + 2);
            uint32_t q = p + units * PPM_UNIT_SIZE;
            if (units == 0 || !inside(q, PPM_UNIT_SIZE) || get16(q) != 0xFFFF) break;
            uint32_t more = get16(q + 2);
            if (units + more >= 0x10000) break;
            uint32_t qn = get32(q + 4), qp = get32(q + 8);
            bool linked = (qn == 0 || inside(qn, PPM_UNIT_SIZE)) &&
                          (qp == 0 || inside(qp, PPM_UNIT_SIZE)) && nextOf(qp) == q &&
                          prevOf(qn) == q && inside(q, more * PPM_UNIT_SIZE);
            if (!linked) {
                damaged = true;
                break;
            }
            setNext(qp, qn);
            setPrev(qn, qp);
            put16(p + 2, units + more);
        }
    }

    steps = 0;
    for (uint32_t p = headNext; p != 0;) {
        if (++steps > count || !inside(p, PPM_UNIT_SIZE)) {
            damaged = true;
            break;
        }
        uint32_t next = get32(p + 4);
        uint32_t units = get16(p + 2);
        if (units == 0 || !inside(p, units * PPM_UNIT_SIZE)) {
            damaged = true;
            p = next;
            continue;
        }
        // Pieces of 128 units are cut from the start of the block.
        while (units > 128) {
            insertBlock(p, PPM_CLASS_COUNT - 1);
            p += 128 * PPM_UNIT_SIZE;
            units -= 128;
        }
        int cls = CLASS_OF_UNITS[units - 1];
        if (UNIT_CLASS_SIZE[cls] != units) {
            int size = UNIT_CLASS_SIZE[--cls];
            insertBlock(p + size * PPM_UNIT_SIZE, int(units) - size - 1);
        }
        insertBlock(p, cls);
        p = next;
    }
}

}  // namespace zel
