// The execution level a Windows module asks for, read from the manifest
// resource of its PE image.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zelpak {

// The manifest resource (type 24) of a PE image: the first one found, as
// stored. False when the image is no PE file or has none; every offset is
// checked against the image.
bool findManifest(const std::vector<uint8_t>& image, std::string* manifest);

// The level attribute of requestedExecutionLevel in a manifest
// ("asInvoker", "requireAdministrator", "highestAvailable"); empty when
// there is none.
std::string executionLevel(const std::string& manifest);

// One line about the module in front of an installer's archive: the
// system it runs on and, for a Windows module, the execution level its
// manifest asks for. moduleBytes is the file up to the archive.
std::string describeModule(const std::vector<uint8_t>& moduleBytes);

}  // namespace zelpak
