// The two conversions behind the text display: plain text into a small
// HTML page, and HTML back into plain text where no renderer is available.
#pragma once
#include <cstddef>

namespace zel {

// True when text holds "</" followed by ">" within the next 18 characters.
bool looksLikeHtml(const char* text);

// Rewrites buffer in place; buffer needs room for 6 × its length + 256.
void plainToHtml(char* buffer);

// A new heap text (free with std::free), at most as long as text; null when
// memory runs out.
char* htmlToPlain(const char* text);

}  // namespace zel
