/*
 * Keeps the names in three growable blocks: the 8-bit strings end to end, the wide twins end to
 * end for only the entries that have one, and one flag per entry saying which do. Reading walks a
 * text offset and a wide offset in step with the entry index, moving the wide offset only past
 * flagged entries, so strings come back in the order they were added. clear keeps the allocated
 * blocks for reuse.
 */
#include "extract/name_list.h"

#include <cstdlib>
#include <cstring>

#include "sys/error_state.h"

namespace zel {

namespace {

// Lists grow to old + old / 4 + 32 entries, or to the size needed.
template <typename T>
void growTo(T** buffer, size_t* capacity, size_t needed) {
    if (needed <= *capacity) return;
    // Capacity 0 and 6 needed gives 32; capacity 32 and 40 needed gives 32 + 8 + 32 = 72.
    size_t grown = *capacity + *capacity / 4 + 32;
    size_t newCapacity = grown > needed ? grown : needed;
    T* p = static_cast<T*>(std::realloc(*buffer, newCapacity * sizeof(T)));
    if (p == nullptr) reportMemoryError();
    *buffer = p;
    *capacity = newCapacity;
}

size_t wideLen(const char16_t* s) {
    size_t n = 0;
    while (s[n]) n++;
    return n;
}

}  // namespace

NameList::NameList() = default;

NameList::~NameList() {
    std::free(text_);
    std::free(wide_);
    std::free(hasWide_);
}

void NameList::add(const char* name, const char16_t* wide) {
    size_t n = std::strlen(name) + 1;
    growTo(&text_, &textCapacity_, textSize_ + n);
    std::memcpy(text_ + textSize_, name, n);
    textSize_ += n;

    // An empty wide string counts as none, so next later yields null for it rather than an empty
    // twin.
    bool withWide = wide != nullptr && wide[0] != 0;
    if (withWide) {
        size_t w = wideLen(wide) + 1;
        growTo(&wide_, &wideCapacity_, wideSize_ + w);
        std::memcpy(wide_ + wideSize_, wide, w * sizeof(char16_t));
        wideSize_ += w;
    }
    growTo(&hasWide_, &flagCapacity_, count_ + 1);
    hasWide_[count_++] = withWide;
}

void NameList::rewind() { readText_ = readWide_ = readIndex_ = 0; }

bool NameList::next(const char** name, const char16_t** wide) {
    if (readIndex_ >= count_) return false;
    *name = text_ + readText_;
    // Skips the terminator too, landing on the next string's first byte.
    readText_ += std::strlen(*name) + 1;
    const char16_t* w = nullptr;
    // Wide twins are packed only for flagged entries, so readWide_ moves only here.
    if (hasWide_[readIndex_]) {
        w = wide_ + readWide_;
        readWide_ += wideLen(w) + 1;
    }
    if (wide) *wide = w;
    readIndex_++;
    return true;
}

void NameList::clear() {
    // Only sizes and read positions reset; the blocks and their capacities stay.
    textSize_ = wideSize_ = count_ = 0;
    rewind();
}

}  // namespace zel
