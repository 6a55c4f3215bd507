// The Windows module reads its texts from its STRINGTABLE resource, which
// holds the same texts as the C++ table (both come from
// resources/string_texts.inc). Linked as an object of the module, this
// definition stands in for the one of resources/string_table.cpp, whose
// table then stays out of the module (1.6 KB with its pointers); the packer
// and the test programs, which carry no such resource, keep the C++ table.
// A text changed in the resource by an installer's author is the one shown.
#include <windows.h>

#include "resources/messages.h"
#include "resources/string_table.h"
#include "sys/charset.h"

namespace zel {

const char* stringTableText(int id) {
    // loadText copies the text at once: one buffer is enough.
    static char text[TEXT_CAPACITY];
    const wchar_t* resource = nullptr;
    // With no room given, LoadStringW returns a pointer to the resource's
    // own (not terminated) text and its length.
    int length = LoadStringW(GetModuleHandleW(nullptr), static_cast<UINT>(id),
                             reinterpret_cast<LPWSTR>(&resource), 0);
    if (length <= 0 || resource == nullptr) return nullptr;
    char16_t wide[TEXT_CAPACITY];
    int n = length < static_cast<int>(TEXT_CAPACITY) - 1 ? length : static_cast<int>(TEXT_CAPACITY) - 1;
    for (int i = 0; i < n; ++i) wide[i] = static_cast<char16_t>(resource[i]);
    wide[n] = 0;
    if (!wideToAnsi(wide, text, sizeof text)) return nullptr;
    return text;
}

}  // namespace zel
