// The archive comment (the installer script): a "CMT" service block behind
// the archive block, stored or packed, 8-bit or UTF-16.
#pragma once

#include "extract/service_data.h"

namespace zel {

class ArchiveReader;

// True when a comment of at least one byte was read: text holds it in the
// ANSI code page (length bytes, no terminator counted; a zero byte follows
// for convenience when the comment was UTF-16) and wideText, when given, the
// same text in UTF-16. The reader's file position is the same afterwards.
// An embedded comment block (an old layout) yields no text.
bool readComment(ArchiveReader& reader, ByteBuffer* text, WideBuffer* wideText);

}  // namespace zel
