// An ordered list of 8-bit strings, each with an optional UTF-16 twin.
#pragma once
#include <cstddef>

namespace zel {

class NameList {
public:
    NameList();
    ~NameList();
    NameList(const NameList&) = delete;
    NameList& operator=(const NameList&) = delete;

    // Appends name and, when wide is given and not empty, its wide twin.
    void add(const char* name, const char16_t* wide = nullptr);
    // Back to the first string.
    void rewind();
    // The next string and its wide twin (null when it has none); false at
    // the end of the list.
    bool next(const char** name, const char16_t** wide);
    size_t count() const { return count_; }
    void clear();

private:
    // Strings end to end, each with its terminator.
    char* text_ = nullptr;
    size_t textSize_ = 0, textCapacity_ = 0;
    // Wide twins end to end, in the order of the strings that have one.
    char16_t* wide_ = nullptr;
    size_t wideSize_ = 0, wideCapacity_ = 0;
    // hasWide_[i]: string i has a wide twin.
    bool* hasWide_ = nullptr;
    size_t count_ = 0, flagCapacity_ = 0;
    // Read position.
    size_t readText_ = 0, readWide_ = 0, readIndex_ = 0;
};

}  // namespace zel
