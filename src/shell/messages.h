// Message texts by string-table id.
#pragma once

namespace zel {

// The text of a string-table id (empty when the table has none). The result
// lives in one of 8 rotating 256-byte buffers: valid for 8 more calls.
const char* loadText(int id);

}  // namespace zel
