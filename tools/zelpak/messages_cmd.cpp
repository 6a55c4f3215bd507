/*
 * Builds and checks translated-message blocks for installers. appendMessageBlock reads a
 * translator's file, drops a UTF-8 byte order mark and puts the marker line in front when it is
 * missing. It rejects zero bytes, archive markers and oversized files, then appends the block to
 * the module bytes. It then runs the module's own block search over an in-memory copy, so it knows
 * the block is found exactly where it was placed. commandMessages gathers a module's texts, from
 * its PE resources or else the engine string table, and prints them through Template as a block
 * with one keyed line per distinct text.
 */
#include "messages_cmd.h"

#include <cstdio>
#include <cstring>
#include <set>

#include "archive/archive_format.h"
#include "installer_file.h"
#include "pe_resources.h"
#include "resources/string_table.h"
#include "shell/message_table.h"
#include "sys/charset.h"
#include "zelpak.h"

namespace zelpak {

namespace {

// The search of the module over bytes in memory.
struct MemorySource : zel::MessageSearchSource {
    // Holds a reference, not a copy, so the vector must outlive the source, as probe does in
    // appendMessageBlock.
    explicit MemorySource(const std::vector<uint8_t>& b) : bytes(b) {}
    int readAt(int64_t position, uint8_t* buffer, int size) override {
        // A position equal to the size is allowed and yields 0 bytes, the end of the data; a
        // negative position or one past the end gives -1.
        if (position < 0 || static_cast<uint64_t>(position) > bytes.size()) return -1;
        size_t n = bytes.size() - static_cast<size_t>(position);
        // Clamps the copy to what remains: with 10 bytes left and size 16, 10 bytes are copied and
        // 10 is returned.
        if (n > static_cast<size_t>(size)) n = static_cast<size_t>(size);
        std::memcpy(buffer, bytes.data() + position, n);
        return static_cast<int>(n);
    }
    const std::vector<uint8_t>& bytes;
};

bool startsWithMarker(const std::vector<uint8_t>& bytes) {
    // Only the first MESSAGE_MARKER_COMPARED bytes are compared, so a marker line that differs
    // after them still counts as present.
    return bytes.size() >= zel::MESSAGE_MARKER_COMPARED &&
           std::memcmp(bytes.data(), zel::messageMarker(), zel::MESSAGE_MARKER_COMPARED) == 0;
}

// A text as a block line: escapes for what the decoder resolves.
std::string escaped(const std::string& text) {
    // Quotes and backslashes are escaped so the value can sit between an entry line's double
    // quotes; every other byte, non-ASCII included, passes unchanged. Example: a"b becomes a\"b.
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default: out += c;
        }
    }
    return out;
}

std::string ansiOf(const std::u16string& text) {
    // Allows up to four bytes per UTF-16 unit plus room for the terminator; a failed conversion
    // gives an empty string, which then keys like an empty text.
    std::vector<char> buf(text.size() * 4 + 4);
    if (!zel::wideToAnsi(text.c_str(), buf.data(), static_cast<int>(buf.size()))) return std::string();
    return buf.data();
}

class Template {
public:
    // An empty text gives a lone ";" line, used as a blank separator between sections.
    void remark(const std::string& text) { out_ += (text.empty() ? ";" : "; " + text) + "\n"; }
    // One entry line, once per key.
    void entry(zel::TextKind kind, const char* context, const std::string& english, const std::string& value) {
        char key[9];
        // The key is eight characters plus the terminator and is derived from kind, context and
        // English text, so the same text in the same context always maps to the same key.
        zel::messageKey(kind, context, english.c_str(), key);
        // A key already written is skipped: a text repeated in one context, such as the same label
        // on two controls of a dialog, gets a single line, and the first value wins.
        if (!seen_.insert(key).second) return;
        out_ += std::string(key) + "=\"" + escaped(value) + "\"\n";
    }
    const std::string& text() const { return out_; }

private:
    std::string out_;
    // Keys already emitted; it lives as long as the Template, so deduplication covers the whole
    // output.
    std::set<std::string> seen_;
};

}  // namespace

