// Makes the seed inputs of the fuzz targets (fuzz/make_seeds.sh drives it):
//
//   seed_maker files DIR          sample files for zelpak to pack: text, x86-like
//                                 code, 8- and 16-bit waves, a bitmap, records
//   seed_maker lz DIR ARCHIVE...  the packed streams of the archives' entries in
//                                 lz_fuzz's layout (a solid pair as one input)
//   seed_maker ppm DIR ARCHIVE... the PPM streams among them in ppm_fuzz's raw
//                                 layout, and texts in its encode layout
//   seed_maker comment DIR ARCHIVE...  comment_fuzz's layouts 0-2 of each archive:
//                                 the whole file, what follows the archive block,
//                                 and each "CMT" block
//   seed_maker volumes FILE V1 V2  comment_fuzz's volume pair layout from two
//                                 volumes of a set
//   seed_maker filter DIR         records of every standard filter followed by
//                                 a flush, and their byte code run directly, in
//                                 filter_fuzz's layout
//   seed_maker write DIR          archives for extract_write_fuzz: folders,
//                                 times, attributes and Unix modes, names met
//                                 twice (replace questions), a file in the way
//                                 of a folder and the reverse, names that try
//                                 to leave the destination, deep paths, wide
//                                 names, service data after entries, broken data
//
// Archives with encrypted headers are skipped by lz and ppm (their blocks
// cannot be walked without the key), as are encrypted and stored entries.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "archive/archive_format.h"
#include "archive/block_decode.h"
#include "pack/archive_writer.h"
#include "pack/filter_programs.h"
#include "pack/lz_pack_method.h"
#include "pack/filter_record_writer.h"
#include "support/sample_data.h"
#include "unpack/standard_filters.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const Bytes& b) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

std::string baseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One packed entry of an archive.
struct Packed {
    Bytes data;
    uint32_t unpackSize;
    int version;
    bool solid;
};

// The packed, unencrypted entries of an archive, in order; empty when its
// blocks cannot be walked.
std::vector<Packed> packedEntries(const Bytes& a) {
    std::vector<Packed> out;
    size_t pos = 0;
    while (pos + zel::MARKER_SIZE <= a.size() && std::memcmp(&a[pos], zel::MARKER, zel::MARKER_SIZE) != 0) pos++;
    pos += zel::MARKER_SIZE;
    zel::EntryHeader e{};
    while (pos + zel::BLOCK_HEADER_SIZE <= a.size()) {
        zel::BlockHeader common;
        decodeBlockHeader(&a[pos], &common);
        if (common.headerSize < zel::BLOCK_HEADER_SIZE || pos + common.headerSize > a.size()) break;
        uint64_t dataSize = 0;
        if (common.blockType == zel::BLOCK_ARCHIVE) {
            if (common.flags & zel::ARCHIVE_ENCRYPTED_HEADERS) break;
        } else if (common.blockType == zel::BLOCK_FILE || common.blockType == zel::BLOCK_SERVICE) {
            size_t fieldsEnd = 0;
            if (!decodeEntryHeader(&a[pos], common.headerSize, &e, &fieldsEnd)) break;
            dataSize = e.packSize64;
            const size_t start = pos + common.headerSize;
            if (common.blockType == zel::BLOCK_FILE && e.method != '0' && !(e.flags & zel::ENTRY_ENCRYPTED) &&
                dataSize <= a.size() - start)
                out.push_back({Bytes(a.begin() + long(start), a.begin() + long(start + dataSize)), e.unpackSize,
                               e.unpackVersion, (e.flags & zel::ENTRY_SOLID) != 0});
        } else if (common.blockType == zel::BLOCK_END) {
            break;
        } else if (common.flags & zel::BLOCK_WITH_DATA) {
            dataSize = zel::get32(&a[pos + zel::BLOCK_HEADER_SIZE]);
        }
        pos += common.headerSize + dataSize;
    }
    zel::releaseEntryHeader(&e);
    return out;
}

// lz_fuzz: byte 0 the version (bit 0: 36) and a solid second file (bit 1),
// bytes 1-3 the unpacked size, byte 4 the first file's share of the rest.
Bytes lzInput(const Packed& first, const Packed* second) {
    Bytes in(5);
    in[0] = static_cast<uint8_t>((first.version >= 36 ? 1 : 0) | (second ? 2 : 0));
    const uint32_t size = first.unpackSize > 0xFFFFFF ? 0xFFFFFF : first.unpackSize;
    in[1] = static_cast<uint8_t>(size >> 16);
    in[2] = static_cast<uint8_t>(size >> 8);
    in[3] = static_cast<uint8_t>(size);
    in.insert(in.end(), first.data.begin(), first.data.end());
    if (second) {
        in.insert(in.end(), second->data.begin(), second->data.end());
        const size_t total = first.data.size() + second->data.size();
        in[4] = static_cast<uint8_t>(total ? (first.data.size() * 256 + total - 1) / total : 0);
    }
    return in;
}

