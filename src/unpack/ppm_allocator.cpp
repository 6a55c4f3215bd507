#include "unpack/ppm_allocator.h"

#include "sys/error_state.h"
#include "sys/large_block.h"

namespace zel {

[[gnu::cold]] PpmAllocator::PpmAllocator() {
    int units = 0;
    for (int k = 0; k < PPM_CLASS_COUNT; k++) {
        units += k < 12 ? k / 4 + 1 : 4;
        classSize[k] = uint8_t(units);
    }
    for (int n = 1, k = 0; n <= 128; n++) {
        if (classSize[k] < n) k++;
        classOfUnits[n - 1] = uint8_t(k);
    }
}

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
    // Class 0 (contexts) spelt out: the table is not known at compile time.
    uint32_t bytes = cls == 0 ? PPM_UNIT_SIZE : classSize[cls] * PPM_UNIT_SIZE;
    if (next != 0 && !inside(next, bytes)) {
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
    int cls = classOfUnits[units - 1];
    if (!inside(block, classSize[cls] * PPM_UNIT_SIZE)) {
        damaged = true;
        return;
    }
    insertBlock(block, cls);
}

void PpmAllocator::splitBlock(uint32_t block, int oldClass, int newClass) {
    int u = classSize[oldClass] - classSize[newClass];
    uint32_t p = block + classSize[newClass] * PPM_UNIT_SIZE;
    int c = classOfUnits[u - 1];
    if (classSize[c] != u) {
        int j = c - 1;
        insertBlock(p, j);
        p += classSize[j] * PPM_UNIT_SIZE;
        u -= classSize[j];
    }
    // The class of the final piece follows from what is left of it.
    insertBlock(p, classOfUnits[u - 1]);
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
    int k = classOfUnits[n - 1];
    if (freeChains[k] != 0) return removeBlock(k);
    uint32_t bytes = classSize[k] * PPM_UNIT_SIZE;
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
    uint32_t bytes = classSize[cls] * PPM_UNIT_SIZE;
    if (bytes < reserveBase - textPos) {
        reserveBase -= bytes;
        unitsBase -= bytes;
        return unitsBase;
    }
    return 0;
}

uint32_t PpmAllocator::expandUnits(uint32_t block, int n) {
    int oldClass = classOfUnits[n - 1];
    if (oldClass == classOfUnits[n]) return block;
    uint32_t moved = takeUnits(n + 1);
    if (moved == 0) return 0;
    std::memmove(heap + moved, heap + block, size_t(n) * PPM_UNIT_SIZE);
    insertBlock(block, oldClass);
    return moved;
}

uint32_t PpmAllocator::shrinkUnits(uint32_t block, int oldUnits, int newUnits) {
    int oldClass = classOfUnits[oldUnits - 1];
    int newClass = classOfUnits[newUnits - 1];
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
            put16(block + 2, classSize[k]);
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
        int cls = classOfUnits[units - 1];
        if (classSize[cls] != units) {
            int size = classSize[--cls];
            insertBlock(p + size * PPM_UNIT_SIZE, int(units) - size - 1);
        }
        insertBlock(p, cls);
        p = next;
    }
}

}  // namespace zel
