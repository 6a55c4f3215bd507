// Reading the installer script: lines split at "=", values with their
// environment variables expanded, comma-separated fields and text blocks.
//
// Limits, each kept by cutting, never by writing past a buffer: a line
// holds at most 4095 characters (the rest of a longer line is skipped up to
// its line end, so it never becomes a line of its own); an expanded value
// at most 4095 (cut at a character boundary); a field at most 4095; a text
// block at most 65,535 (collecting stops at the first line that no longer
// fits whole, that line cut at a character boundary).
#pragma once
#include <cstddef>

namespace zel {

constexpr size_t SCRIPT_LINE_CAPACITY = 4096;
constexpr size_t SCRIPT_BLOCK_CAPACITY = 65536;

// Reads the line at text into lineOut (SCRIPT_LINE_CAPACITY bytes). With
// valueOut (same capacity): the keyword before the first "=" stays in
// lineOut and the expanded text after it goes to valueOut, hasValueOut
// telling whether there was an "="; without valueOut the whole line goes
// to lineOut as it stands. Lines end at CR LF, LF or CR (the character
// after a CR is taken with it, whatever it is). Returns the position after
// the line, or null for an absent or empty text.
const char* readScriptLine(const char* text, char* lineOut, char* valueOut, bool* hasValueOut);

// The next comma-separated field of text into fieldOut (SCRIPT_LINE_CAPACITY
// bytes): double quotes group and are dropped, two of them in a row stand
// for one, spaces and tabs after a "," are skipped. Returns the position
// of the next field, or null (fieldOut empty) for an absent or empty text.
const char* splitField(const char* text, char* fieldOut);

// The block of lines after the line that ends at text: "{" lines before
// the first collected line are skipped, a "}" line or the end of the text
// ends it; each line is taken literally, trailing spaces cut, followed by
// CR LF. A new heap text (malloc) the caller frees; null only when memory
// runs out.
char* readTextBlock(const char* text);

// The six fields of a value; missing ones are empty.
struct ScriptFields {
    char field[6][SCRIPT_LINE_CAPACITY];
};
void splitFields(const char* value, ScriptFields* out);

}  // namespace zel
