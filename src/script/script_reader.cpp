/*
 * Turns script text into keyword/value lines, comma-separated fields and text blocks. Each reader
 * returns the position to continue from, or null once the text is used up, and splitFields and
 * readTextBlock are built on the line and field readers.
 */
#include "script/script_reader.h"

#include <cstdlib>
#include <cstring>

#include "sys/charset.h"
#include "sys/platform_services.h"

namespace zel {

const char* readScriptLine(const char* text, char* lineOut, char* valueOut, bool* hasValueOut) {
    // Outputs are cleared first, so a null return still leaves them empty.
    if (hasValueOut) *hasValueOut = false;
    lineOut[0] = 0;
    if (valueOut) valueOut[0] = 0;
    if (text == nullptr || *text == 0) return nullptr;

    const size_t room = SCRIPT_LINE_CAPACITY - 1;
    size_t n = 0;
    size_t equals = 0;
    bool sawEquals = false;
    const char* p = text;
    for (; *p && *p != '\r' && *p != '\n'; ++p) {
        // Only the first "=" within the limit splits the line, and the "=" itself is not stored,
        // so equals marks where the value's raw text starts in lineOut.
        if (*p == '=' && valueOut && !sawEquals && n < room) {
            sawEquals = true;
            equals = n;
            continue;
        }
        // Past the limit the rest of the line is skipped.
        if (n < room) lineOut[n++] = *p;
    }
    if (n == room) n = characterCut(lineOut, n);
    lineOut[n] = 0;
    if (*p == '\r') {
        ++p;
        if (*p) ++p;
    } else if (*p == '\n') {
        ++p;
    }

    if (valueOut && sawEquals) {
        if (hasValueOut) *hasValueOut = true;
        // A character cut can leave n below the split point; the value is then empty.
        if (equals > n) equals = n;
        // The value is expanded before lineOut is cut at equals, because its raw text lives in
        // lineOut.
        expandEnvironment(lineOut + equals, valueOut, static_cast<int>(SCRIPT_LINE_CAPACITY));
        lineOut[equals] = 0;
    }
    return p;
}

const char* splitField(const char* text, char* fieldOut) {
    fieldOut[0] = 0;
    if (text == nullptr || *text == 0) return nullptr;
    const size_t room = SCRIPT_LINE_CAPACITY - 1;
    size_t n = 0;
    auto put = [&](char c) {
        if (n < room) fieldOut[n++] = c;
    };
    bool quoted = false;
    const char* p = text;
    while (*p) {
        // Example: a""b gives a"b, while "",x gives an empty field and then x.
        if (p[0] == '"' && p[1] == '"') {
            // An empty field is written as two quotes before "," or the end.
            bool emptyField = !quoted && p == text && (p[2] == ',' || p[2] == 0);
            if (!emptyField) put('"');
            p += 2;
            continue;
        }
        // A quote with no later quote anywhere in the text is kept literally, as in 5" disk.
        if (*p == '"') {
            if (quoted) quoted = false;
            else if (std::strchr(p + 1, '"')) quoted = true;
            else put('"');
            ++p;
            continue;
        }
        if (*p == ',' && !quoted) {
            ++p;
            while (*p == ' ' || *p == '\t') ++p;
            if (n == room) n = characterCut(fieldOut, n);
            fieldOut[n] = 0;
            return p;
        }
        put(*p);
        ++p;
    }
    if (n == room) n = characterCut(fieldOut, n);
    fieldOut[n] = 0;
    return p;
}

void splitFields(const char* value, ScriptFields* out) {
    const char* p = value;
    for (auto& f : out->field) p = splitField(p, f);
}

char* readTextBlock(const char* text) {
    char* block = static_cast<char*>(std::malloc(SCRIPT_BLOCK_CAPACITY));
    if (!block) return nullptr;
    const size_t room = SCRIPT_BLOCK_CAPACITY - 1;
    size_t n = 0;
    block[0] = 0;
    char* line = static_cast<char*>(std::malloc(SCRIPT_LINE_CAPACITY));
    if (!line) {
        std::free(block);
        return nullptr;
    }
    for (const char* p = text; (p = readScriptLine(p, line, nullptr, nullptr)) != nullptr;) {
        // Only the first character is tested, so a line such as "{x" is skipped too, and only
        // while nothing has been collected.
        if (n == 0 && line[0] == '{') continue;
        if (line[0] == '}') break;
        size_t len = std::strlen(line);
        // The 2 reserves room for CR LF. With n at 65530, a 4-character line makes 65536 > 65535,
        // so it becomes the last line, with no CR LF after it.
        bool full = n + len + 2 > room;
        if (full) len = characterCut(line, room - n);
        std::memcpy(block + n, line, len);
        n += len;
        while (n > 0 && block[n - 1] == ' ') --n;
        if (full) break;
        block[n++] = '\r';
        block[n++] = '\n';
    }
    block[n] = 0;
    std::free(line);
    return block;
}

}  // namespace zel
