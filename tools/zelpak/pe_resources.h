// The texts of a Windows module's resources: its dialogs (caption and
// control texts) and its string table, read from the file's resource
// section. zelpak's translator template is made from them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zelpak {

struct DialogTexts {
    std::string name;  // the resource name ("STARTDLG"), or "#id" for a numbered one
    std::u16string caption;
    std::vector<std::u16string> controls;  // non-empty control texts in template order
};

struct ModuleTexts {
    std::vector<DialogTexts> dialogs;
    std::vector<std::pair<int, std::u16string>> strings;  // string-table id and text
};

// False when the bytes are no PE file with a resource section; damaged
// structures end the walk early without reading outside the bytes.
bool readModuleTexts(const std::vector<uint8_t>& file, ModuleTexts* out);

}  // namespace zelpak
