// Finding the module to join, and stamping the PE checksum of the result.
#include "installer_file.h"

#include <cstring>
#include <fstream>
#include <system_error>
#ifdef _WIN32
#include <windows.h>
#endif

namespace zelpak {

namespace {

const char LINUX_MODULE[] = "zelsfx";
const char WINDOWS_MODULE[] = "zelsfx.exe";
const char WINDOWS_ADMIN_MODULE[] = "zelsfx-admin.exe";

// Where named modules are kept: next to zelpak (the build tree, or a
// folder the modules were copied into), then the installed layout.
std::vector<fs::path> moduleFolders() {
    const fs::path self = programFolder();
    return {self, self.parent_path() / "lib" / "zelpak-sfx"};
}

bool findNamed(const char* name, fs::path* module, std::string* error) {
    std::error_code ec;
    std::string tried;
    for (const fs::path& folder : moduleFolders()) {
        const fs::path candidate = folder / name;
        if (fs::is_regular_file(candidate, ec)) {
            *module = candidate;
            return true;
        }
        tried += (tried.empty() ? "" : ", ") + displayPath(folder);
    }
    *error = std::string("the module ") + name + " is not installed (looked in " + tried + ")";
    return false;
}

uint32_t readLe32(const uint8_t* p) {
    return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

}  // namespace

fs::path programFolder() {
    std::error_code ec;
#ifdef _WIN32
    // argv[0] is whatever the caller typed: "zelpak" when found on PATH.
    wchar_t name[32768];
    const DWORD n = GetModuleFileNameW(nullptr, name, sizeof name / sizeof name[0]);
    fs::path self;
    if (n > 0 && n < sizeof name / sizeof name[0]) self = fs::path(std::wstring(name, n));
    else ec = std::make_error_code(std::errc::not_supported);
#else
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
#endif
    if (ec) self = fs::absolute(fs::path(selfPath), ec);
    return self.parent_path();
}

bool chooseModule(const std::string& value, bool admin, fs::path* module, std::string* error, bool* usageError) {
    *usageError = false;
    if (value == "win") return findNamed(admin ? WINDOWS_ADMIN_MODULE : WINDOWS_MODULE, module, error);
    if (admin) {
        // The execution level is a Windows matter, and a module given by
        // path carries whatever manifest it was built with.
        *usageError = true;
        *error = value == "linux" ? "--admin applies to the Windows module only (run a Linux installer with sudo "
                                    "when it must write system folders)"
                                  : "--admin picks the Windows administrator module: use --sfx=win --admin, not "
                                    "a module path";
        return false;
    }
    if (value == "linux") return findNamed(LINUX_MODULE, module, error);
    if (value.empty()) {
#ifdef _WIN32
        return findNamed(WINDOWS_MODULE, module, error);
#else
        return findNamed(LINUX_MODULE, module, error);
#endif
    }
    *module = argPath(value);
    return true;
}

size_t peChecksumOffset(const uint8_t* head, size_t size) {
    if (size < 0x40 || head[0] != 'M' || head[1] != 'Z') return 0;
    const uint32_t peOffset = readLe32(head + 0x3C);
    // Signature, file header (20 bytes), then the optional header, whose
    // checksum lies at offset 64 in both the 32- and 64-bit forms.
    const uint64_t field = uint64_t(peOffset) + 4 + 20 + 64;
    if (field + 4 > size || std::memcmp(head + peOffset, "PE\0\0", 4) != 0) return 0;
    return static_cast<size_t>(field);
}

void PeChecksum::add(const uint8_t* data, size_t size) {
    for (size_t k = 0; k < size; k++, position_++) {
        // The field itself counts as zero.
        const uint32_t byte = position_ - field_ < 4 ? 0 : data[k];
        if (position_ & 1) {
            sum_ += byte << 8;
            sum_ = (sum_ & 0xFFFF) + (sum_ >> 16);
        } else {
            sum_ += byte;
        }
    }
}

uint32_t PeChecksum::value() const {
    uint64_t sum = sum_;
    sum = (sum & 0xFFFF) + (sum >> 16);
    sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint32_t>(sum + position_);
}

bool stampPeChecksum(const fs::path& installer) {
    std::fstream f(installer, std::ios::binary | std::ios::in | std::ios::out);
    std::vector<uint8_t> chunk(1 << 20);
    f.read(reinterpret_cast<char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
    size_t got = static_cast<size_t>(f.gcount());
    const size_t field = peChecksumOffset(chunk.data(), got);
    if (!f.bad() && field == 0) return got > 0 || f.eof();
    PeChecksum sum(field);
    while (got > 0) {
        sum.add(chunk.data(), got);
        if (f.eof()) break;
        f.read(reinterpret_cast<char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
        got = static_cast<size_t>(f.gcount());
    }
    if (f.bad()) return false;
    f.clear();
    const uint32_t value = sum.value();
    const char bytes[4] = {char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
    f.seekp(static_cast<std::streamoff>(field));
    f.write(bytes, 4);
    f.close();
    return static_cast<bool>(f);
}

}  // namespace zelpak