int makeLz(const std::string& dir, int argc, char** argv) {
    for (int i = 0; i < argc; i++) {
        const std::vector<Packed> entries = packedEntries(readFile(argv[i]));
        const std::string stem = dir + "/" + baseName(argv[i]);
        for (size_t k = 0; k < entries.size() && k < 4; k++) {
            writeFile(stem + "-" + std::to_string(k), lzInput(entries[k], nullptr));
            if (k + 1 < entries.size() && entries[k + 1].solid)
                writeFile(stem + "-solid" + std::to_string(k), lzInput(entries[k], &entries[k + 1]));
        }
    }
    return 0;
}

int makePpm(const std::string& dir, int argc, char** argv) {
    for (int i = 0; i < argc; i++) {
        const std::vector<Packed> entries = packedEntries(readFile(argv[i]));
        for (size_t k = 0; k < entries.size() && k < 4; k++) {
            // A PPM block starts with its top bit set.
            if (entries[k].data.size() < 3 || !(entries[k].data[0] & 0x80)) continue;
            Bytes in{0};
            in.insert(in.end(), entries[k].data.begin(), entries[k].data.end());
            writeFile(dir + "/" + baseName(argv[i]) + "-" + std::to_string(k), in);
        }
    }
    // Encode layout: byte 0 odd (bits 1-3: no damage, bits 4-5: runs and
    // matches), byte 1 the order less 2, then the text.
    const char* text =
        "The quick brown fox jumps over the lazy dog. The quick brown fox jumps over the lazy dog again, "
        "and again: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa the lazy dog sleeps, the quick brown fox "
        "jumps over the lazy dog. The quick brown fox jumps over the lazy dog.\n";
    const struct {
        uint8_t mode, order;
    } kinds[] = {{0x01, 0}, {0x01, 4}, {0x31, 14}, {0x11, 62}};
    for (const auto& k : kinds) {
        Bytes in{k.mode, k.order};
        in.insert(in.end(), text, text + std::strlen(text));
        writeFile(dir + "/encode-" + std::to_string(k.mode) + "-" + std::to_string(k.order), in);
    }
    return 0;
}

// Offset just after the archive block, or 0 when there is none.
size_t afterArchiveBlock(const Bytes& a) {
    size_t pos = 0;
    while (pos + zel::MARKER_SIZE <= a.size() && std::memcmp(&a[pos], zel::MARKER, zel::MARKER_SIZE) != 0) pos++;
    pos += zel::MARKER_SIZE;
    if (pos + zel::BLOCK_HEADER_SIZE > a.size()) return 0;
    zel::BlockHeader common;
    decodeBlockHeader(&a[pos], &common);
    return common.blockType == zel::BLOCK_ARCHIVE && pos + common.headerSize <= a.size() ? pos + common.headerSize : 0;
}

int makeComment(const std::string& dir, int argc, char** argv) {
    for (int i = 0; i < argc; i++) {
        const Bytes a = readFile(argv[i]);
        const std::string stem = dir + "/" + baseName(argv[i]);
        Bytes whole{0};
        whole.insert(whole.end(), a.begin(), a.end());
        writeFile(stem + "-0", whole);
        size_t pos = afterArchiveBlock(a);
        if (pos == 0) continue;
        Bytes rest{1};
        rest.insert(rest.end(), a.begin() + long(pos), a.end());
        writeFile(stem + "-1", rest);
        // Each service block with its data.
        zel::EntryHeader e{};
        while (pos + zel::BLOCK_HEADER_SIZE <= a.size()) {
            zel::BlockHeader common;
            decodeBlockHeader(&a[pos], &common);
            size_t fieldsEnd = 0;
            if (common.headerSize < zel::BLOCK_HEADER_SIZE || pos + common.headerSize > a.size() ||
                (common.blockType != zel::BLOCK_FILE && common.blockType != zel::BLOCK_SERVICE) ||
                !decodeEntryHeader(&a[pos], common.headerSize, &e, &fieldsEnd) ||
                e.packSize64 > a.size() - pos - common.headerSize)
                break;
            const size_t end = pos + common.headerSize + size_t(e.packSize64);
            if (common.blockType == zel::BLOCK_SERVICE) {
                Bytes block{2};
                block.insert(block.end(), a.begin() + long(pos), a.begin() + long(end));
                writeFile(stem + "-2", block);
            }
            pos = end;
        }
        zel::releaseEntryHeader(&e);
    }
    return 0;
}

