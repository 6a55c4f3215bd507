// zelpak a --acl / --streams: the security descriptor ("ACL") and the
// alternate data streams ("STM") of a packed file, stored as service
// blocks behind its entry. Windows (NTFS) only.
#pragma once
#include <filesystem>

#include "pack/archive_writer.h"

namespace zelpak {

// False where files have neither (Linux): the switches are refused there.
bool ntfsDataAvailable();

// Writes the blocks asked for behind the entry just written for path.
// Problems reading them are printed and counted in *warnings; false only
// when the writer failed.
bool addNtfsData(zel::ArchiveWriter& writer, const std::filesystem::path& path, bool acl, bool streams,
                 int* warnings);

}  // namespace zelpak
