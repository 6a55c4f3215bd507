// zelpak a and zelpak sfx.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <system_error>

#include "archive/archive_reader.h"
#include "sys/secure_wipe.h"
#include "pack/comment_block.h"
#include "pack/lz_pack_method.h"
#include "pack/ppm_pack_method.h"
#include "pack/volume_writer.h"
#include "sys/charset.h"
#include "console_habits.h"
#include "installer_file.h"
#include "messages_cmd.h"
#include "ntfs_data.h"
#include "volume_cmd.h"
#include "zelpak.h"

namespace zelpak {

namespace {

// Adapts an output file stream to the archive writer's sink interface. It does not own the stream,
// so the stream must outlive the sink.
class FileSink : public zel::ByteSink {
public:
    explicit FileSink(std::ofstream* out) : out_(out) {}
    // Returns the stream's state after the write. A failed write leaves the stream's error flags
    // set, so every later write also reports false.
    bool write(const void* data, size_t size) override {
        out_->write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        return static_cast<bool>(*out_);
    }

private:
    std::ofstream* out_;
};

// Supplies one file's bytes to the writer and reports each chunk read to the shared progress
// display. Nothing is opened until rewind is called.
class FileSource : public zel::DataSource {
public:
    FileSource(const fs::path& path, AddProgress* progress) : path_(path), progress_(progress) {}
    // Closing and clearing the end-of-file and fail flags first lets rewind be called again, so
    // the file is read from byte 0 each time.
    bool rewind() override {
        in_.close();
        in_.clear();
        in_.open(path_, std::ios::binary);
        return static_cast<bool>(in_);
    }
    // A short count, or 0, means end of file. Only a hard stream error gives -1, because reading
    // to the end sets the fail flag as well. Progress advances by the bytes actually read.
    long long read(void* buffer, size_t size) override {
        in_.read(static_cast<char*>(buffer), static_cast<std::streamsize>(size));
        if (in_.bad()) return -1;
        progress_->advance(static_cast<uint64_t>(in_.gcount()));
        return static_cast<long long>(in_.gcount());
    }

private:
    fs::path path_;
    AddProgress* progress_;
    std::ifstream in_;
};

// The script as it is stored: UTF-16 (COMMENT_UTF16) when the file is
// UTF-16 or UTF-8 with characters outside ASCII, so that the installer
// reads it right in any code page; other text is stored as it stands.
std::vector<uint8_t> commentBytes(const std::vector<uint8_t>& file, bool* utf16) {
    *utf16 = false;
    // UTF-16LE with a byte-order mark: the mark is dropped, and so is an odd trailing byte, so
    // that only whole units remain. For example, a 7-byte file keeps bytes 2 to 5.
    if (file.size() >= 2 && file[0] == 0xFF && file[1] == 0xFE) {
        *utf16 = true;
        return std::vector<uint8_t>(file.begin() + 2, file.end() - (file.size() % 2));
    }
    // A UTF-8 byte-order mark is skipped; with no mark, everything from byte 0 is kept.
    size_t start = file.size() >= 3 && file[0] == 0xEF && file[1] == 0xBB && file[2] == 0xBF ? 3 : 0;
    std::string text(file.begin() + static_cast<std::ptrdiff_t>(start), file.end());
    bool ascii = true;
    for (unsigned char c : text)
        if (c >= 0x80) ascii = false;
    // Text with a NUL is stored raw, since the conversion below works on a NUL-terminated string
    // and would stop at the first NUL.
    if (ascii || text.find('\0') != std::string::npos) return std::vector<uint8_t>(text.begin(), text.end());
    // UTF-8 never yields more UTF-16 units than it has bytes, so size plus one leaves room for the
    // terminator.
    std::u16string wide(text.size() + 1, u'\0');
    zel::utf8ToWide(text.c_str(), &wide[0], static_cast<int>(wide.size()));
    wide.resize(std::char_traits<char16_t>::length(wide.c_str()));
    // The round trip tells real UTF-8 from code-page text. A lone byte such as 0xE9 does not
    // convert back to itself, so that text is stored as it stands.
    if (zel::wideToUtf8(wide) != text) return std::vector<uint8_t>(text.begin(), text.end());  // not UTF-8
    *utf16 = true;
    std::vector<uint8_t> bytes;
    // Little-endian, low byte first: U+00E9 becomes E9 00.
    for (char16_t u : wide) {
        bytes.push_back(static_cast<uint8_t>(u));
        bytes.push_back(static_cast<uint8_t>(u >> 8));
    }
    return bytes;
}

void makeExecutable(const fs::path& path) {
#ifndef _WIN32
    std::error_code ec;
    // Adds the execute bits for owner, group and others to the existing permissions. A failure is
    // caught in ec and ignored; on Windows nothing is done.
    fs::permissions(path, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add, ec);
#else
    (void)path;
#endif
}

// The module's bytes, followed by the message block of messagesFile when
// one is given.
bool readModule(const fs::path& module, std::vector<uint8_t>* bytes, const std::string& messagesFile) {
    if (!readWholeFile(module, bytes)) {
        std::fprintf(stderr, "zelpak: cannot read the module %s\n", displayPath(module).c_str());
        return false;
    }
    // Any messages file is appended before the size check, so the module and the message block
    // together must fit.
    if (!messagesFile.empty() && !appendMessageBlock(messagesFile, bytes)) return false;
    // The installer looks for its archive only in the first 512 KB.
    if (bytes->size() + zel::MARKER_SIZE > zel::MARKER_SCAN_FILL) {
        // The test is module bytes plus marker size against the scan limit, so the marker that
        // follows the module still falls inside the scanned region.
        std::fprintf(stderr, "zelpak: the module %s is too large (%zu bytes): the archive must start within "
                     "the first 512 KB\n", displayPath(module).c_str(), bytes->size());
        return false;
    }
    return true;
}

// -mp's argument: "", "ORDER" or "ORDER:MB"; orders 2..64, memory 1..256 MB.
bool parsePpmSwitch(const std::string& text, int* order, int* memoryMb) {
    *order = zel::PPM_DEFAULT_ORDER;
    *memoryMb = zel::PPM_DEFAULT_MEMORY_MB;
    // The defaults are set before anything is parsed, so an empty argument gives the default order
    // and memory.
    if (text.empty()) return true;
    const size_t colon = text.find(':');
    auto number = [](const std::string& s, int low, int high, int* value) {
        // At most three digits and digits only, so stoi cannot throw or overflow. Each number is
        // then range-checked.
        if (s.empty() || s.size() > 3 || s.find_first_not_of("0123456789") != std::string::npos) return false;
        *value = std::stoi(s);
        return *value >= low && *value <= high;
    };
    // With no colon, substr(0, npos) is the whole text. For example, "6:16" gives order 6 and 16
    // MB; "6:" fails on the empty memory part; "1" fails the order range.
    if (!number(text.substr(0, colon), 2, 64, order)) return false;
    return colon == std::string::npos || number(text.substr(colon + 1), 1, 256, memoryMb);
}

// Returns EXIT_USAGE, so every caller can return its result directly.
int usage(const char* message) {
    std::fprintf(stderr, "zelpak: %s\nRun 'zelpak --help' for the usage.\n", message);
    return EXIT_USAGE;
}

}  // namespace

fs::path defaultModule() {
#ifdef _WIN32
    const char* name = "zelsfx.exe";
#else
    const char* name = "zelsfx";
#endif
    // The module is looked for next to the zelpak program itself.
    return programFolder() / name;
}

// Writes the module bytes, then the archive bytes, into one file. Only a write failure removes the
// output; a checksum failure leaves the file in place.
bool joinInstaller(const fs::path& module, const std::vector<uint8_t>& archive, const fs::path& output,
                   const std::string& messagesFile) {
    std::vector<uint8_t> moduleBytes;
    if (!readModule(module, &moduleBytes, messagesFile)) return false;
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(moduleBytes.data()), static_cast<std::streamsize>(moduleBytes.size()));
    out.write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "zelpak: cannot write %s\n", displayPath(output).c_str());
        std::error_code ec;
        fs::remove(output, ec);
        return false;
    }
    makeExecutable(output);
    // Stamped last, after the file is complete and its permissions are set.
    if (!stampPeChecksum(output)) {
        std::fprintf(stderr, "zelpak: cannot write the checksum of %s\n", displayPath(output).c_str());
        return false;
    }
    return true;
}

