// The memory of the PPM model: one heap whose size the packed stream
// chooses, carved into 12-byte units for contexts and state arrays and into a
// byte-wise text area that grows from the bottom.
//
// When the heap runs out the model restarts, and the moment that happens is
// part of the stream: this allocator hands out, merges and refuses memory in
// exactly the order the compressor's does.
//
// References are 32-bit offsets from the heap start; 0 is "none" (the heap
// start is the first text byte, which no reference ever names).
#pragma once
#include <cstdint>
#include <cstring>

namespace zel {

constexpr int PPM_UNIT_SIZE = 12;
constexpr int PPM_CLASS_COUNT = 38;

class PpmAllocator {
public:
    PpmAllocator();
    ~PpmAllocator();
    PpmAllocator(const PpmAllocator&) = delete;
    PpmAllocator& operator=(const PpmAllocator&) = delete;

    // Holds a heap of size bytes (1 to 256 MB); a heap of that size already
    // held stays. Failure to allocate is the fatal "Not enough memory".
    void obtainHeap(uint32_t size);
    void releaseHeap();

    // Empties the heap before a model restart.
    void initialise();

    uint32_t allocContext();
    uint32_t takeUnits(int n);
    // Grows an array of n units to n + 1; returns its (maybe new) place, 0
    // when memory is exhausted (the old block then stays as it was).
    uint32_t expandUnits(uint32_t block, int n);
    uint32_t shrinkUnits(uint32_t block, int oldUnits, int newUnits);
    // Puts a block of the given units in the free list of its class.
    void freeUnits(uint32_t block, int units);

    // Heap access, little-endian as the heap's layout is defined.
    uint16_t get16(uint32_t at) const {
        uint16_t v;
        std::memcpy(&v, heap + at, 2);
        return v;
    }
    uint32_t get32(uint32_t at) const {
        uint32_t v;
        std::memcpy(&v, heap + at, 4);
        return v;
    }
    void put16(uint32_t at, uint32_t v) {
        uint16_t w = uint16_t(v);
        std::memcpy(heap + at, &w, 2);
    }
    void put32(uint32_t at, uint32_t v) { std::memcpy(heap + at, &v, 4); }

    // True when [at, at + bytes) lies inside the allocation.
    bool inside(uint32_t at, uint32_t bytes) const {
        return at != 0 && at <= allocSize && bytes <= allocSize - at;
    }

    uint8_t* heap = nullptr;
    uint32_t heapSize = 0;   // bytes asked for; 0 when no memory is held
    uint32_t heapEnd = 0;    // heapSize / 12 * 12
    uint32_t allocSize = 0;  // heapEnd + one spare unit
    uint32_t textPos = 0;
    uint32_t unitsBase = 0;
    uint32_t reserveBase = 0;
    uint32_t lowFree = 0;
    uint32_t highFree = 0;
    uint32_t freeChains[PPM_CLASS_COUNT] = {};
    uint8_t mergeCountdown = 0;
    // Set when a free list or a freed block turned out damaged (only damaged
    // input can do that); the model then reports the data as corrupt.
    bool damaged = false;
    uint32_t mergeCount = 0;  // merges since construction (for tests and benchmarks)

    // Units per size class: 1-4, 6-12 by 2, 15-24 by 3, 28-128 by 4.
    // classOfUnits[n - 1]: the smallest class holding at least n units.
    // Filled by the constructor: as members they cost the module neither
    // data nor relocations.
    uint8_t classSize[PPM_CLASS_COUNT];
    uint8_t classOfUnits[128];

private:
    void insertBlock(uint32_t block, int cls);
    uint32_t removeBlock(int cls);
    uint32_t rarePath(int cls);
    void splitBlock(uint32_t block, int oldClass, int newClass);
    void mergeFreeBlocks();
};

}  // namespace zel
