// zelpak l: the entries and the comment of an archive.
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <cstring>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "sys/error_state.h"
#include "sys/charset.h"
#include "console_habits.h"
#include "pe_manifest.h"
#include "volume_cmd.h"
#include "zelpak.h"

namespace zelpak {

namespace {

// Text for the terminal: UTF-8 on Linux, the ANSI code page on Windows.
std::string wideForOutput(const char16_t* wide) {
    // Allows 4 bytes per UTF-16 unit plus the terminator. A failed conversion prints "?". The
    // resize drops the unused zeros after the text.
    std::string out(4 * std::char_traits<char16_t>::length(wide) + 1, '\0');
    if (!zel::wideToAnsi(wide, &out[0], static_cast<int>(out.size()))) return "?";
    out.resize(std::char_traits<char>::length(out.c_str()));
    return out;
}

std::string entryName(const zel::EntryHeader& e) {
    // The wide name is used only when the Unicode flag is set and the wide name is not empty.
    // Otherwise the OEM name goes through the ANSI code page.
    if ((e.flags & zel::ENTRY_UNICODE_NAME) && e.wideName[0]) return systemSeparators(wideForOutput(e.wideName));
    char ansi[1024];
    zel::oemToAnsi(e.name, ansi, sizeof ansi);
    return systemSeparators(ansi);
}

std::string attributeText(const zel::EntryHeader& e) {
    char text[16];
    // For these hosts the attributes are a Unix mode. The type bits give "d" or "l", then nine
    // permission letters follow, so mode 0100644 prints "-rw-r--r--".
    if (e.hostOs == zel::HOST_UNIX || e.hostOs == 4 || e.hostOs == 5) {
        const uint32_t mode = e.attributes;
        const uint32_t type = mode & 0170000u;
        text[0] = type == 0040000u ? 'd' : type == 0120000u ? 'l' : '-';
        const char* letters = "rwxrwxrwx";
        for (int i = 0; i < 9; i++) text[1 + i] = (mode & (0400u >> i)) ? letters[i] : '-';
        text[10] = 0;
    } else {
        const uint32_t a = e.attributes;
        // Other hosts use DOS attribute bits in the order D R H S A, with "." for a clear bit. For
        // example, 0x21 prints ".R..A".
        std::snprintf(text, sizeof text, "%c%c%c%c%c", (a & 0x10) ? 'D' : '.', (a & 0x01) ? 'R' : '.',
                      (a & 0x02) ? 'H' : '.', (a & 0x04) ? 'S' : '.', (a & 0x20) ? 'A' : '.');
    }
    return text;
}

std::string flagText(const zel::EntryHeader& e, bool solidArchive) {
    std::string f;
    if (zel::isDirectoryEntry(e)) f += 'D';
    if (e.flags & zel::ENTRY_ENCRYPTED) f += 'E';
    // In a solid archive every entry that is not a folder shows S, whether or not its own solid
    // flag is set.
    if ((e.flags & zel::ENTRY_SOLID) || (solidArchive && !zel::isDirectoryEntry(e))) f += 'S';
    if (e.flags & zel::ENTRY_FROM_PREVIOUS_VOLUME) f += '<';
    if (e.flags & zel::ENTRY_INTO_NEXT_VOLUME) f += '>';
    if (e.flags & zel::ENTRY_UNICODE_NAME) f += 'U';
    if (e.flags & zel::ENTRY_VERSIONED) f += 'V';
    // "-" keeps the column filled when no flag applies.
    return f.empty() ? "-" : f;
}

std::string timeText(const zel::LocalDateTime& t) {
    char text[40];
    // The seconds carry a 7-digit fraction from the remainder field, and 40 bytes leave room for
    // the whole stamp.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%07d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second, t.remainder);
    return text;
}

}  // namespace

// The packed data's first bit set opens a PPM block. Only readable for
// plain (unencrypted) data in this volume.
bool startsWithPpmBlock(const char* archiveName, const zel::ArchiveReader& reader, const zel::EntryHeader& e) {
    // Encrypted data, data begun in an earlier volume, empty data or encrypted headers cannot be
    // probed, so these give false.
    if ((e.flags & (zel::ENTRY_ENCRYPTED | zel::ENTRY_FROM_PREVIOUS_VOLUME)) || e.packSize64 == 0 ||
        reader.encryptedHeaders)
        return false;
    std::ifstream in(archiveName, std::ios::binary);
    // The packed data ends where the next block starts. With the next block at 5000 and 1200
    // packed bytes, the first byte is at 3800. A failed seek makes get fail, which gives false.
    in.seekg(static_cast<std::streamoff>(reader.nextBlockStart - static_cast<int64_t>(e.packSize64)));
    char first = 0;
    return in.get(first) && (static_cast<uint8_t>(first) & 0x80) != 0;
}

int commandList(int argc, char** argv) {
    zel::ReaderSettings options;
    // A fatal stop (a refused header password) wipes the password too.
    zel::addFatalWipe(options.password, sizeof options.password);
    struct Unregister {
        char* p;
        ~Unregister() { zel::removeFatalWipe(p); }
    } unregister{options.password};
    // Negative for a command-line error, otherwise the index of the archive argument.
    const int i = takePasswordsAndArchive("l", argc, argv, options.password, sizeof options.password);
    if (i < 0) return EXIT_USAGE;
    const char* archiveName = argv[i];
    if (reportNotAnArchive(archiveName)) return EXIT_OPEN;
    zel::ArchiveReader reader(&options);
    // Uses the engine's recorded code when there is one, and otherwise EXIT_OPEN.
    if (!reader.openArchive(archiveName, nullptr)) return zel::errorState.code ? zel::errorState.code : EXIT_OPEN;

    std::string properties;
    if (reader.isSolid) properties += " solid";
    if (reader.archive.flags & zel::ARCHIVE_LOCKED) properties += " locked";
    if (reader.encryptedHeaders) properties += " encrypted-headers";
    if (reader.archive.flags & zel::ARCHIVE_VOLUME) properties += " volume";
    if (reader.hasComment) properties += " comment";
    // The offset is where the archive begins in the file: 0 for a plain archive, the module's size
    // for an installer.
    std::printf("Archive: %s (at offset %" PRIu32 ")%s%s\n", archiveName, reader.sfxOffset,
                properties.empty() ? "" : ",", properties.c_str());
    if (reader.sfxOffset > 0) {
        // An installer: what its module is, read from the file itself.
        std::vector<uint8_t> module(reader.sfxOffset);
        std::ifstream in(archiveName, std::ios::binary);
        // A short read prints no Module line at all.
        if (in.read(reinterpret_cast<char*>(module.data()), static_cast<std::streamsize>(module.size())))
            std::printf("Module: %s\n", describeModule(module).c_str());
    }
    std::string comment;
    if (reader.hasComment && readCommentForOutput(reader, &comment)) {
        std::printf("Comment:\n%s", comment.c_str());
        // A newline is added when the comment lacks its own, and then a blank line separates it
        // from the table.
        if (!comment.empty() && comment.back() != '\n') std::printf("\n");
        std::printf("\n");
    }

    std::printf("%-10s %12s %12s %5s  %-27s %-8s %-4s %-5s %s\n", "Attributes", "Size", "Packed", "Ratio",
                "Modified", "CRC32", "Meth", "Flags", "Name");
    uint64_t totalSize = 0, totalPacked = 0;
    unsigned files = 0, folders = 0;
    // A non-solid entry is probed to set this flag. An entry with ENTRY_SOLID keeps the previous
    // value.
    bool lastPpm = false;  // a solid entry goes on with the coder of the one before
    while (reader.isOpen() && reader.readBlock() != 0) {
        if (reader.currentType == zel::BLOCK_END) break;
        if (reader.currentType == zel::BLOCK_FILE) {
            const zel::EntryHeader& e = reader.file;
            const bool dir = zel::isDirectoryEntry(e);
            char ratio[8] = "-";
            // The ratio is packed bytes per 100 unpacked, capped at 999 to fit the buffer. For
            // example, 300 of 1000 gives "30%". Folders and empty files show "-".
            if (!dir && e.unpackSize64 > 0)
                std::snprintf(ratio, sizeof ratio, "%u%%",
                              static_cast<unsigned>(e.packSize64 * 100 / e.unpackSize64 > 999 ? 999
                                                    : e.packSize64 * 100 / e.unpackSize64));
            // "m" plus the method digit, with "?" for a method byte that is not a digit.
            char method[4] = {'m', static_cast<char>(e.method >= '0' && e.method <= '9' ? e.method : '?'), 0};
            // -- PPM: "mp" when the data starts with a PPM block header --
            if (!dir && e.method != '0') {
                if (!(e.flags & zel::ENTRY_SOLID)) lastPpm = startsWithPpmBlock(archiveName, reader, e);
                if (lastPpm) method[1] = 'p';
            }
            // -- end of PPM --
            std::printf("%-10s %12" PRIu64 " %12" PRIu64 " %5s  %-27s %08" PRIX32 " %-4s %-5s %s\n",
                        attributeText(e).c_str(), e.unpackSize64, e.packSize64, ratio, timeText(e.modified).c_str(),
                        e.dataCrc, method, flagText(e, reader.isSolid).c_str(), entryName(e).c_str());
            if (dir) {
                folders++;
            } else {
                files++;
                totalSize += e.unpackSize64;
                totalPacked += e.packSize64;
            }
        } else if (reader.currentType == zel::BLOCK_SERVICE && std::strcmp(reader.service.name, "CMT") != 0) {
            std::printf("%-10s %12" PRIu64 " %12" PRIu64 " %5s  %-27s %08" PRIX32 " m%c   %-5s <%s>\n", "service",
                        reader.service.unpackSize64, reader.service.packSize64, "", "", reader.service.dataCrc,
                        reader.service.method, "-", reader.service.name);
        }
        // Every block is skipped past here. The loop ends at the end block, when readBlock returns
        // 0, or once the reader is closed.
        reader.seekToNextBlock();
    }
    // Only files count toward the sizes, and folders are counted apart.
    std::printf("%u files, %u folders, %" PRIu64 " bytes, %" PRIu64 " packed\n", files, folders, totalSize,
                totalPacked);
    // The exit code is whatever the engine recorded while reading.
    return zel::errorState.code;
}

}  // namespace zelpak
