/*
 * On Windows, reads a file's security descriptor and alternate data streams and stores each as a
 * service block through the archive writer. "ACL" holds the self-relative descriptor, and "STM"
 * holds a stream's bytes with its name as the extra data. The stream-listing functions are looked
 * up in kernel32 at run time. Read problems only add to the warning count, while a writer failure
 * stops the call. On other systems both functions are stubs that report nothing available and
 * write nothing.
 */
#include "ntfs_data.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace zelpak {

#ifdef _WIN32

namespace {

void warn(const std::filesystem::path& path, const char* what, int* warnings) {
    std::fprintf(stderr, "zelpak: %s: %s\n", path.string().c_str(), what);
    // Each call adds exactly one to the caller's count.
    ++*warnings;
}

// The owner, group and discretionary list as a self-relative descriptor
// (the system list too when the process holds the security privilege).
bool readDescriptor(const std::wstring& name, std::vector<uint8_t>* out) {
    SECURITY_INFORMATION what = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    DWORD need = 0;
    // The first call passes no buffer and only asks for the size; a size of zero means the query
    // failed, and nothing is read.
    GetFileSecurityW(name.c_str(), what, nullptr, 0, &need);
    if (need == 0) return false;
    out->resize(need);
    // need is passed back as the buffer size, so the descriptor fills exactly the resized vector.
    return GetFileSecurityW(name.c_str(), what, out->data(), need, &need) != 0;
}

bool readStream(const std::wstring& path, std::vector<uint8_t>* out) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    out->clear();
    // Reads in 64 KiB chunks; ReadFile reporting 0 bytes ends the loop at the end of the stream,
    // while a failed read ends it with ok false.
    uint8_t buf[65536];
    DWORD got = 0;
    bool ok = true;
    while ((ok = ReadFile(h, buf, sizeof buf, &got, nullptr) != 0) && got > 0) out->insert(out->end(), buf, buf + got);
    CloseHandle(h);
    return ok;
}

}  // namespace

bool ntfsDataAvailable() { return true; }

bool addNtfsData(zel::ArchiveWriter& writer, const std::filesystem::path& path, bool acl, bool streams,
                 int* warnings) {
    const std::wstring name = path.wstring();
    if (acl) {
        std::vector<uint8_t> descriptor;
        if (!readDescriptor(name, &descriptor))
            warn(path, "cannot read its security descriptor", warnings);
        else if (!writer.addService("ACL", descriptor))
            return false;
    }
    // The ACL block is written first, so with both switches it comes before the stream blocks.
    if (!streams) return true;
    using FindFirstStreamFn = HANDLE(WINAPI*)(LPCWSTR, STREAM_INFO_LEVELS, LPVOID, DWORD);
    using FindNextStreamFn = BOOL(WINAPI*)(HANDLE, LPVOID);
    HMODULE k32 = GetModuleHandleW(L"kernel32.dll");
    auto first = reinterpret_cast<FindFirstStreamFn>(
        reinterpret_cast<void*>(GetProcAddress(k32, "FindFirstStreamW")));
    auto next = reinterpret_cast<FindNextStreamFn>(reinterpret_cast<void*>(GetProcAddress(k32, "FindNextStreamW")));
    if (!first || !next) {
        warn(path, "this system cannot list alternate streams", warnings);
        return true;
    }
    WIN32_FIND_STREAM_DATA data;
    HANDLE search = first(name.c_str(), FindStreamInfoStandard, &data, 0);
    if (search == INVALID_HANDLE_VALUE) {
        // A file with no stream beyond its data, or a file system without
        // streams.
        if (GetLastError() != ERROR_HANDLE_EOF) warn(path, "cannot list its streams", warnings);
        return true;
    }
    bool ok = true;
    do {
        const std::wstring stream = data.cStreamName;
        // In a do-while, continue still evaluates the loop condition, so the next stream is
        // fetched.
        if (stream == L"::$DATA") continue;  // the file's own data
        std::vector<uint8_t> bytes;
        // The reported name, of the form ":name:$DATA", is appended to the path to open that
        // stream directly.
        if (!readStream(name + stream, &bytes)) {
            warn(path, "cannot read one of its streams", warnings);
            continue;
        }
        std::vector<uint8_t> extra;
        // Stores the stream name as UTF-16 little-endian bytes, low byte first, with no
        // terminator.
        for (wchar_t c : stream) {
            extra.push_back(static_cast<uint8_t>(c));
            extra.push_back(static_cast<uint8_t>(c >> 8));
        }
        // A writer failure clears ok and ends the loop; the search handle is still closed below.
        ok = writer.addService("STM", bytes, 0, extra);
    } while (ok && next(search, &data));
    FindClose(search);
    return ok;
}

#else

bool ntfsDataAvailable() { return false; }

// Nothing is written and the call succeeds.
bool addNtfsData(zel::ArchiveWriter&, const std::filesystem::path&, bool, bool, int*) { return true; }

#endif

}  // namespace zelpak
