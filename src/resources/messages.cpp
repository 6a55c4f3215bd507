#include "resources/messages.h"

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

namespace zel {

void formatMessage(char* out, const char* format, const char* arg) {
    // Formats with a single %s at most; any other % sequence is copied as is,
    // so a translated text can never read arguments that were not passed.
    size_t n = 0;
    const size_t cap = MESSAGE_CAPACITY - 1;
    bool used = false;
    for (const char* p = format; *p && n < cap; ++p) {
        if (p[0] == '%' && p[1] == 's' && !used) {
            for (const char* a = arg ? arg : ""; *a && n < cap; ++a) out[n++] = *a;
            used = true;
            ++p;
        } else if (p[0] == '%' && p[1] == '%') {
            out[n++] = '%';
            ++p;
        } else {
            out[n++] = *p;
        }
    }
    out[n] = 0;
}

}  // namespace zel
