/*
 * Finds a PE module's manifest resource through listResources and pulls the level attribute of
 * requestedExecutionLevel out of its text with a small scan. describeModule turns that into a
 * one-line description of the module. ELF files are reported as Linux, and anything else lacking
 * the MZ signature as unknown.
 */
#include "pe_manifest.h"

#include <cstring>

#include "pe_resources.h"

namespace zelpak {

namespace {
constexpr uint32_t RT_MANIFEST = 24;
}  // namespace

bool findManifest(const std::vector<uint8_t>& bytes, std::string* manifest) {
    std::vector<ResourceData> found;
    if (!listResources(bytes, RT_MANIFEST, &found) || found.empty()) return false;
    // Uses only the first manifest resource, copied as raw bytes with no decoding.
    manifest->assign(reinterpret_cast<const char*>(found[0].data), found[0].size);
    return true;
}

std::string executionLevel(const std::string& manifest) {
    const size_t element = manifest.find("requestedExecutionLevel");
    if (element == std::string::npos) return "";
    const size_t close = manifest.find('>', element);
    // The scan is limited to the element's own tag, so a level attribute of a later element is
    // never taken.
    const std::string tag = manifest.substr(element, close == std::string::npos ? std::string::npos : close - element);
    // level="..." or level='...', with optional spaces around "=".
    for (size_t at = tag.find("level"); at != std::string::npos; at = tag.find("level", at + 5)) {
        // "level" must start the tag or follow whitespace, so an attribute such as xlevel is
        // passed over and the search moves on.
        if (at > 0 && tag[at - 1] != ' ' && tag[at - 1] != '\t' && tag[at - 1] != '\n' && tag[at - 1] != '\r') continue;
        size_t k = at + 5;
        while (k < tag.size() && tag[k] == ' ') k++;
        if (k >= tag.size() || tag[k] != '=') continue;
        k++;
        while (k < tag.size() && tag[k] == ' ') k++;
        if (k >= tag.size() || (tag[k] != '"' && tag[k] != '\'')) continue;
        // The closing quote must match the opening one: level = 'asInvoker' gives asInvoker, and
        // an unclosed quote gives an empty string.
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
