// Message texts by string-table id, and the formatting of a message.
#pragma once
#include <cstddef>

namespace zel {

// Room of a formatted message line, terminator included.
constexpr size_t MESSAGE_CAPACITY = 1024;

// Room of a string-table text, terminator included.
constexpr size_t TEXT_CAPACITY = 256;

// The text of a string-table id (empty when the table has none), translated
// when a translator is set. The result lives in one of 8 rotating 256-byte
// buffers: valid for 8 more calls.
const char* loadText(int id);

// Rewrites an English string-table text in place (capacity bytes) with its
// translation. The shell sets one at start-up, once it has read the
// program's message block; without one texts stay English.
using TextTranslator = void (*)(char* text, size_t capacity);
void setTextTranslator(TextTranslator translator);

// The text of a message formatted the printf way with one string argument,
// cut to fit MESSAGE_CAPACITY bytes with a terminator (out has that room).
void formatMessage(char* out, const char* format, const char* arg);

}  // namespace zel