bool appendMessageBlock(const std::string& file, std::vector<uint8_t>* prefix) {
    std::vector<uint8_t> block;
    if (!readWholeFile(argPath(file), &block)) {
        std::fprintf(stderr, "zelpak: cannot read the message file %s\n", file.c_str());
        return false;
    }
    // Drops a UTF-8 byte order mark an editor may have added; otherwise the marker test below
    // would see the mark and a second marker line would be put in front of it.
    if (block.size() >= 3 && block[0] == 0xEF && block[1] == 0xBB && block[2] == 0xBF)
        block.erase(block.begin(), block.begin() + 3);
    if (!startsWithMarker(block)) {
        const char* marker = zel::messageMarker();
        // MESSAGE_MARKER_SIZE bytes of the marker plus a newline, the same header line
        // commandMessages writes.
        std::string line = std::string(marker, zel::MESSAGE_MARKER_SIZE) + "\n";
        block.insert(block.begin(), line.begin(), line.end());
    }
    // Scans the whole block before the prefix is touched, so a rejected file leaves the module
    // bytes as they were.
    for (size_t i = 0; i < block.size(); ++i) {
        if (block[i] == 0) {
            std::fprintf(stderr, "zelpak: %s holds a zero byte (it would end the messages there)\n", file.c_str());
            return false;
        }
        if (i + 6 <= block.size() && std::memcmp(&block[i], zel::MARKER, 6) == 0) {
            std::fprintf(stderr, "zelpak: %s holds an archive marker\n", file.c_str());
            return false;
        }
    }
    // Checked after any marker line has been inserted, so the limit counts that line too.
    if (block.size() > zel::MESSAGE_BLOCK_MAX) {
        std::fprintf(stderr, "zelpak: %s is %zu bytes; an installer reads at most %zu bytes of messages\n",
                     file.c_str(), block.size(), zel::MESSAGE_BLOCK_MAX);
        return false;
    }
    // Remembered so a failed check can shrink the prefix back to exactly the module's bytes.
    const size_t at = prefix->size();
    prefix->insert(prefix->end(), block.begin(), block.end());
    // The module's own search over what it will read: module, block, then
    // the archive's marker.
    std::vector<uint8_t> probe(*prefix);
    probe.insert(probe.end(), zel::MARKER, zel::MARKER + zel::MARKER_SIZE);
    probe.resize(probe.size() + 16, 0);
    MemorySource source(probe);
    const int64_t found = zel::findMessageBlock(source);
    // Succeeds only when the search finds this block at its own offset: an earlier hit means the
    // module already carries a block, and no hit means the block starts beyond the search limit.
    if (found != static_cast<int64_t>(at)) {
        if (found >= 0)
            std::fprintf(stderr, "zelpak: the module already holds a message block (at byte %lld)\n",
                         static_cast<long long>(found));
        else
            std::fprintf(stderr, "zelpak: the message block would start at byte %zu; an installer looks for it "
                         "only in the first %lld bytes\n", at, static_cast<long long>(zel::MESSAGE_SEARCH_LIMIT));
        // Undoes the append, so on failure the caller's prefix is unchanged.
        prefix->resize(at);
        return false;
    }
    return true;
}

