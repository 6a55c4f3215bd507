// zelpak check-script and the warnings of zelpak a -z: mistakes in an
// installer script that the module would pass over without a word.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <cwctype>

#include "pack/block_encode.h"
#include "script/script_commands.h"
#include "script/script_reader.h"
#include "sys/charset.h"
#include "zelpak.h"

namespace zelpak {

namespace {

// The script's limits, as the module applies them.
constexpr size_t LINE_LIMIT = zel::SCRIPT_LINE_CAPACITY - 1;
// Both limits keep one slot of the capacity for the terminating NUL; the warnings in Checker quote
// the limits as fixed numbers, so a change of capacity needs those texts changed too.
constexpr size_t BLOCK_LIMIT = zel::SCRIPT_BLOCK_CAPACITY - 1;

// One script line: text is what the reader left in its buffer (possibly cut), while length is
// measured on the source so over-long lines can still be reported.
struct Line {
    std::string text;
    size_t length = 0;  // before the reader cut it
    // Tells "Text" (opens a block) from "Text=" (an empty one-line value); value alone cannot,
    // being empty in both.
    bool hasValue = false;
    std::string keyword, value;  // split at the first "="
};

// The script's lines as the installer reads them (the whole line, not
// expanded: the packer's environment is not the installing machine's).
std::vector<Line> splitLines(const std::string& script) {
    std::vector<Line> lines;
    // Sized to the line capacity and reused for every line, so the reader never writes past it.
    std::vector<char> buffer(zel::SCRIPT_LINE_CAPACITY);
    const char* at = script.c_str();
    // readScriptLine returns the position after the line it read, or null at the end of the
    // script, which ends the loop.
    while (const char* next = zel::readScriptLine(at, buffer.data(), nullptr, nullptr)) {
        Line line;
        line.text = buffer.data();
        // Measured from the source position rather than the buffer, up to the first CR or LF, so a
        // line cut to LINE_LIMIT still reports its full length.
        line.length = std::strcspn(at, "\r\n");
        const size_t eq = line.text.find('=');
        line.hasValue = eq != std::string::npos;
        // With no "=", eq is npos and the keyword is the whole text.
        line.keyword = line.text.substr(0, eq);
        if (line.hasValue) line.value = line.text.substr(eq + 1);
        lines.push_back(line);
        at = next;
    }
    return lines;
}

// Field 2 of a value (the Shortcut target).
std::string targetField(const std::string& value) {
    std::vector<char> field(zel::SCRIPT_LINE_CAPACITY);
    // splitField fills the buffer with field 1 and returns where field 2 starts; null means there
    // is no second field, so the target is empty.
    const char* next = zel::splitField(value.c_str(), field.data());
    if (!next) return std::string();
    // Overwrites the buffer with field 2; where field 3 would start is not needed.
    zel::splitField(next, field.data());
    return field.data();
}

std::string lower(const std::string& s) {
    std::string out = s;
    // The cast keeps bytes above 127 from reaching tolower as negative values.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Edits (insert, delete, change, swap of neighbours) between a and b.
size_t editDistance(const std::string& a, const std::string& b) {
    // Optimal string alignment distance: d[i][j] is the cost of turning the first i chars of a
    // into the first j of b, row 0 and column 0 being all insertions or deletions.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); i++) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); j++) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); i++)
        for (size_t j = 1; j <= b.size(); j++) {
            // Deletion, insertion, or a change that costs nothing when the two chars match.
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
            // A swap of two neighbours counts as one edit, so "Setpu" against "Setup" gives 1, not
            // 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

std::string trimBlanks(const std::string& s) {
    const size_t first = s.find_first_not_of(" \t");
    // A keyword of blanks only gives the empty string, which checkUnknown skips.
    if (first == std::string::npos) return std::string();
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// The command a keyword that matches none was probably meant to be, or
// SCRIPT_NONE. Names of up to five letters allow one edit, longer ones two.
zel::ScriptCommand nearCommand(const std::string& keyword) {
    const std::string k = lower(keyword);
    // The first name within the threshold wins, in table order, so a keyword near two commands is
    // offered the one with the lower index.
    for (int c = 0; c < zel::SCRIPT_COMMAND_COUNT; c++) {
        const std::string name = lower(zel::SCRIPT_COMMAND_NAMES[c]);
        // The threshold goes by the command name's length, not the keyword's: a 5-letter name
        // accepts distance 1, a 7-letter name distance 2.
        if (editDistance(k, name) <= (name.size() <= 5 ? 1u : 2u)) return static_cast<zel::ScriptCommand>(c);
    }
    return zel::SCRIPT_NONE;
}

std::u16string foldedWide(const std::string& utf8) {
    // One UTF-16 unit per UTF-8 byte plus the terminator always suffices, since no sequence yields
    // more units than bytes.
    std::u16string wide(utf8.size() + 1, u'\0');
    zel::utf8ToWide(utf8.c_str(), &wide[0], static_cast<int>(wide.size()));
    // Cuts the string at the terminator, dropping the unused zeros.
    wide.resize(std::char_traits<char16_t>::length(wide.c_str()));
    for (char16_t& u : wide) {
        // Slashes become backslashes and letters are lowercased, like the names in stored_, so the
        // lookup ignores case.
        if (u == u'/') u = u'\\';
        u = static_cast<char16_t>(std::towlower(u));
    }
    return wide;
}

// The program of a Setup or Presetup command line: the quoted text after a
// leading double quote, else everything up to the first blank.
std::string programOf(const std::string& command) {
    if (!command.empty() && command[0] == '"') {
        const size_t close = command.find('"', 1);
        // "\"my setup.exe\" /s" gives "my setup.exe"; with no closing quote, everything after the
        // opening one is taken.
        return command.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    // "setup.exe /s" gives "setup.exe"; an empty command gives an empty program, reported by
    // checkProgram.
    return command.substr(0, command.find(' '));
}

// Absolute, or left to the environment of the installing machine.
bool isAbsoluteOrVariable(const std::string& program) {
    // A leading slash or backslash, a "%" variable, or a drive such as "C:" means the program is
    // not looked for in the archive.
    return !program.empty() && (program[0] == '\\' || program[0] == '/' || program[0] == '%' ||
                                (program.size() >= 2 && program[1] == ':'));
}

class Checker {
public:
    // With null entries, hasEntries_ stays false and checkProgram skips the archive lookup.
    Checker(const std::string& name, const std::vector<FoundEntry>* entries) : name_(name) {
        if (!entries) return;
        hasEntries_ = true;
        for (const FoundEntry& e : *entries) {
            std::u16string n = e.info.name;
            for (char16_t& u : n) u = static_cast<char16_t>(std::towlower(u));
            stored_.push_back(n);
        }
    }

    int run(const std::vector<Line>& lines) {
        // The first pass marks every line inside a Text or License block, so the second pass does
        // not take block text for misspelt keywords.
        std::vector<bool> inBlock(lines.size(), false);
        for (size_t n = 0; n < lines.size(); n++) {
            const zel::ScriptCommand command = zel::findScriptCommand(lines[n].keyword.c_str());
            // "Text=..." is a one-line value; only a bare Text or a License takes a block.
            if ((command == zel::SCRIPT_TEXT && !lines[n].hasValue) || command == zel::SCRIPT_LICENSE)
                checkBlock(lines, n, &inBlock);
        }
        for (size_t n = 0; n < lines.size(); n++) {
            const Line& line = lines[n];
            const int number = static_cast<int>(n + 1);
            // Applied to every line, block text included.
            if (line.length > LINE_LIMIT)
                warn(number, "the line is longer than 4095 characters: the rest of it is cut off");
            const zel::ScriptCommand command = zel::findScriptCommand(line.keyword.c_str());
            if (command == zel::SCRIPT_NONE) {
                if (!inBlock[n]) checkUnknown(line, number);
            } else if (command == zel::SCRIPT_SHORTCUT) {
                if (targetField(line.value).empty()) warn(number, "Shortcut without a target (its second field is empty)");
            } else if (command == zel::SCRIPT_SETUP || command == zel::SCRIPT_PRESETUP) {
                checkProgram(line.value, command == zel::SCRIPT_PRESETUP, number);
            }
        }
        // In line order, whichever check found them.
        std::stable_sort(found_.begin(), found_.end(),
                         [](const Found& a, const Found& b) { return a.line < b.line; });
        // Nothing is printed before this point; each warning carries the 1-based line it concerns.
        for (const Found& f : found_) std::fprintf(stderr, "%s:%d: warning: %s\n", name_.c_str(), f.line, f.text.c_str());
        // The count decides the exit code of check-script only under --strict.
        return static_cast<int>(found_.size());
    }

private:
    struct Found {
        int line;
        std::string text;
    };

    // Only collects; run sorts and prints them all at the end.
    void warn(int line, const std::string& text) { found_.push_back({line, text}); }

    // A Text without value or a License takes the lines after it up to a
    // line starting with "}" (leading "{" lines skipped).
    void checkBlock(const std::vector<Line>& lines, size_t at, std::vector<bool>* inBlock) {
        // The table's spelling of the command, for the messages.
        const std::string command = zel::SCRIPT_COMMAND_NAMES[zel::findScriptCommand(lines[at].keyword.c_str())];
        const int number = static_cast<int>(at + 1);
        if (at + 1 >= lines.size()) {
            warn(number, command + " without a block: nothing follows it");
            return;
        }
        // A first line that does not start with "{" still begins the block; the warning only says
        // so.
        if (lines[at + 1].text.empty() || lines[at + 1].text[0] != '{')
            warn(number, command + " without a block: the lines after it, up to a line starting with '}' or "
                         "the end, are taken as its text (start the block with a line '{')");
        size_t length = 0;
        bool started = false, cut = false;
        for (size_t n = at + 1; n < lines.size(); n++) {
            const std::string& text = lines[n].text;
            // A line starting with "}" ends the block, and returning skips the never-closed
            // warning; the "}" line itself is not marked as block text.
            if (!text.empty() && text[0] == '}') return;
            (*inBlock)[n] = true;
            // Leading "{" lines are block lines but count nothing towards the length.
            if (!started && !text.empty() && text[0] == '{') continue;
            started = true;
            // Each line counts as the reader keeps it (at most LINE_LIMIT) plus 2 for its line
            // break: three 10-char lines give 36.
            length += std::min(text.size(), LINE_LIMIT) + 2;
            // cut makes the overflow warning appear once per block; like every block warning it
            // names the command's line.
            if (length > BLOCK_LIMIT && !cut) {
                cut = true;
                warn(number, "the block of " + command + " is longer than 65,535 characters: the rest is cut off");
            }
        }
        warn(number, "the block of " + command + " is never closed: every line to the end of the script "
                     "becomes its text (end the block with a line '}')");
    }

    void checkUnknown(const Line& line, int number) {
        const std::string trimmed = trimBlanks(line.keyword);
        // Empty and all-blank lines are not reported.
        if (trimmed.empty()) return;
        const zel::ScriptCommand exact = zel::findScriptCommand(trimmed.c_str());
        // " Setup =x" trims to a real command, yet the untrimmed keyword matches none, so the line
        // would be ignored.
        if (exact != zel::SCRIPT_NONE) {
            warn(number, "'" + line.keyword + "' is not the command " + zel::SCRIPT_COMMAND_NAMES[exact] +
                         ": blanks around the keyword belong to it, so the line is ignored (write '" +
                         zel::SCRIPT_COMMAND_NAMES[exact] + (line.hasValue ? "=" : "") + "...')");
            return;
        }
        // Prose (a line without "=" holding blanks) is not a misspelt command.
        if (!line.hasValue && trimmed.find_first_of(" \t") != std::string::npos) return;
        const zel::ScriptCommand near = nearCommand(trimmed);
        if (near != zel::SCRIPT_NONE)
            warn(number, "unknown keyword '" + trimmed + "' is ignored; did you mean " +
                         zel::SCRIPT_COMMAND_NAMES[near] + "?");
    }

    void checkProgram(const std::string& value, bool presetup, int number) {
        const std::string program = programOf(value);
        const char* command = presetup ? "Presetup" : "Setup";
        if (program.empty()) {
            warn(number, std::string(command) + " without a program");
            return;
        }
        // Only relative programs are looked up, and only when the archive's contents are known.
        if (!hasEntries_ || isAbsoluteOrVariable(program)) return;
        std::u16string wanted = foldedWide(program);
        // A leading "./" or ".\" has become ".\" after folding and is dropped, so ".\tool.exe"
        // matches "tool.exe".
        if (wanted.compare(0, 2, u".\\") == 0) wanted.erase(0, 2);
        for (const std::u16string& s : stored_)
            if (s == wanted || (presetup && s == wanted + u".exe")) return;
        warn(number, std::string(command) + " program '" + program +
                         "' is not in the archive and not an absolute path: the installer finds it only if the "
                         "installing system has it");
    }

    std::string name_;
    bool hasEntries_ = false;
    std::vector<std::u16string> stored_;
    std::vector<Found> found_;
};

}  // namespace

std::string scriptTextOf(const std::vector<uint8_t>& file) {
    if (file.size() >= 2 && file[0] == 0xFF && file[1] == 0xFE) {
        std::u16string wide;
        // Little-endian pairs after the BOM; an odd last byte is dropped by the loop bound.
        for (size_t i = 2; i + 1 < file.size(); i += 2) wide += static_cast<char16_t>(file[i] | file[i + 1] << 8);
        return zel::wideToUtf8(wide);
    }
    // A UTF-8 BOM is skipped; any other text is passed on byte for byte, unconverted.
    const size_t start = file.size() >= 3 && file[0] == 0xEF && file[1] == 0xBB && file[2] == 0xBF ? 3 : 0;
    return std::string(file.begin() + static_cast<std::ptrdiff_t>(start), file.end());
}

int checkScript(const std::string& name, const std::vector<uint8_t>& file, const std::vector<FoundEntry>* entries) {
    return Checker(name, entries).run(splitLines(scriptTextOf(file)));
}

int commandCheckScript(int argc, char** argv) {
    bool strict = false, recursive = false;
    int i = 0;
    // Switches must precede the script; a lone "-" is taken as the file name.
    for (; i < argc && argv[i][0] == '-' && argv[i][1] != 0; i++) {
        if (std::strcmp(argv[i], "--strict") == 0) {
            strict = true;
        } else if (std::strcmp(argv[i], "-r") == 0) {
            recursive = true;
        } else {
            std::fprintf(stderr, "zelpak: unknown switch %s\nRun 'zelpak --help' for the usage.\n", argv[i]);
            return EXIT_USAGE;
        }
    }
    if (i >= argc) {
        std::fprintf(stderr, "zelpak: check-script needs a script file\nRun 'zelpak --help' for the usage.\n");
        return EXIT_USAGE;
    }
    std::vector<uint8_t> file;
    if (!readWholeFile(argPath(argv[i]), &file)) {
        std::fprintf(stderr, "zelpak: cannot read the script file %s\n", argv[i]);
        return EXIT_OPEN;
    }
    // The files that would go into the archive, when given.
    std::vector<FoundEntry> entries;
    int collectWarnings = 0;
    // Every argument after the script is a path of files for the archive.
    const bool withFiles = i + 1 < argc;
    if (withFiles && !collectEntries(std::vector<std::string>(argv + i + 1, argv + argc), recursive, &entries,
                                     &collectWarnings))
        return EXIT_OPEN;
    const int warnings = checkScript(argv[i], file, withFiles ? &entries : nullptr);
    // Without --strict, warnings still leave EXIT_OK.
    return warnings && strict ? EXIT_WARNING : EXIT_OK;
}

}  // namespace zelpak