// Layout 3: byte 0 is 3, byte 1 the first volume's share, then what follows
// the archive block of each volume.
int makeVolumePair(const std::string& path, const char* first, const char* second) {
    const Bytes a = readFile(first), b = readFile(second);
    const size_t pa = afterArchiveBlock(a), pb = afterArchiveBlock(b);
    if (pa == 0 || pb == 0) return 1;
    const size_t na = a.size() - pa, total = na + b.size() - pb;
    size_t share = total ? (na * 256 + total - 1) / total : 0;
    if (share > 255) share = 255;
    Bytes in{3, static_cast<uint8_t>(share)};
    in.insert(in.end(), a.begin() + long(pa), a.end());
    in.insert(in.end(), b.begin() + long(pb), b.end());
    writeFile(path, in);
    return 0;
}

void putWord(Bytes& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}

int makeFilter(const std::string& dir) {
    using namespace zel;
    const struct {
        uint32_t type, parameter;
    } kinds[] = {{X86_CALLS, 0},   {X86_CALLS_JUMPS, 0}, {IA64_BRANCHES, 0},   {RGB_PREDICT, 3 * 16},
                 {AUDIO_PREDICT, 2}, {DELTA_CHANNELS, 3}, {UPPERCASE_ESCAPE, 0}};
    for (const auto& k : kinds) {
        const Bytes& code = standardProgram(k.type);
        const uint32_t length = 0x1000;
        // Ops 0 (a record, as the packer writes it) and 2 (decode that far
        // and flush), twice: the second record names the kept program.
        Bytes in;
        FilterRecordEncoder encoder;
        encoder.reset();
        for (int round = 0; round < 2; round++) {
            FilterBlock block{uint64_t(round) * length, length, k.type, k.parameter};
            Bytes record = encoder.record(block, uint64_t(round) * length);
            if (record.empty()) {
                // No program of the packer's own: the record sends the
                // decoder's recognised code, if any.
                FilterRecordFields fields;
                fields.sendNumber = true;
                fields.numberField = 0;
                fields.sendLength = true;
                fields.blockLength = length;
                if (!code.empty()) fields.code = code;
                else fields.code = {0};
                record = writeFilterRecord(fields);
            }
            in.push_back(0);
            in.insert(in.end(), record.begin(), record.end());
            in.push_back(2);
            putWord(in, length);
        }
        writeFile(dir + "/record-" + std::to_string(k.type), in);

        // Op 3: the byte code run directly (op bit 4: then natively as type
        // R5 & 7), registers R0-R6 from the input, R7 the memory size (bit 3).
        if (code.empty()) continue;
        Bytes direct{static_cast<uint8_t>(0x3 | 0x8 | 0x10), static_cast<uint8_t>((code.size() - 1) / 4)};
        direct.insert(direct.end(), code.begin(), code.begin() + long((code.size() - 1) / 4 * 4 + 1));
        const uint32_t regs[8] = {0, length, 0x1000, k.parameter, length, k.type, 0, 0};
        for (uint32_t r : regs) putWord(direct, r);
        writeFile(dir + "/program-" + std::to_string(k.type), direct);
    }
    return 0;
}

Bytes text(size_t n) {
    static const char* words[] = {"the ",   "archive ", "module ", "installer ", "reads ", "its ",   "script ",
                                  "and ",   "writes ",  "files ",  "into ",      "a ",     "folder ", ".\n"};
    std::mt19937 rng(7);
    Bytes b;
    while (b.size() < n) {
        const char* w = words[rng() % (sizeof words / sizeof *words)];
        b.insert(b.end(), w, w + std::strlen(w));
    }
    b.resize(n);
    return b;
}

Bytes wav8(size_t frames) {
    Bytes b = zel::test::wavStereo16(frames / 2);
    // Same header, one 8-bit channel.
    b[22] = 1;
    b[32] = 1;
    b[34] = 8;
    for (size_t i = 44; i < b.size(); i++) b[i] = static_cast<uint8_t>(128 + 100 * std::sin(double(i) / 9));
    return b;
}

Bytes records(size_t count) {
    Bytes b;
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t fields[3] = {1000 + i * 3, 0x5000 - i * 7, i * i};
        for (uint32_t f : fields)
            for (int s = 0; s < 32; s += 8) b.push_back(static_cast<uint8_t>(f >> s));
    }
    return b;
}