int commandMessages(int argc, char** argv) {
    if (argc > 1) {
        std::fprintf(stderr, "zelpak: messages takes at most one module\n");
        return EXIT_USAGE;
    }
    fs::path module;
    std::string why;
    bool usageError = false;
    // With no argument an empty name is passed and the choice is left to chooseModule; usageError
    // picks the exit code.
    if (!chooseModule(argc == 1 ? argv[0] : "", false, &module, &why, &usageError)) {
        std::fprintf(stderr, "zelpak: %s\n", why.c_str());
        return usageError ? EXIT_USAGE : EXIT_OPEN;
    }
    std::vector<uint8_t> bytes;
    if (!readWholeFile(module, &bytes)) {
        std::fprintf(stderr, "zelpak: cannot read the module %s\n", displayPath(module).c_str());
        return EXIT_OPEN;
    }
    // A Windows module brings its texts as resources; any other module
    // uses the engine's string table, which this program carries too.
    ModuleTexts texts;
    // Falls back when the module is not a PE image with resources or has no string-table texts;
    // dialogs already read from the resources are kept either way.
    if (!readModuleTexts(bytes, &texts) || texts.strings.empty()) {
        texts.strings.clear();
        // Probes every id of the 16-bit range; ids without a text are skipped.
        for (int id = 0; id < 65536; ++id)
            if (const char* s = zel::stringTableText(id)) {
                // Two char16_t units per byte plus a terminator, then the string is cut at the
                // first zero unit down to its converted length.
                std::u16string wide(std::strlen(s) * 2 + 2, u'\0');
                zel::ansiToWide(s, &wide[0], static_cast<int>(wide.size()));
                wide.resize(std::char_traits<char16_t>::length(wide.c_str()));
                texts.strings.push_back({id, wide});
            }
    }
    Template t;
    std::string marker(zel::messageMarker(), zel::MESSAGE_MARKER_SIZE);
    std::string header = marker + "\n";
    t.remark("Messages of a Zelpak SFX installer. Translate the text between the double quotes");
    t.remark("of each line and keep the key in front of it; give this file to 'zelpak a --sfx");
    t.remark("--messages FILE' or 'zelpak sfx --messages FILE'. Escapes: \\n \\r \\t \\\" \\\\.");
    t.remark("Keep every % sequence (%s and the like) of a text, in the same order: a translation");
    t.remark("with other ones is not used. A line you delete keeps the English text.");
    t.remark("");
    t.remark("String table");
    for (const auto& s : texts.strings) {
        const std::string english = ansiOf(s.second);
        t.remark(std::to_string(s.first));
        // The English text is both the key input and the initial value, so a line left
        // untranslated reproduces the original.
        t.entry(zel::TextKind::STRING_TABLE, nullptr, english, english);
    }
    t.remark("");
    t.remark("Messages without a text of their own (shown only when given one here):");
    char emptyKey[9];
    // The key an empty string-table text gets, written only as a remark so a translator can add it
    // for messages that have no English text.
    zel::messageKey(zel::TextKind::STRING_TABLE, nullptr, "", emptyKey);
    t.remark(std::string(emptyKey) + "=\"\"");
    for (const DialogTexts& d : texts.dialogs) {
        t.remark("");
        t.remark("Dialog " + d.name);
        t.remark("size in percent of the English one, as 120*110 (wider*higher); empty keeps it");
        // An empty text in the dialog's context keys the size entry, and its empty value keeps the
        // English size.
        t.entry(zel::TextKind::DIALOG, d.name.c_str(), "", "");
        if (!d.caption.empty()) {
            const std::string caption = ansiOf(d.caption);
            // Captions and control texts share the dialog's context, so a caption equal to a
            // control text produces one line.
            t.entry(zel::TextKind::DIALOG, d.name.c_str(), caption, caption);
        }
        for (const std::u16string& c : d.controls) {
            const std::string text = ansiOf(c);
            t.entry(zel::TextKind::DIALOG, d.name.c_str(), text, text);
        }
    }
    t.remark("");
    t.remark("Layout: RTL shows every dialog right to left");
    // The layout entry starts as LTR; changing its value to RTL is what the remark above
    // describes.
    t.entry(zel::TextKind::DIALOG, "LTR", "LTR", "LTR");
    // The marker line goes first, so the output passes startsWithMarker when it is given back
    // through --messages.
    const std::string out = header + t.text();
    std::fwrite(out.data(), 1, out.size(), stdout);
    return EXIT_OK;
}

}  // namespace zelpak
