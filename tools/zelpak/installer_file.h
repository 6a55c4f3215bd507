// The module an installer starts with, and the fixes its file needs once
// the archive has been joined to it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "zelpak.h"

namespace zelpak {

// The folder of zelpak's own program file (from the system; argv[0] only
// where the system cannot say).
fs::path programFolder();

// The module of a --sfx value (or of zelpak sfx's MODULE): "" is this
// system's module, "win" the 32-bit Windows module (with admin its variant
// that asks Windows for administrator rights), "linux" the static Linux
// module; anything else is a file name. Named modules are looked for next
// to zelpak, then in ../lib/zelpak-sfx beside its folder (the installed
// layout). False with the reason in *error: not found, or --admin with a
// module it does not apply to (a command-line error).
bool chooseModule(const std::string& value, bool admin, fs::path* module, std::string* error, bool* usageError);

// The PE checksum of a file image, fed piece by piece: the 16-bit
// one's-complement sum of the file with the checksum field taken as zero,
// plus the file length. Windows checks it for drivers only, but signing
// tools and scanners read it. checksumOffset is where the field lies.
class PeChecksum {
public:
    explicit PeChecksum(size_t checksumOffset) : field_(checksumOffset) {}
    void add(const uint8_t* data, size_t size);
    uint32_t value() const;

private:
    uint64_t field_;
    uint64_t position_ = 0;
    uint64_t sum_ = 0;
};
// Where the checksum field of a PE image lies; 0 when the bytes are no PE
// image (a Linux module).
size_t peChecksumOffset(const uint8_t* head, size_t size);

// Sets the PE checksum field of an installer file after the archive was
// appended; nothing for a file that is no PE image. False when the file
// cannot be read or written.
bool stampPeChecksum(const fs::path& installer);

}  // namespace zelpak
