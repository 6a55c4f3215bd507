// zelpak's side of translated installers: the translator's template
// (zelpak messages) and the message block placed between the module and the
// archive (--messages FILE of zelpak a --sfx and zelpak sfx).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zelpak {

// Appends the message block of file to prefix (the module's bytes), with the
// marker line in front when the file has none. False (reason printed) when
// the file cannot be read, holds a zero byte or an archive marker, is larger
// than the module reads, or the module would not find the block where it
// lands.
bool appendMessageBlock(const std::string& file, std::vector<uint8_t>* prefix);

// zelpak messages [MODULE]: every text of the module's string table and
// dialogs with its key, the dialogs' scale entries and the layout entry,
// as a message block to translate.
int commandMessages(int argc, char** argv);

}  // namespace zelpak
