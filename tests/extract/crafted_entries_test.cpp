// Entries the writer does not make by itself, built field by field:
// encrypted data, volume labels, versioned entries, Unix hosts.
#include <gtest/gtest.h>

#include <filesystem>

#include "crypt/aes128.h"
#include "extract_fixture.h"
#include "pack/block_encode.h"
#include "pack/crypt_encryptor.h"
#include "unpack/crc32.h"

namespace zel::test {
namespace {

namespace fs = std::filesystem;

// CRC-32 as stored in dataCrc: the running value starts at all ones and is inverted at the end.
uint32_t crcOf(const std::string& data) { return ~crc32Update(0xFFFFFFFFu, data.data(), data.size()); }

// A stored file entry with the given fields; the data as given (already
// encrypted when the entry is).
Item raw(EntryBlock b, const std::string& name, const std::string& data, const std::string& packed) {
    // The lambda is mutable because it fills in its own copy of b; sizes and CRC come from the
    // plain data, while packSize and the bytes after the header come from packed, so an encrypted
    // entry can store more bytes than it unpacks to. writeRaw puts the bytes in as they are,
    // without the writer's own encoding.
    return step([=](ArchiveWriter& w) mutable {
        b.nameField.assign(name.begin(), name.end());
        b.unpackSize = data.size();
        b.packSize = packed.size();
        b.dataCrc = crcOf(data);
        std::vector<uint8_t> bytes = encodeEntryHeader(b);
        bytes.insert(bytes.end(), packed.begin(), packed.end());
        return w.writeRaw(bytes);
    });
}

// Stored entry whose packed bytes are the data itself.
Item plain(EntryBlock b, const std::string& name, const std::string& data) { return raw(b, name, data, data); }

// Encrypts with a fixed salt of 0x10 to 0x17: the data is padded with zero bytes up to
// encryptedSize, then encrypted in place with a key made from the password, salt and version. The
// CRC stays that of the plain data, so a wrong key shows up as a CRC failure.
Item encrypted(const std::string& name, const std::string& data, const char* password, int version) {
    EntryBlock b;
    b.flags = ENTRY_ENCRYPTED;
    b.unpackVersion = static_cast<uint8_t>(version);
    b.hostOs = HOST_WINDOWS;
    b.attributes = 0x20;
    b.hasSalt = true;
    for (int i = 0; i < 8; i++) b.salt[i] = static_cast<uint8_t>(0x10 + i);
    std::string packed = data;
    packed.resize(encryptedSize(data.size()), '\0');
    Aes128Encryptor enc;
    EXPECT_TRUE(prepareEncryption(&enc, version, password, b.salt));
    encryptInPlace(&enc, &packed[0], static_cast<ptrdiff_t>(packed.size()));
    return raw(b, name, data, packed);
}

// One queued answer serves both entries, of versions 29 and 36: the list is empty afterwards, and
// both files come out right.
TEST_F(ExtractTest, EncryptedEntriesUseTheFirstPasswordForTheRun) {
    shell.passwords = {"secret"};
    int code = extract(buildArchive({encrypted("one.txt", "first secret text", "secret", 29),
                                     encrypted("two.txt", std::string(70000, 'q'), "secret", 36)}));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(readFile(out("one.txt")), "first secret text");
    EXPECT_EQ(readFile(out("two.txt")), std::string(70000, 'q'));
    EXPECT_TRUE(shell.passwords.empty());
}

// A wrong password still decrypts, but the CRC then fails: code 3, the error names the file as
// encrypted, and no partial file is left.
TEST_F(ExtractTest, WrongPasswordFailsTheCrcAsEncrypted) {
    shell.passwords = {"wrong"};
    EXPECT_EQ(extract(buildArchive({encrypted("one.txt", "first secret text", "secret", 36)})), 3);
    EXPECT_TRUE(errorSaid("CRC failed in the encrypted file one.txt (wrong password ?)"));
    EXPECT_FALSE(fileExists(out("one.txt")));
}

// No password is queued, so the shell refuses one: the run ends with code 1 at that entry, and
// two.txt after it is never written.
TEST_F(ExtractTest, RefusedPasswordStopsTheArchive) {
    int code = extract(buildArchive({encrypted("one.txt", "x", "secret", 36), file("two.txt", "2")}));
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(errorSaid("Wrong password for one.txt"));
    EXPECT_FALSE(fileExists(out("two.txt")));
}

// Attribute 0x08 on an MS-DOS host marks a volume label; "file.txt;2" is flagged ENTRY_VERSIONED.
// Only one normal message appears, so neither of them is announced or written.
TEST_F(ExtractTest, LabelsAndVersionedEntriesArePassedOverSilently) {
    EntryBlock label;
    label.hostOs = HOST_MSDOS;
    label.attributes = 0x08;
    EntryBlock versioned;
    versioned.flags = ENTRY_VERSIONED;
    versioned.hostOs = HOST_WINDOWS;
    versioned.attributes = 0x20;
    int code = extract(buildArchive({plain(label, "DISK1", ""), plain(versioned, "file.txt;2", "v2"),
                                     file("file.txt", "current")}));
    EXPECT_EQ(code, 0);
    ASSERT_EQ(shell.normals().size(), 1u);
    EXPECT_EQ(shell.normals()[0], "Extracting file.txt");
    EXPECT_EQ(readFile(out("file.txt")), "current");
    EXPECT_FALSE(fileExists(out("DISK1")));
}

// Version 20 with method '3' is rejected as an unknown method, while the same header with method
// '0' is extracted.
TEST_F(ExtractTest, UnknownVersionFromTheHeaderIsReported) {
    EntryBlock old;
    old.unpackVersion = 20;
    old.method = '3';
    old.hostOs = HOST_WINDOWS;
    old.attributes = 0x20;
    EntryBlock stored20 = old;
    stored20.method = '0';
    int code = extract(buildArchive({plain(old, "old.bin", "packed?"), plain(stored20, "stored20.bin", "fine")}));
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(errorSaid("Unknown method in old.bin"));
    EXPECT_FALSE(fileExists(out("old.bin")));
    // Stored data is accepted from any version.
    EXPECT_EQ(readFile(out("stored20.bin")), "fine");
}

#ifndef _WIN32
// 0100755 is a regular file with mode rwxr-xr-x and 04000 its setuid bit; 040555 is a folder with
// mode r-xr-xr-x; 0100444 is a read-only file. The backslash in "bin\\run.sh" puts run.sh inside
// bin.
TEST_F(ExtractTest, UnixHostEntriesKeepTheirPermissionBits) {
    EntryBlock exe;
    exe.hostOs = HOST_UNIX;
    exe.attributes = 0100755 | 04000;  // setuid is never applied
    EntryBlock ro;
    ro.hostOs = HOST_UNIX;
    ro.attributes = 0100444;
    EntryBlock dir;
    dir.hostOs = HOST_UNIX;
    dir.flags = ENTRY_DICT_BITS;
    dir.attributes = 040555;
    int code = extract(buildArchive({plain(dir, "bin", ""), plain(exe, "bin\\run.sh", "#!/bin/sh\n"),
                                     plain(ro, "notes.txt", "ro")}));
    EXPECT_EQ(code, 0);
    auto perms = [](const std::string& p) { return fs::status(p).permissions(); };
    EXPECT_NE(perms(out("bin/run.sh")) & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(perms(out("bin/run.sh")) & fs::perms::set_uid, fs::perms::none);
    EXPECT_EQ(perms(out("notes.txt")) & fs::perms::owner_write, fs::perms::none);
    // The folder stays writable for its owner.
    EXPECT_NE(perms(out("bin")) & fs::perms::owner_write, fs::perms::none);
}

// (The test reads the result by its UTF-8 name.)
TEST_F(ExtractTest, WideNamesAreUsedForTheOutput) {
    // Built through ArchiveWriter from a UTF-16 name with a backslash, so the entry carries a wide
    // name; the output must appear under its UTF-8 form, with the backslash as a folder.
    MemorySink sink;
    ArchiveWriter w(&sink, WriterOptions{});
    ASSERT_TRUE(w.begin());
    EntryInfo info;
    info.name = u"caf\u00e9\\\u65e5\u672c.txt";
    info.attributes = 0x20;
    std::string data = "wide";
    MemorySource src(data.data(), data.size());
    ASSERT_TRUE(w.addEntry(info, &src));
    ASSERT_TRUE(w.finish());
    EXPECT_EQ(extract(sink.bytes), 0);
    EXPECT_EQ(readFile(out("caf\xc3\xa9/\xe6\x97\xa5\xe6\x9c\xac.txt")), "wide");
    // Replacing it goes through a sibling named in the same wide folder.
    resetRunRecords();
    shell.replaceAnswers = {"Y"};
    // The second run finds the file in place and asks once; leftovers() of 0 shows that no sibling
    // file is left behind after the replacement.
    EXPECT_EQ(extract(sink.bytes), 0);
    EXPECT_EQ(shell.replaceAsked.size(), 1u);
    EXPECT_EQ(readFile(out("caf\xc3\xa9/\xe6\x97\xa5\xe6\x9c\xac.txt")), "wide");
    EXPECT_EQ(leftovers(), 0);
}
#endif

}  // namespace
}  // namespace zel::test
