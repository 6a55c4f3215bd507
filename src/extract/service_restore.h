// The restore of the "ACL" (security descriptor) and "STM" (alternate data
// stream) service blocks that follow an extracted file.
#pragma once

namespace zel {

class ArchiveReader;
struct ExtractOptions;

// Message id of a descriptor that could not be applied (no text: nothing
// is shown, code 1 is recorded).
constexpr int MSG_SECURITY_NOT_SET = 996;

// Called for a service block that follows a file that was extracted under
// name (wideName null when empty). Nothing happens where files have no
// descriptors or streams (Linux).
void restoreServiceData(ExtractOptions& options, ArchiveReader& reader, const char* name, const char16_t* wideName);
void restoreSecurity(ArchiveReader& reader, const char* name, const char16_t* wideName);
void restoreStream(ArchiveReader& reader, const char* name, const char16_t* wideName);

}  // namespace zel
