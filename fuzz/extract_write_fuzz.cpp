// Fuzz target: the extraction driver writing for real. Each input is an
// archive, extracted with its stored paths (files, folders, times,
// attributes and permissions, the restore of service data, replaced files)
// into an empty folder of the process's scratch folder <root>:
//
//   <root>/extract_write.tav   the input
//   <root>/box/out/            the destination, emptied after every input
//   <root>/box/canary/canary   a sibling that must never change
//
// After every input the target checks that nothing outside box/out was
// created, changed or removed (the listings, times, permissions and sizes of
// <root>, box and canary, the canary's text, the input file) and aborts when
// something was: that is the finding this target exists for. scripts/fuzz.sh
// runs it as an unprivileged user, so such a fault cannot reach anything
// that matters.
//
// The shell answers from a hash of the input: "replace the existing file?"
// (an archive that holds a name twice) gets yes, yes to all, no, no to all,
// rename (the name with "~" appended) or cancel; the password question
// mostly gets "x" (the seeds' password), sometimes a refusal; now and then
// the user cancels after a few entries. The same hash picks whether broken
// files are kept and which times are set.
// The destination is emptied with the engine's deleteTree, which never
// follows a link.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "extract_run.h"
#include "fuzz_util.h"
#include "sys/platform_services.h"

namespace fs = std::filesystem;

namespace {

class WritingShell : public fuzz::PasswordShell {
public:
    uint64_t answers = 0;
    zel::ReplaceChoice always = zel::ReplaceChoice::Unavailable;
    bool refusePassword = false;
    int announced = 0;
    int cancelAt = 0;  // 0: never

    void start(uint64_t h) {
        answers = h >> 16;
        always = zel::ReplaceChoice::Unavailable;
        refusePassword = (h >> 4 & 15) == 0;
        announced = 0;
        cancelAt = (h >> 8 & 15) == 0 ? static_cast<int>(h >> 12 & 3) + 1 : 0;
    }

    bool askPassword(int kind, const char* name, char* passwordOut, size_t capacity) override {
        if (refusePassword) return false;
        return PasswordShell::askPassword(kind, name, passwordOut, capacity);
    }

    bool announceFile(const char* name, bool skipping) override {
        if (++announced == cancelAt) zel::runState.runState = 1;
        return PasswordShell::announceFile(name, skipping);
    }

