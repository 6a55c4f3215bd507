// A Windows module's resources, read from its file: the resource section
// walked type / name / language with every offset checked against the
// image, and the texts of the dialogs and the string table (zelpak's
// translator template is made from them).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zelpak {

// One resource: its name (a number, or a text when named) and the data of
// its first language, inside the image's bytes.
struct ResourceData {
    bool named;
    uint32_t id;
    std::u16string name;
    const uint8_t* data;
    uint32_t size;
};

// Every resource of the numeric type; false when the bytes are no PE image
// with a resource section.
bool listResources(const std::vector<uint8_t>& image, uint32_t type, std::vector<ResourceData>* out);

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
