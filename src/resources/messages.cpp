#include "resources/messages.h"

#include "resources/string_table.h"

namespace zel {

namespace {
char textBuffers[8][TEXT_CAPACITY];
int nextBuffer = 0;
TextTranslator textTranslator = nullptr;
}  // namespace

void setTextTranslator(TextTranslator translator) { textTranslator = translator; }

const char* loadText(int id) {
    nextBuffer = (nextBuffer + 1) & 7;
    char* out = textBuffers[nextBuffer];
    const char* text = stringTableText(id);
    int n = 0;
    if (text)
        for (; text[n] && n < static_cast<int>(TEXT_CAPACITY) - 1; ++n) out[n] = text[n];
    out[n] = 0;
    // Ids without a text are translated too: all of them under the key of
    // the empty text.
    if (textTranslator) textTranslator(out, TEXT_CAPACITY);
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
