#include "shell/messages.h"

#include "resources/string_table.h"

namespace zel {

namespace {
char textBuffers[8][256];
int nextBuffer = 0;
}  // namespace

const char* loadText(int id) {
    nextBuffer = (nextBuffer + 1) & 7;
    char* out = textBuffers[nextBuffer];
    const char* text = stringTableText(id);
    int n = 0;
    if (text)
        for (; text[n] && n < 255; ++n) out[n] = text[n];
    out[n] = 0;
    // The localised message block replaces texts here once it is read.
    return out;
}

}  // namespace zel
