// Message texts by string-table id, and the formatting of a message.
#pragma once
#include <cstddef>

namespace zel {

// Room of a formatted message line, terminator included.
constexpr size_t MESSAGE_CAPACITY = 1024;

// The text of a string-table id (empty when the table has none). The result
// lives in one of 8 rotating 256-byte buffers: valid for 8 more calls.
const char* loadText(int id);

// The text of a message formatted the printf way with one string argument,
// cut to fit MESSAGE_CAPACITY bytes with a terminator (out has that room).
void formatMessage(char* out, const char* format, const char* arg);

}  // namespace zel