// argv holds the switches and then the archive name and paths. Switches are read until the first
// argument that does not start with '-', or until a lone "-" or "--".
int commandAdd(int argc, char** argv) {
    zel::WriterOptions options;
    bool recursive = false, sfx = false, strict = false, admin = false, replace = false;
    bool acl = false, streams = false;
    int level = 3;
    int filters = -1;  // content filters: -1 from -m2 up, -mf 1, -mf- 0
    int ppmOrder = 0, ppmMemory = 0;  // -mp (order 0: not chosen)
    std::string scriptFile, module, messagesFile;
    // Wiped whatever way the command ends.
    struct Password {
        // The buffer is zero-filled, so an empty first byte means no password was given; the
        // options check relies on this.
        char text[128] = {};
        ~Password() { zel::secureWipe(text, sizeof text); }
    } password;
    VolumeSwitch volumes;
    int i = 0;
    for (; i < argc && argv[i][0] == '-' && argv[i][1] != 0; i++) {
        const std::string a = argv[i];
        if (a == "--") {
            i++;
            break;
        } else if (a == "-r") {
            recursive = true;
        } else if (a == "-y" || a == "-f") {
            replace = true;
        } else if (a.size() == 3 && a[0] == '-' && a[1] == 'm' && a[2] >= '0' && a[2] <= '5') {
            level = a[2] - '0';
        // -- PPM switch: -mp[ORDER[:MB]] --
        } else if (a.compare(0, 3, "-mp") == 0) {
            // Setting level 0 here does not stop a later -mN from changing the level. However,
            // ppmOrder stays above 0, so PPM is still chosen below: "-mp6 -m3" packs with PPM.
            if (!parsePpmSwitch(a.substr(3), &ppmOrder, &ppmMemory))
                return usage("-mp takes an order 2 to 64 and a memory of 1 to 256 MB, as -mp6 or -mp6:16");
            level = 0;
        // -- end of the PPM switch --
        } else if (a == "-mf-" || a == "-mf") {
            filters = a == "-mf" ? 1 : 0;
        } else if (a == "-s") {
            options.solid = true;
        } else if (a.compare(0, 3, "-hp") == 0 || a.compare(0, 2, "-p") == 0) {
            // "-hp" is tested before "-p", so the password starts after three or two characters.
            // "-hpxyz" gives "xyz" with header encryption on.
            options.encryptHeaders = a[1] == 'h';
            // A bare -p or -hp asks on the terminal, twice.
            if (!takePassword(argv[i] + (options.encryptHeaders ? 3 : 2), password.text, sizeof password.text, true))
                return EXIT_USAGE;
        } else if (a == "--crypt-version=29" || a == "--crypt-version=36") {
            // For tests: 29 writes encrypted entries with the older key derivation.
            options.cryptVersion = static_cast<uint8_t>(a[16] == '2' ? 29 : 36);
        } else if (a == "-z") {
            // The separate-word form takes the next argument as the script file; "-zFILE" is
            // handled just below.
            if (++i >= argc) return usage("-z needs a file name");
            scriptFile = argv[i];
        } else if (a.compare(0, 2, "-z") == 0) {
            scriptFile = a.substr(2);
        } else if (a == "--strict") {
            strict = true;
        } else if (a == "--utf8") {
            options.utf8Names = true;
        } else if (a == "--sfx") {
            sfx = true;
        } else if (a.compare(0, 6, "--sfx=") == 0) {
            sfx = true;
            module = a.substr(6);
            if (module.empty()) return usage("--sfx= needs win, linux or a module file");
        } else if (a == "--admin") {
            admin = true;
        } else if (a == "--acl" || a == "--streams") {
            // The ternary picks which flag to set by reference.
            if (!ntfsDataAvailable()) return usage("--acl and --streams read NTFS data: zelpak on Windows only");
            (a == "--acl" ? acl : streams) = true;
        } else if (a == "--messages") {
            if (++i >= argc) return usage("--messages needs a file name");
            messagesFile = argv[i];
        } else if (a.compare(0, 11, "--messages=") == 0) {
            messagesFile = a.substr(11);
        } else if (a.compare(0, 2, "-v") == 0) {
            if (!parseVolumeSwitch(a, &volumes)) return usage("-v needs a size such as -v100m (k, m or g), or n");
        } else {
            return usage(("unknown switch " + a).c_str());
        }
    }
    // At least two arguments must remain: the archive name and one path.
    if (argc - i < 2) return usage("a needs an archive name and at least one path");
    if (!messagesFile.empty() && !sfx) return usage("--messages goes with --sfx");
    if (admin && !sfx) return usage("--admin picks the Windows module of an installer: give it with --sfx=win");
    if (options.solid && level == 0 && ppmOrder == 0)
        return usage("-s (solid) needs a compression method -m1 to -m5 or -mp");
    std::unique_ptr<zel::PackMethod> method;
    // -- PPM and -m5's automatic choice --
    if (ppmOrder > 0) {
        // -mp wins over any -mN level. -m5 picks AutoPackMethod, and -m1 to -m4 pick LZ.
        method.reset(new zel::PpmPackMethod(ppmOrder, ppmMemory));
    } else if (level == 5) {
        auto* automatic = new zel::AutoPackMethod(filters != 0);
        automatic->setSolid(options.solid);
        method.reset(automatic);
    // -- end of PPM --
    } else if (level > 0) {
        // With no -mf switch, filters are on from level 2: -m1 has them off, -m3 has them on, and
        // -mf or -mf- overrides either way.
        method.reset(new zel::LzPackMethod(level, filters < 0 ? level >= 2 : filters == 1));
    }
    // The writer receives a raw pointer; method keeps ownership until the command returns.
    options.method = method.get();
    if (password.text[0]) options.password = password.text;
    // Volume sets: the archive is made whole in memory with plain headers,
    // then split (and its headers encrypted) volume by volume.
    if (volumes.numbered && volumes.size == 0) return usage("-vn needs a volume size -vSIZE");
    const bool volumeHeaders = volumes.size && options.encryptHeaders;
    // For a volume set, the writer builds plain headers and writeVolumeSet encrypts them later
    // with the password.
    if (volumeHeaders) options.encryptHeaders = false;
    const fs::path archivePath = argPath(argv[i]);
    // An existing archive is replaced only when asked to.
    const std::string firstName = volumes.size ? zel::firstVolumeName(argv[i], volumes.numbered) : argv[i];
    std::error_code existsError;
    if (!replace && fs::exists(argPath(firstName), existsError)) {
        std::fprintf(stderr, "zelpak: %s exists; give -y to replace it\n", firstName.c_str());
        return EXIT_USAGE;
    }
    std::vector<std::string> paths(argv + i + 1, argv + argc);

    int warnings = 0;
    std::vector<FoundEntry> entries;
    if (!collectEntries(paths, recursive, &entries, &warnings)) return EXIT_OPEN;

    std::vector<uint8_t> script;
    bool scriptUtf16 = false;
    if (!scriptFile.empty()) {
        std::vector<uint8_t> file;
        if (!readWholeFile(argPath(scriptFile), &file)) {
            std::fprintf(stderr, "zelpak: cannot read the script file %s\n", scriptFile.c_str());
            return EXIT_OPEN;
        }
        // The script is converted for storage, but checkScript is given the file's raw bytes.
        script = commentBytes(file, &scriptUtf16);
        // Mistakes the installer would pass over silently; with --strict
        // they make the exit code a warning (the archive is still written).
        const int scriptWarnings = checkScript(scriptFile, file, &entries);
        // Without --strict, script mistakes do not change the exit code.
        if (strict) warnings += scriptWarnings;
    }
    std::vector<uint8_t> moduleBytes;
    if (sfx) {
        fs::path modulePath;
        std::string why;
        bool usageError = false;
        if (!chooseModule(module, admin, &modulePath, &why, &usageError)) {
            if (usageError) return usage(why.c_str());
            std::fprintf(stderr, "zelpak: %s\n", why.c_str());
            return EXIT_OPEN;
        }
        if (!readModule(modulePath, &moduleBytes, messagesFile)) return EXIT_OPEN;
    }

    std::ofstream out;
    // Only a single archive is written straight to disk. A volume set is built whole in memory and
    // split afterwards.
    if (!volumes.size) out.open(archivePath, std::ios::binary | std::ios::trunc);
    if (!volumes.size && !out) {
        std::fprintf(stderr, "zelpak: cannot create %s\n", argv[i]);
        return EXIT_CREATE;
    }
    FileSink fileSink(&out);
    zel::MemorySink memorySink;
    zel::ByteSink& sink = volumes.size ? static_cast<zel::ByteSink&>(memorySink) : fileSink;
    zel::ArchiveWriter writer(&sink, options);
    // The module goes first so the archive follows it in the installer. For a volume set, the
    // module bytes are passed to writeVolumeSet instead.
    bool ok = volumes.size || moduleBytes.empty() || sink.write(moduleBytes.data(), moduleBytes.size());
    ok = ok && writer.begin();
    // The comment packed when that pays; with encrypted headers the writer
    // makes its (stored) block, since it encrypts only the headers it makes.
    if (ok && !scriptFile.empty())
        ok = options.encryptHeaders ? writer.addComment(script, scriptUtf16)
                                    : writer.writeRaw(zel::encodeCommentBlock(script, scriptUtf16));
    size_t written = 0;
    AddProgress progress;
    uint64_t totalBytes = 0;
    for (const FoundEntry& e : entries) totalBytes += e.info.size;
    progress.begin(totalBytes);
    for (size_t n = 0; ok && n < entries.size(); n++) {
        progress.file(displayPath(entries[n].path));
        // A new source for each entry shares the one progress object, so the overall total keeps
        // counting across files.
        FileSource source(entries[n].path, &progress);
        if (!writer.addEntry(entries[n].info, &source)) {
            const char* why = writer.lastError();
            std::fprintf(stderr, "zelpak: %s: %s\n", displayPath(entries[n].path).c_str(), why);
            // A file that could not be read before anything of it was
            // written is skipped; other failures end the archive.
            if (std::strcmp(why, "cannot read the file") == 0 || std::strcmp(why, "name empty or too long") == 0) {
                // The skipped file counts as a warning and is not added to written.
                warnings++;
                continue;
            }
            ok = false;
            break;
        }
        if ((acl || streams) && !entries[n].info.isDirectory)
            ok = addNtfsData(writer, entries[n].path, acl, streams, &warnings);
        written++;
    }
    // finish runs only if every step so far succeeded, but the progress display is ended either
    // way.
    ok = ok && writer.finish();
    progress.end();
    if (ok && volumes.size) {
        // The password is copied only when header encryption was deferred to the volume split. The
        // copy is wiped once the set is written.
        std::string volumeHeaderPassword = volumeHeaders ? password.text : "";
        int code = writeVolumeSet(memorySink.bytes, argv[i], volumes, moduleBytes, volumeHeaderPassword, written, warnings);
        zel::secureWipe(&volumeHeaderPassword[0], volumeHeaderPassword.size());
        return code;
    }
    out.close();
    // Any failure removes the partly written archive.
    if (!ok || !out) {
        std::fprintf(stderr, "zelpak: writing %s failed\n", argv[i]);
        std::error_code ec;
        fs::remove(archivePath, ec);
        return EXIT_FATAL;
    }
    if (sfx) {
        makeExecutable(archivePath);
        if (!stampPeChecksum(archivePath)) {
            std::fprintf(stderr, "zelpak: cannot write the checksum of %s\n", argv[i]);
            return EXIT_FATAL;
        }
    }
    std::printf("%zu entries written to %s\n", written, argv[i]);
    // Skipped files, script warnings under --strict and NTFS warnings give EXIT_WARNING, even
    // though the archive was written.
    return warnings ? EXIT_WARNING : EXIT_OK;
}