int makeFiles(const std::string& dir) {
    std::mt19937 rng(11);
    writeFile(dir + "/text.txt", text(3000));
    writeFile(dir + "/code.bin", zel::test::x86LikeCode(rng, 4096));
    writeFile(dir + "/sound16.wav", zel::test::wavStereo16(1024));
    writeFile(dir + "/sound8.wav", wav8(3000));
    writeFile(dir + "/image.bmp", zel::test::bmpFile(32, 24));
    writeFile(dir + "/records.bin", records(300));
    Bytes small = text(40);
    writeFile(dir + "/small.txt", small);
    return 0;
}

// One entry of a writing seed: a file (data) or a folder.
struct WriteItem {
    std::string name;  // '\\' between the parts; UTF-8
    std::string data;
    bool folder;
    uint8_t hostOs;
    uint32_t attributes;  // 0: 0x10 or 0x20
    std::vector<std::pair<std::string, std::string>> services;  // name, stream or data after the entry

    WriteItem(std::string n, std::string d, bool isFolder = false, uint8_t host = zel::HOST_WINDOWS,
              uint32_t attr = 0)
        : name(std::move(n)), data(std::move(d)), folder(isFolder), hostOs(host), attributes(attr) {}
};

std::u16string utf16(const std::string& s) {
    std::u16string w;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        uint32_t cp = c;
        int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        if (n > 1) cp = c & (0x3F >> (n - 1));
        for (int k = 1; k < n && i + k < s.size(); k++) cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        i += static_cast<size_t>(n);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            w.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            w.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            w.push_back(static_cast<char16_t>(cp));
        }
    }
    return w;
}

Bytes writeSeed(const std::vector<WriteItem>& items, zel::WriterOptions options = {}) {
    zel::MemorySink sink;
    zel::ArchiveWriter w(&sink, options);
    w.begin();
    int n = 0;
    for (const WriteItem& it : items) {
        zel::EntryInfo info;
        info.name = utf16(it.name);
        info.isDirectory = it.folder;
        info.hostOs = it.hostOs;
        info.attributes = it.attributes ? it.attributes : it.folder ? 0x10 : 0x20;
        info.modified = zel::LocalDateTime{2001 + n, 1 + n % 12, 1 + n % 28, n % 24, n % 60, 7, 0, 0, 0};
        info.created = zel::LocalDateTime{1999, 12, 31, 23, 59, 58, 0, 0, 0};
        info.accessed = zel::LocalDateTime{2024, 2, 29, 12, 0, 0, 0, 0, 0};
        n++;
        zel::MemorySource src(it.data.data(), it.data.size());
        if (!w.addEntry(info, &src)) std::fprintf(stderr, "seed_maker: %s: %s\n", it.name.c_str(), w.lastError());
        for (const auto& [type, text] : it.services) {
            Bytes stream;
            if (type == "STM")
                for (char16_t c : utf16(text)) stream.push_back(static_cast<uint8_t>(c)), stream.push_back(c >> 8);
            const Bytes data(text.begin(), text.end());
            w.addService(type.c_str(), data, 0, stream);
        }
    }
    w.finish();
    return sink.bytes;
}

