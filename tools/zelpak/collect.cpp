// Finding the files and folders to add, with their names, times and
// attributes.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "archive/archive_format.h"
#include "sys/charset.h"
#include "sys/dir_scan.h"
#include "sys/file_time.h"
#include "zelpak.h"

namespace zelpak {

namespace {

// The path's name as UTF-16; false when it has no faithful UTF-16 form
// (a Linux name that is not UTF-8).
bool wideName(const fs::path& name, std::u16string* out) {
#ifdef _WIN32
    const std::wstring& native = name.native();
    out->assign(native.begin(), native.end());
    return true;
#else
    const std::string& native = name.native();
    std::u16string wide(native.size() + 1, u'\0');
    zel::utf8ToWide(native.c_str(), &wide[0], static_cast<int>(wide.size()));
    wide.resize(std::char_traits<char16_t>::length(wide.c_str()));
    if (zel::wideToUtf8(wide) != native) return false;
    *out = wide;
    return true;
#endif
}

// What the system's file lookup says about a path: times with their
// 100-ns remainder, and on Windows the attribute word.
bool lookUp(const fs::path& path, zel::FindData* data) {
#ifdef _WIN32
    const std::wstring& native = path.native();
    std::u16string wide(native.begin(), native.end());
    return zel::findFile(displayPath(path).c_str(), wide.c_str(), data);
#else
    return zel::findFile(path.c_str(), nullptr, data);
#endif
}

// The DOS date holds the years 1980 to 2107.
bool storable(const zel::LocalDateTime& t) { return t.year >= 1980 && t.year <= 2107; }

bool describe(const fs::path& path, const std::u16string& stored, bool isDirectory, FoundEntry* out,
              int* warnings) {
    out->path = path;
    zel::EntryInfo& info = out->info;
    info.name = stored;
    info.isDirectory = isDirectory;
    std::error_code ec;
    fs::perms perms = fs::status(path, ec).permissions();
    zel::FindData found;
    if (ec || !lookUp(path, &found)) {
        std::fprintf(stderr, "zelpak: cannot read %s\n", displayPath(path).c_str());
        ++*warnings;
        return false;
    }
#ifdef _WIN32
    (void)perms;
    info.hostOs = zel::HOST_WINDOWS;
    // Read-only, hidden, system, directory, archive.
    info.attributes = found.attributes & 0x37u;
    if (isDirectory) info.attributes |= 0x10;
    if (storable(found.created)) info.created = found.created;
#else
    info.hostOs = zel::HOST_UNIX;
    info.attributes = (isDirectory ? 0040000u : 0100000u) | (static_cast<uint32_t>(perms) & 07777u);
#endif
    // Out of the format's range: the earliest time it holds.
    info.modified = storable(found.modified) ? found.modified : zel::fromDosTime((1u << 21) | (1u << 16));
    if (!isDirectory) {
        info.size = fs::file_size(path, ec);
        if (ec) info.size = 0;
    }
    return true;
}

// Adds the contents of folder under prefix. Without a pattern everything,
// with its sub-folders. With one, the files and folders whose names match
// it (a matching folder whole), and with recursive the matches of every
// sub-folder too.
void walk(const fs::path& folder, const std::u16string& prefix, const char16_t* pattern, bool recursive,
          std::vector<FoundEntry>* out, int* warnings) {
    std::error_code ec;
    std::vector<fs::path> children;
    for (fs::directory_iterator it(folder, ec), endIt; !ec && it != endIt; it.increment(ec))
        children.push_back(it->path());
    if (ec) {
        std::fprintf(stderr, "zelpak: cannot list %s\n", displayPath(folder).c_str());
        ++*warnings;
    }
    std::sort(children.begin(), children.end());
    for (const fs::path& child : children) {
        std::u16string name;
        if (!wideName(child.filename(), &name) || name.find(u'\\') != std::u16string::npos) {
            std::fprintf(stderr, "zelpak: skipping %s: the name cannot be stored\n", displayPath(child).c_str());
            ++*warnings;
            continue;
        }
        const std::u16string stored = prefix.empty() ? name : prefix + u'\\' + name;
        fs::file_status st = fs::symlink_status(child, ec);
        if (ec || fs::is_symlink(st)) {
            std::fprintf(stderr, "zelpak: skipping %s: %s\n", displayPath(child).c_str(),
                         ec ? "cannot read it" : "symbolic links are not stored");
            ++*warnings;
            continue;
        }
        if (pattern && !zel::wildcardMatch(name.c_str(), pattern)) {
            if (recursive && fs::is_directory(st)) walk(child, stored, pattern, recursive, out, warnings);
            continue;
        }
        if (fs::is_directory(st)) {
            FoundEntry e;
            if (describe(child, stored, true, &e, warnings)) out->push_back(e);
            walk(child, stored, nullptr, false, out, warnings);
        } else if (fs::is_regular_file(st)) {
            FoundEntry e;
            if (describe(child, stored, false, &e, warnings)) out->push_back(e);
        } else {
            std::fprintf(stderr, "zelpak: skipping %s: not a regular file\n", displayPath(child).c_str());
            ++*warnings;
        }
    }
}

}  // namespace

bool collectEntries(const std::vector<std::string>& args, bool recursive, std::vector<FoundEntry>* out,
                    int* warnings) {
    for (const std::string& arg : args) {
        fs::path path = argPath(arg);
        // "dir/" names the folder dir.
        while (path.has_relative_path() && !path.has_filename()) path = path.parent_path();
        std::error_code ec;
        std::u16string pattern;
        if (wideName(path.filename(), &pattern) &&
            pattern.find_first_of(u"*?") != std::u16string::npos) {
            // A wildcard in the last name: the matches in its folder.
            const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
            if (!fs::is_directory(folder, ec)) {
                std::fprintf(stderr, "zelpak: %s not found\n", arg.c_str());
                return false;
            }
            const size_t before = out->size();
            walk(folder, u"", pattern.c_str(), recursive, out, warnings);
            if (out->size() == before) {
                std::fprintf(stderr, "zelpak: nothing matches %s\n", arg.c_str());
                ++*warnings;
            }
            continue;
        }
        fs::file_status st = fs::status(path, ec);
        if (ec || !fs::exists(st)) {
            std::fprintf(stderr, "zelpak: %s not found\n", arg.c_str());
            return false;
        }
        const fs::path last = path.filename();
        std::u16string name;
        if (fs::is_directory(st)) {
            if (last.empty() || last == "." || last == "..") {
                // A folder named without a name of its own ("." or "/"):
                // its contents go to the top of the archive.
                walk(path, u"", nullptr, false, out, warnings);
                continue;
            }
            if (!wideName(last, &name)) {
                std::fprintf(stderr, "zelpak: %s: the name cannot be stored\n", arg.c_str());
                return false;
            }
            FoundEntry e;
            if (describe(path, name, true, &e, warnings)) out->push_back(e);
            walk(path, name, nullptr, false, out, warnings);
        } else {
            if (!wideName(last, &name)) {
                std::fprintf(stderr, "zelpak: %s: the name cannot be stored\n", arg.c_str());
                return false;
            }
            FoundEntry e;
            if (describe(path, name, false, &e, warnings)) out->push_back(e);
        }
    }
    return true;
}

bool readWholeFile(const fs::path& path, std::vector<uint8_t>* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->clear();
    char chunk[65536];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        out->insert(out->end(), chunk, chunk + in.gcount());
        if (in.eof()) break;
    }
    return !in.bad();
}

fs::path argPath(const std::string& arg) {
#ifdef _WIN32
    // The ANSI code page, as the C runtime hands over its arguments.
    std::u16string wide(arg.size() + 1, u'\0');
    if (!zel::ansiToWide(arg.c_str(), &wide[0], static_cast<int>(wide.size()))) return fs::path(arg);
    wide.resize(std::char_traits<char16_t>::length(wide.c_str()));
    return fs::path(std::wstring(wide.begin(), wide.end()));
#else
    return fs::path(arg);
#endif
}

std::string displayPath(const fs::path& path) {
#ifdef _WIN32
    const std::wstring& native = path.native();
    std::u16string wide(native.begin(), native.end());
    std::string ansi(wide.size() * 2 + 1, '\0');
    if (!zel::wideToAnsi(wide.c_str(), &ansi[0], static_cast<int>(ansi.size()))) return "?";
    ansi.resize(std::char_traits<char>::length(ansi.c_str()));
    return ansi;
#else
    return path.native();
#endif
}

}  // namespace zelpak