int commandSfx(int argc, char** argv) {
    // zelpak sfx [--admin] [--messages FILE] MODULE ARCHIVE OUTPUT; MODULE is
    // win, linux or a file.
    bool admin = false;
    std::string messagesFile;
    // Switches are read only before the three operands.
    while (argc > 0) {
        if (std::strcmp(argv[0], "--admin") == 0) {
            admin = true;
        } else if (std::strcmp(argv[0], "--messages") == 0) {
            if (argc < 2) return usage("--messages needs a file name");
            messagesFile = argv[1];
            // --messages takes its file name from the next argument; this step and the one after
            // the if chain skip both words.
            argc--;
            argv++;
        } else if (std::strncmp(argv[0], "--messages=", 11) == 0) {
            messagesFile = argv[0] + 11;
        } else {
            break;
        }
        argc--;
        argv++;
    }
    // Exactly three operands must remain after the switches.
    if (argc != 3) return usage("sfx needs MODULE ARCHIVE OUTPUT (MODULE: win, linux or a module file)");
    fs::path module;
    std::string why;
    bool usageError = false;
    if (!chooseModule(argv[0], admin, &module, &why, &usageError)) {
        if (usageError) return usage(why.c_str());
        std::fprintf(stderr, "zelpak: %s\n", why.c_str());
        return EXIT_OPEN;
    }
    std::vector<uint8_t> archive;
    if (!readWholeFile(argPath(argv[1]), &archive)) {
        std::fprintf(stderr, "zelpak: cannot read %s\n", argv[1]);
        return EXIT_OPEN;
    }
    // The archive must begin with the marker, so a file that already has a module in front of it
    // is rejected.
    if (archive.size() < zel::MARKER_SIZE || std::memcmp(archive.data(), zel::MARKER, zel::MARKER_SIZE) != 0) {
        std::fprintf(stderr, "zelpak: %s is not an archive (it must start with the marker)\n", argv[1]);
        return EXIT_OPEN;
    }
    // Any failure in joinInstaller, including reading the module, returns EXIT_CREATE.
    return joinInstaller(module, archive, argPath(argv[2]), messagesFile) ? EXIT_OK : EXIT_CREATE;
}

}  // namespace zelpak