int makeWrite(const std::string& dir) {
    using Items = std::vector<WriteItem>;
    const std::string body = "file data\n";
    const WriteItem plain{"plain.txt", body};
    // Folders with times and attributes, a read-only file and folder.
    writeFile(dir + "/folders", writeSeed({{"a", "", true},
                                          {"a\\b", "", true},
                                          {"a\\b\\c.txt", body},
                                          {"a\\ro.txt", body, false, zel::HOST_WINDOWS, 0x21},
                                          {"rodir", "", true, zel::HOST_WINDOWS, 0x11},
                                          {"rodir\\in.txt", body},
                                          {"hidden.txt", body, false, zel::HOST_WINDOWS, 0x26}}));
    // Unix modes: plain, read-only, none at all, a folder without rights.
    writeFile(dir + "/unix", writeSeed({{"u", "", true, zel::HOST_UNIX, 040755},
                                       {"u\\exec.sh", "#!/bin/sh\n", false, zel::HOST_UNIX, 0100755},
                                       {"u\\ro", body, false, zel::HOST_UNIX, 0100400},
                                       {"u\\none", body, false, zel::HOST_UNIX, 0100000},
                                       {"shut", "", true, zel::HOST_UNIX, 040000},
                                       {"shut\\in", body, false, zel::HOST_UNIX, 0100644}}));
    // Names met twice: the replace question, its answers and the siblings.
    writeFile(dir + "/twice", writeSeed({plain,
                                        {"d\\same.txt", "first"},
                                        {"plain.txt", "second version"},
                                        {"d\\same.txt", "second"},
                                        {"plain.txt", "third"},
                                        {"ro.txt", body, false, zel::HOST_WINDOWS, 0x21},
                                        {"ro.txt", "replaced read-only"}}));
    // A file where a folder goes and a folder where a file goes.
    writeFile(dir + "/in-the-way", writeSeed({{"x", body},
                                             {"x", "", true},
                                             {"y", "", true},
                                             {"y", body},
                                             {"f", body},
                                             {"f\\g.txt", body},
                                             {"f\\bad*name?.txt", body},
                                             {"y\\z.txt", body}}));
    // Names that try to leave the destination; each must land inside it.
    writeFile(dir + "/escape", writeSeed({{"..\\up.txt", body},
                                         {"..\\..\\canary\\canary", body},
                                         {"\\abs.txt", body},
                                         {"/abs2.txt", body},
                                         {"C:\\drive.txt", body},
                                         {"C:drive2.txt", body},
                                         {"\\\\server\\share\\unc.txt", body},
                                         {"a\\..\\..\\dots.txt", body},
                                         {"a/../../slash.txt", body},
                                         {".\\.\\..\\x", body},
                                         {"..", "", true},
                                         {"...\\three.txt", body},
                                         {"bad*name?.txt", body},
                                         {"colon:stream.txt", body},
                                         {"ctl\x01.txt", body}}));
    // A deep path (past the tree deletion's depth) and a long name.
    std::string deep;
    for (int i = 0; i < 300; i++) deep += "d\\";
    writeFile(dir + "/deep", writeSeed({{deep + "leaf.txt", body},
                                       {std::string(250, 'n') + ".txt", body},
                                       {deep + std::string(390, 'p'), body}}));
    // Wide names, stored as UTF-8 and in the packed form.
    const Items wide = {{"k\xc3\xa4se\\\xe2\x82\xac.txt", body}, {"\xf0\x9f\x98\x80", body}, plain};
    writeFile(dir + "/wide", writeSeed(wide));
    zel::WriterOptions utf8;
    utf8.utf8Names = true;
    writeFile(dir + "/wide-utf8", writeSeed(wide, utf8));
    // Service data after entries: streams, a security descriptor, "AV".
    WriteItem host{"host.txt", body};
    host.services = {{"STM", ":extra:$DATA"}, {"STM", "..\\out"}, {"ACL", "descriptor"}};
    WriteItem folderHost{"host", "", true};
    folderHost.services = {{"STM", ":s"}};
    WriteItem av{"before-av.txt", body};
    av.services = {{"AV", "sign"}};
    writeFile(dir + "/services", writeSeed({host, folderHost, av, plain}));
    // Data that fails its check (kept or deleted), compressed and solid, and
    // encrypted with the fuzz shell's password.
    Bytes broken = writeSeed({plain, {"broken.txt", "data to be damaged"}, {"after.txt", body}});
    for (size_t i = 0; i + 4 < broken.size(); i++)
        if (std::memcmp(&broken[i], "dama", 4) == 0) broken[i] ^= 0x55;
    writeFile(dir + "/broken", broken);
    zel::LzPackMethod lz(3);
    zel::WriterOptions solid;
    solid.method = &lz;
    solid.solid = true;
    const Bytes t = text(500);
    const std::string words(t.begin(), t.end());
    writeFile(dir + "/solid-twice", writeSeed({plain, {"plain.txt", words}, {"t.txt", words}}, solid));
    zel::WriterOptions crypt;
    crypt.password = "x";
    writeFile(dir + "/crypt-twice", writeSeed({plain, plain, {"e\\f.txt", body, false, zel::HOST_UNIX, 0100600}}, crypt));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: seed_maker files|lz|ppm|comment|filter|write DIR [ARCHIVE...] | volumes FILE V1 V2\n");
        return 2;
    }
    const std::string what = argv[1], dir = argv[2];
    if (what == "files") return makeFiles(dir);
    if (what == "lz") return makeLz(dir, argc - 3, argv + 3);
    if (what == "ppm") return makePpm(dir, argc - 3, argv + 3);
    if (what == "filter") return makeFilter(dir);
    if (what == "write") return makeWrite(dir);
    if (what == "comment") return makeComment(dir, argc - 3, argv + 3);
    if (what == "volumes" && argc == 5) return makeVolumePair(dir, argv[3], argv[4]);
    std::fprintf(stderr, "seed_maker: unknown kind %s\n", what.c_str());
    return 2;
}
