// The program's string table: the English texts every message starts from.
#pragma once

namespace zel {

// The English text of a string-table id, or null when the table has none.
const char* stringTableText(int id);

}  // namespace zel
