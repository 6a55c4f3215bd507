// A small PE resource walker: section table, resource directory, and the
// three levels type / name / language down to the manifest's data.
#include "pe_manifest.h"

#include <cstring>

namespace zelpak {

namespace {

constexpr uint32_t RT_MANIFEST = 24;
constexpr uint32_t SUBDIRECTORY = 0x80000000u;

class Image {
public:
    explicit Image(const std::vector<uint8_t>& bytes) : b_(bytes) {}
    bool has(uint64_t at, uint64_t size) const { return at <= b_.size() && size <= b_.size() - at; }
    uint16_t u16(uint64_t at) const { return has(at, 2) ? uint16_t(b_[at] | b_[at + 1] << 8) : 0; }
    uint32_t u32(uint64_t at) const { return has(at, 4) ? uint32_t(u16(at) | uint32_t(u16(at + 2)) << 16) : 0; }
    const std::vector<uint8_t>& bytes() const { return b_; }

private:
    const std::vector<uint8_t>& b_;
};

struct Section {
    uint32_t address, size, fileOffset;
};

// The file offset of an RVA; false outside every section's file data.
bool toFileOffset(const std::vector<Section>& sections, uint32_t rva, uint32_t size, uint64_t* out) {
    for (const Section& s : sections) {
        if (rva >= s.address && uint64_t(rva) + size <= uint64_t(s.address) + s.size) {
            *out = uint64_t(s.fileOffset) + (rva - s.address);
            return true;
        }
    }
    return false;
}

// The entry of a resource directory with the given numeric id, or the
// first entry when id is 0; returns its offset field, 0 when none.
uint32_t directoryEntry(const Image& img, uint64_t directory, uint32_t id) {
    const uint32_t named = img.u16(directory + 12), ids = img.u16(directory + 14);
    for (uint32_t k = 0; k < named + ids; k++) {
        const uint64_t entry = directory + 16 + 8ull * k;
        if (!img.has(entry, 8)) return 0;
        if (id == 0 || (k >= named && img.u32(entry) == id)) return img.u32(entry + 4);
    }
    return 0;
}

}  // namespace

bool findManifest(const std::vector<uint8_t>& bytes, std::string* manifest) {
    const Image img(bytes);
    if (!img.has(0, 0x40) || bytes[0] != 'M' || bytes[1] != 'Z') return false;
    const uint64_t pe = img.u32(0x3C);
    if (!img.has(pe, 24) || std::memcmp(bytes.data() + pe, "PE\0\0", 4) != 0) return false;
    const uint32_t sectionCount = img.u16(pe + 6), optionalSize = img.u16(pe + 20);
    const uint64_t optional = pe + 24;
    const uint16_t magic = img.u16(optional);
    // The data directories follow the fixed part: 96 bytes in PE32, 112 in PE32+.
    const uint64_t directories = optional + (magic == 0x20B ? 112 : 96);
    const uint32_t directoryCount = img.u32(directories - 4);
    if (directoryCount < 3 || directories + 8 * 3 > optional + optionalSize) return false;
    const uint32_t resourceRva = img.u32(directories + 16), resourceSize = img.u32(directories + 20);
    std::vector<Section> sections;
    for (uint32_t k = 0; k < sectionCount; k++) {
        const uint64_t s = optional + optionalSize + 40ull * k;
        if (!img.has(s, 40)) return false;
        const uint32_t virtualSize = img.u32(s + 8), rawSize = img.u32(s + 16);
        sections.push_back({img.u32(s + 12), virtualSize < rawSize ? virtualSize : rawSize, img.u32(s + 20)});
    }
    uint64_t root;
    if (resourceSize < 16 || !toFileOffset(sections, resourceRva, 16, &root)) return false;
    // Type, then the first name, then the first language; offsets are
    // relative to the directory's root and must stay inside it.
    uint32_t next = directoryEntry(img, root, RT_MANIFEST);
    for (int level = 0; level < 2; level++) {
        if (!(next & SUBDIRECTORY) || (next & ~SUBDIRECTORY) >= resourceSize) return false;
        next = directoryEntry(img, root + (next & ~SUBDIRECTORY), 0);
    }
    if (next == 0 || (next & SUBDIRECTORY) || uint64_t(next) + 16 > resourceSize) return false;
    const uint32_t dataRva = img.u32(root + next), dataSize = img.u32(root + next + 4);
    uint64_t data;
    if (!toFileOffset(sections, dataRva, dataSize, &data) || !img.has(data, dataSize)) return false;
    manifest->assign(reinterpret_cast<const char*>(bytes.data() + data), dataSize);
    return true;
}

std::string executionLevel(const std::string& manifest) {
    const size_t element = manifest.find("requestedExecutionLevel");
    if (element == std::string::npos) return "";
    const size_t close = manifest.find('>', element);
    const std::string tag = manifest.substr(element, close == std::string::npos ? std::string::npos : close - element);
    // level="..." or level='...', with optional spaces around "=".
    for (size_t at = tag.find("level"); at != std::string::npos; at = tag.find("level", at + 5)) {
        if (at > 0 && tag[at - 1] != ' ' && tag[at - 1] != '\t' && tag[at - 1] != '\n' && tag[at - 1] != '\r') continue;
        size_t k = at + 5;
        while (k < tag.size() && tag[k] == ' ') k++;
        if (k >= tag.size() || tag[k] != '=') continue;
        k++;
        while (k < tag.size() && tag[k] == ' ') k++;
        if (k >= tag.size() || (tag[k] != '"' && tag[k] != '\'')) continue;
        const size_t end = tag.find(tag[k], k + 1);
        if (end == std::string::npos) return "";
        return tag.substr(k + 1, end - k - 1);
    }
    return "";
}

std::string describeModule(const std::vector<uint8_t>& moduleBytes) {
    if (moduleBytes.size() >= 4 && std::memcmp(moduleBytes.data(), "\x7F" "ELF", 4) == 0) return "Linux";
    if (moduleBytes.size() < 2 || moduleBytes[0] != 'M' || moduleBytes[1] != 'Z') return "unknown";
    std::string manifest;
    if (!findManifest(moduleBytes, &manifest)) return "Windows, no manifest";
    const std::string level = executionLevel(manifest);
    return "Windows, execution level " + (level.empty() ? std::string("not given") : level);
}

}  // namespace zelpak
