/*
 * Walks a PE image's resource tree with bounds-checked reads, to list the resources of a type and
 * to extract dialog and string-table texts. openImage maps the section table so RVAs become file
 * positions, and readDirectory parses one directory level. firstData descends to the first
 * language's data, and listResources chains these over the type and name levels. readModuleTexts
 * passes dialog data to readDialog, which steps through classic or extended templates with
 * TemplateReader, and decodes string-table blocks directly. A failed read clears a shared ok flag
 * that ends the current walk instead of reading outside the bytes.
 */
#include "pe_resources.h"

namespace zelpak {

namespace {

constexpr uint32_t RT_DIALOG_ID = 5;
constexpr uint32_t RT_STRING_ID = 6;
constexpr uint32_t DS_SETFONT_BIT = 0x40;

// Little-endian reads that fail outside the bytes.
struct Bytes {
    const uint8_t* data;
    size_t size;
    // Written as n <= size - at after testing at <= size, so a huge at or n cannot overflow a sum.
    bool has(size_t at, size_t n) const { return at <= size && n <= size - at; }
    uint16_t u16(size_t at, bool* ok) const {
        // A failed read sets *ok false and returns 0; nothing resets *ok, so chained reads can be
        // checked once at the end.
        if (!has(at, 2)) return *ok = false, 0;
        return static_cast<uint16_t>(data[at] | data[at + 1] << 8);
    }
    uint32_t u32(size_t at, bool* ok) const {
        if (!has(at, 4)) return *ok = false, 0;
        return data[at] | data[at + 1] << 8 | data[at + 2] << 16 | static_cast<uint32_t>(data[at + 3]) << 24;
    }
};

// A resource section mapped by its sections' file positions.
struct Image {
    Bytes file;
    struct Section {
        uint32_t rva, virtualSize, rawOffset, rawSize;
    };
    std::vector<Section> sections;
    uint32_t resourceRva = 0;

