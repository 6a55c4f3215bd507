#include "resources/string_table.h"

// The Windows module takes its texts from its string-table resource instead
// (tools/zelsfx/string_resources_win32.cpp).

namespace zel {

namespace {
struct StringEntry {
    int id;
    const char* text;
};

const StringEntry STRING_TABLE[] = {
#define ZEL_TEXT(id, text) {id, text},
#include "resources/string_texts.inc"
#undef ZEL_TEXT
};
}  // namespace

const char* stringTableText(int id) {
    for (const StringEntry& e : STRING_TABLE)
        if (e.id == id) return e.text;
    return nullptr;
}

}  // namespace zel