    zel::ReplaceChoice askReplaceFile(char* fileName, size_t capacity, uint32_t, uint32_t) override {
        using zel::ReplaceChoice;
        if (always != ReplaceChoice::Unavailable) return always;
        const unsigned pick = answers & 7;
        answers = answers >> 3 | answers << 61;
        switch (pick) {
        case 0:
        case 1:
            return ReplaceChoice::Yes;
        case 2:
            always = ReplaceChoice::Yes;
            return ReplaceChoice::YesToAll;
        case 3:
            return ReplaceChoice::No;
        case 4:
            always = ReplaceChoice::No;
            return ReplaceChoice::NoToAll;
        case 5:
        case 6: {
            const size_t n = std::strlen(fileName);
            if (n + 2 > capacity) return ReplaceChoice::No;
            fileName[n] = '~';
            fileName[n + 1] = 0;
            return ReplaceChoice::Rename;
        }
        default:
            return ReplaceChoice::Cancel;
        }
    }
};

uint64_t hashOf(const uint8_t* data, size_t size) {
    uint64_t h = 0xcbf29ce484222325u;
    for (size_t i = 0; i < size; i++) h = (h ^ data[i]) * 0x100000001b3u;
    return h;
}

struct Layout {
    std::string root, archive, box, out, canaryDir, canary;
};

const char CANARY_TEXT[] = "nothing writes here\n";

[[noreturn]] void finding(const char* what, const std::string& detail) {
    std::fprintf(stderr, "extract_write_fuzz: %s\n%s\n", what, detail.c_str());
    std::abort();
}

// One line per name: kind, permissions, modification time and size (for a
// link only the kind: it is never followed). Names in sorted order.
void describeEntry(const fs::path& p, std::string& out) {
    std::error_code ec;
    const fs::file_status s = fs::symlink_status(p, ec);
    out += p.filename().string();
    out += ' ';
    out += std::to_string(static_cast<int>(s.type()));
    if (!ec && s.type() != fs::file_type::symlink) {
        out += ' ';
        out += std::to_string(static_cast<unsigned>(s.permissions()));
        out += ' ';
        out += std::to_string(fs::last_write_time(p, ec).time_since_epoch().count());
        if (s.type() == fs::file_type::regular) {
            out += ' ';
            out += std::to_string(fs::file_size(p, ec));
        }
    }
    out += '\n';
}

std::vector<std::string> namesIn(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Everything outside the destination that an input must leave as it is.
// The input file and the destination are named only (the first is written
// before every input, the second changes with it).
std::string stateOutside(const Layout& l) {
    std::string s;
    describeEntry(l.root, s);
    for (const std::string& dir : {l.root, l.box, l.canaryDir}) {
        s += "in " + dir + ":\n";
        for (const std::string& name : namesIn(dir)) {
            const std::string path = dir + "/" + name;
            if (path == l.archive || path == l.out)
                s += name + "\n";
            else
                describeEntry(path, s);
        }
    }
    FILE* f = std::fopen(l.canary.c_str(), "rb");
    char text[64] = {};
    if (f) {
        text[std::fread(text, 1, sizeof text - 1, f)] = 0;
        std::fclose(f);
    }
    s += text;
    return s;
}

bool isRealDirectory(const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() == fs::file_type::directory;
}

// Empties the destination with deleteTree, name by name. deleteTree stops
// 200 folders down (its recursion limit); a deeper chain (a stored name can
// nest 500 folders) is cut from 150 folders down first, found by a walk that
// enters real folders only.
bool emptyFolder(const std::string& dir) {
    std::error_code ec;
    for (int round = 0; round < 10000; round++) {
        if (!isRealDirectory(dir)) return false;
        // An entry naming the destination itself may have taken its rights.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        std::vector<std::string> names = namesIn(dir);
        if (names.empty()) return true;
        for (const std::string& name : names) zel::deleteTree((dir + "/" + name).c_str());
        if (namesIn(dir).empty()) return true;
        fs::path deep = dir;
        for (int depth = 0; depth < 150; depth++) {
            fs::path next;
            for (fs::directory_iterator it(deep, ec), end; !ec && it != end; it.increment(ec))
                if (isRealDirectory(it->path())) {
                    next = it->path();
                    break;
                }
            if (next.empty()) break;
            deep = next;
        }
        if (deep == fs::path(dir)) return false;
        zel::deleteTree(deep.c_str());
    }
    return false;
}

Layout makeLayout() {
    Layout l;
    l.root = fuzz::scratchFolder();
    l.archive = fuzz::scratchPath("extract_write", ".tav");
    l.box = l.root + "/box";
    l.out = l.box + "/out";
    l.canaryDir = l.box + "/canary";
    l.canary = l.canaryDir + "/canary";
    std::error_code ec;
    fs::create_directories(l.out, ec);
    fs::create_directories(l.canaryDir, ec);
    fuzz::writeScratchFile(l.archive, nullptr, 0);
    if (!fuzz::writeScratchFile(l.canary, reinterpret_cast<const uint8_t*>(CANARY_TEXT), sizeof CANARY_TEXT - 1) ||
        !isRealDirectory(l.out))
        finding("cannot make the scratch folders under", l.root);
    return l;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Layout layout = makeLayout();
    static const std::string before = stateOutside(layout);
    static WritingShell fuzzShell;
    if (!fuzz::writeScratchFile(layout.archive, data, size)) return 0;
    std::error_code ec;
    const auto archiveTime = fs::last_write_time(layout.archive, ec);

    const uint64_t h = hashOf(data, size);
    fuzzShell.start(h);
    zel::ExtractOptions options;
    options.includeMasks.add("*");
    options.archiveNames.add(layout.archive.c_str());
    options.setDestination(layout.out.c_str());
    options.keepBroken = (h & 1) != 0;
    options.restoreModificationTime = (h & 2) == 0;
    options.restoreAccessTime = (h & 4) != 0;
    options.restoreCreationTime = (h & 8) != 0;
    fuzz::guardedExtraction(fuzzShell, options);

    const std::string after = stateOutside(layout);
    if (after != before) finding("something outside the destination changed", "before:\n" + before + "after:\n" + after);
    if (fs::last_write_time(layout.archive, ec) != archiveTime || fs::file_size(layout.archive, ec) != size)
        finding("the input file changed", layout.archive);
    if (!emptyFolder(layout.out)) finding("the destination cannot be emptied", layout.out);
    return 0;
}