    // The file position of size bytes at rva, or SIZE_MAX.
    size_t offsetOf(uint32_t rva, size_t size) const {
        for (const Section& s : sections) {
            // The span is the smaller of the raw and virtual sizes, or the raw size when the
            // virtual size is 0, so only bytes present in the file are mapped.
            const uint32_t span = s.rawSize < s.virtualSize || s.virtualSize == 0 ? s.rawSize : s.virtualSize;
            if (rva >= s.rva && rva - s.rva < span && size <= span - (rva - s.rva)) {
                // Example: a section at rva 0x1000 stored at file offset 0x400 maps rva 0x1010 to
                // file position 0x410.
                const size_t at = size_t(s.rawOffset) + (rva - s.rva);
                return file.has(at, size) ? at : SIZE_MAX;
            }
        }
        return SIZE_MAX;
    }
};

bool openImage(const std::vector<uint8_t>& bytes, Image* image) {
    image->file = {bytes.data(), bytes.size()};
    const Bytes& f = image->file;
    bool ok = true;
    if (f.u16(0, &ok) != 0x5A4D || !ok) return false;
    // The PE header's offset is read from the field at 0x3C of the DOS header.
    const size_t pe = f.u32(0x3C, &ok);
    if (!ok || f.u32(pe, &ok) != 0x4550 || !ok) return false;
    const uint16_t sectionCount = f.u16(pe + 6, &ok);
    const uint16_t optionalSize = f.u16(pe + 20, &ok);
    const size_t optional = pe + 24;
    const uint16_t magic = f.u16(optional, &ok);
    if (!ok || (magic != 0x10B && magic != 0x20B)) return false;
    // The data directories follow the optional header's fixed fields, which take 96 bytes in PE32
    // and 112 in PE32+; their count sits in the four bytes just before them.
    const size_t directories = optional + (magic == 0x10B ? 96 : 112);
    const uint32_t directoryCount = f.u32(directories - 4, &ok);
    // The resource directory is entry 2, so at least three entries must exist and lie inside the
    // optional header.
    if (!ok || directoryCount < 3 || directories + 8 * 3 > optional + optionalSize) return false;
    image->resourceRva = f.u32(directories + 2 * 8, &ok);
    const size_t table = optional + optionalSize;
    for (uint16_t i = 0; i < sectionCount && ok; ++i) {
        const size_t s = table + size_t(i) * 40;
        // Braced initialisation evaluates left to right, so the reads happen in field order; a
        // failed read drops this section and every later one.
        Image::Section sec{f.u32(s + 12, &ok), f.u32(s + 8, &ok), f.u32(s + 20, &ok), f.u32(s + 16, &ok)};
        if (ok) image->sections.push_back(sec);
    }
    // An image without a resource directory is refused, so later steps can rely on resourceRva.
    return ok && image->resourceRva != 0;
}

// One directory entry: an id or a name, and where it leads.
struct Entry {
    bool named;
    uint32_t id;
    std::u16string name;
    bool isDirectory;
    uint32_t offset;  // from the start of the resource section
};

std::vector<Entry> readDirectory(const Image& image, uint32_t offset) {
    std::vector<Entry> entries;
    const Bytes& f = image.file;
    // offset is relative to the resource section's start; the 16-byte header holds the counts of
    // named and id entries at bytes 12 and 14.
    const size_t at = image.offsetOf(image.resourceRva + offset, 16);
    if (at == SIZE_MAX) return entries;
    bool ok = true;
    const unsigned count = f.u16(at + 12, &ok) + f.u16(at + 14, &ok);
    // Capped at 4096 entries so a damaged count cannot drive a long walk; an entry outside the
    // image ends the walk.
    for (unsigned i = 0; i < count && ok && i < 4096; ++i) {
        const size_t e = image.offsetOf(image.resourceRva + offset + 16 + i * 8, 8);
        if (e == SIZE_MAX) break;
        const uint32_t nameField = f.u32(e, &ok), target = f.u32(e + 4, &ok);
        // The high bit of the name field marks a name string, and the high bit of the target marks
        // a subdirectory; the low 31 bits are offsets within the section.
        Entry entry{(nameField & 0x80000000u) != 0, nameField & 0x7FFFFFFFu, {}, (target & 0x80000000u) != 0,
                    target & 0x7FFFFFFFu};
        if (entry.named) {
            // A name is a 16-bit length followed by that many UTF-16 units with no terminator; if
            // the units do not fit, the whole entry is dropped.
            const size_t n = image.offsetOf(image.resourceRva + entry.id, 2);
            const uint16_t len = n == SIZE_MAX ? 0 : f.u16(n, &ok);
            const size_t chars = image.offsetOf(image.resourceRva + entry.id + 2, size_t(len) * 2);
            if (chars == SIZE_MAX) continue;
            for (uint16_t k = 0; k < len; ++k) entry.name += static_cast<char16_t>(f.u16(chars + k * 2, &ok));
        }
        entries.push_back(entry);
    }
    return entries;
}

// The data of the first language of a type/name entry: file position and size.
bool firstData(const Image& image, const Entry& name, size_t* at, uint32_t* size) {
    if (!name.isDirectory) return false;
    for (const Entry& lang : readDirectory(image, name.offset)) {
        if (lang.isDirectory) continue;
        bool ok = true;
        const size_t d = image.offsetOf(image.resourceRva + lang.offset, 16);
        if (d == SIZE_MAX) continue;
        // The data entry's rva is relative to the image, not the section, so it is converted
        // directly.
        const uint32_t rva = image.file.u32(d, &ok);
        *size = image.file.u32(d + 4, &ok);
        *at = image.offsetOf(rva, *size);
        // Only the first leaf language is tried; if its data does not map, the resource is skipped
        // rather than another language tried.
        return ok && *at != SIZE_MAX;
    }
    return false;
}

// A dialog template's text fields: a 0 unit is empty, 0xFFFF an ordinal,
// anything else a terminated string.
struct TemplateReader {
    Bytes b;
    size_t at;
    bool ok = true;
    uint16_t u16() {
        uint16_t v = b.u16(at, &ok);
        at += 2;
        return v;
    }
    uint32_t u32() {
        uint32_t v = b.u32(at, &ok);
        at += 4;
        return v;
    }
    std::u16string text() {
        std::u16string s;
        for (uint16_t c = u16(); ok && c != 0; c = u16()) s += static_cast<char16_t>(c);
        return s;
    }
    std::u16string textOrOrdinal() {
        uint16_t first = b.u16(at, &ok);
        // An ordinal is 0xFFFF followed by a 16-bit value; both are skipped and the text comes
        // back empty.
        if (first == 0xFFFF) {
            at += 4;
            return std::u16string();
        }
        return text();
    }
    // Alignment is counted from the start of the resource data, since at starts at 0.
    void align4() { at = (at + 3) & ~size_t(3); }
};

void readDialog(const uint8_t* data, uint32_t size, DialogTexts* dialog) {
    TemplateReader r{{data, size}, 0};
    // An extended template starts with version 1 and signature 0xFFFF; otherwise the classic
    // layout, with the style first, is read.
    const bool extended = r.b.u16(0, &r.ok) == 1 && r.b.u16(2, &r.ok) == 0xFFFF;
    uint32_t style;
    if (extended) {
        // Skips version, signature and help id to reach the extended style, which comes before the
        // style.
        r.at = 8;
        r.u32();  // extended style
        style = r.u32();
    } else {
        style = r.u32();
        r.u32();
    }
    const uint16_t items = r.u16();
    r.at += 8;  // position and size
    r.textOrOrdinal();  // menu
    r.textOrOrdinal();  // class
    dialog->caption = r.text();
    if (style & DS_SETFONT_BIT) {
        r.u16();
        // After the point size, extended fonts add a 2-byte weight and 1-byte italic and charset
        // fields.
        if (extended) r.at += 4;  // weight, italic, charset
        r.text();
    }
    for (uint16_t i = 0; i < items && r.ok; ++i) {
        r.align4();
        r.at += extended ? 12 : 8;  // help id, styles
        r.at += 8;                  // position and size
        // Control ids are 32 bits in extended templates and 16 bits in classic ones.
        r.at += extended ? 4 : 2;   // id
        r.textOrOrdinal();           // class
        std::u16string title = r.textOrOrdinal();
        const uint16_t extra = r.u16();
        // The creation-data count is in bytes, and that data is skipped unread.
        r.at += extra;
        // Controls with an ordinal or empty title add nothing; a read past the data ends the loop
        // and drops that control.
        if (r.ok && !title.empty()) dialog->controls.push_back(title);
    }
}

}  // namespace

bool listResources(const std::vector<uint8_t>& bytes, uint32_t type, std::vector<ResourceData>* out) {
    Image image;
    if (!openImage(bytes, &image)) return false;
    for (const Entry& t : readDirectory(image, 0)) {
        if (t.named || !t.isDirectory || t.id != type) continue;
        for (const Entry& name : readDirectory(image, t.offset)) {
            size_t at = 0;
            uint32_t size = 0;
            if (firstData(image, name, &at, &size))
                out->push_back({name.named, name.id, name.name, bytes.data() + at, size});
        }
    }
    // Returns true even when no resource of the type exists; out is appended to, never cleared.
    return true;
}

bool readModuleTexts(const std::vector<uint8_t>& file, ModuleTexts* out) {
    std::vector<ResourceData> dialogs, strings;
    if (!listResources(file, RT_DIALOG_ID, &dialogs) || !listResources(file, RT_STRING_ID, &strings)) return false;
    for (const ResourceData& r : dialogs) {
        DialogTexts dialog;
        if (r.named)
            for (char16_t c : r.name) dialog.name += static_cast<char>(c < 0x80 ? c : '?');
        else
            dialog.name = "#" + std::to_string(r.id);
        readDialog(r.data, r.size, &dialog);
        out->dialogs.push_back(dialog);
    }
    for (const ResourceData& r : strings) {
        // Block id 0 would give negative ids and is skipped.
        if (r.named || r.id == 0) continue;
        // A block of 16 strings: ids (block - 1) * 16 ... + 15.
        TemplateReader reader{{r.data, r.size}, 0};
        for (int k = 0; k < 16 && reader.ok; ++k) {
            const uint16_t len = reader.u16();
            std::u16string s;
            for (uint16_t j = 0; j < len && reader.ok; ++j) s += static_cast<char16_t>(reader.u16());
            // Example: block 7, slot 3 gives id (7 - 1) * 16 + 3 = 99; empty slots produce no
            // entry.
            if (reader.ok && len > 0) out->strings.push_back({int(r.id - 1) * 16 + k, s});
        }
    }
    return true;
}

}  // namespace zelpak
