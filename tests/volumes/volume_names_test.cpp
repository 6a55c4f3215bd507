// Names of the next volume in both schemes, and where the volume number is.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "archive/volumes.h"
#include "pack/volume_writer.h"

namespace zel {
namespace {

// Copies the name into a buffer of VOLUME_NAME_CAPACITY bytes and lets buildNextVolumeName rewrite
// it in place, so each name given here must fit that buffer with its terminator. A refused build
// is reported with the input name.
std::string next(const std::string& name, bool extensionScheme) {
    char buffer[VOLUME_NAME_CAPACITY];
    std::strcpy(buffer, name.c_str());
    EXPECT_TRUE(buildNextVolumeName(buffer, extensionScheme)) << name;
    return buffer;
}

// Traced from the cases: the two digits after the dot count up and carry into the letter before
// them, so "t99" becomes "u00" and "999" becomes "A00". An extension that is not a letter and two
// digits, such as "exe" or "sfx", or no extension at all, gives "t00". Only a dot after the last
// backslash starts the extension, so "dir.v1\\setup" gains ".t00" and "a.b.zip" keeps "a.b".
TEST(VolumeNames, ExtensionScheme) {
    const struct {
        const char* from;
        const char* to;
    } cases[] = {
        {"name.tav", "name.t00"},   {"name.t00", "name.t01"},     {"name.t09", "name.t10"},
        {"name.t99", "name.u00"},   {"name.999", "name.A00"},     {"setup.exe", "setup.t00"},
        {"SETUP.EXE", "SETUP.t00"}, {"setup.sfx", "setup.t00"},   {"setup.", "setup.t00"},
        {"setup", "setup.t00"},     {"dir.v1\\setup", "dir.v1\\setup.t00"},
        {"a.b.zip", "a.b.z00"},     {"x.t", "x.t00"},
    };
    for (const auto& c : cases) EXPECT_EQ(next(c.from, true), c.to) << c.from;
}

// The number counts up with carry and may grow, so "09" becomes "10" and "99" becomes "100". Text
// after the number, such as "of3", stays, and the result always ends in ".tav".
TEST(VolumeNames, NumberedScheme) {
    const struct {
        const char* from;
        const char* to;
    } cases[] = {
        {"name.part1.tav", "name.part2.tav"},
        {"setup.part1.exe", "setup.part2.tav"},
        {"x.part9.tav", "x.part10.tav"},
        {"x.part99.tav", "x.part100.tav"},
        {"x.part09.tav", "x.part10.tav"},
        {"name.part1of3.tav", "name.part2of3.tav"},
        {"backup2010.part07.tav", "backup2010.part08.tav"},
        // No digit at all: the first character of the name is counted up.
        {"setup.exe", "tetup.tav"},
        {"9.tav", "10.tav"},
        // The number is looked for in the name part only, never in a folder.
        {"C:\\v2\\setup.exe", "C:\\v2\\tetup.tav"},
        {"/tmp/v2/setup", "/tmp/v2/tetup.tav"},
        {"C:\\v2\\x.part1.tav", "C:\\v2\\x.part2.tav"},
    };
    for (const auto& c : cases) EXPECT_EQ(next(c.from, false), c.to) << c.from;
}

// The result is an offset into the string. For "backup2010.part07.tav" it is 16, the "7" of "07",
// not the "2010" before it. Without a digit in the name part, it is the start of that part: 0 for
// "setup.tav" and "", and 5 for "dir9\\setup.tav", because the folder's digit is skipped.
TEST(VolumeNames, VolumeNumberPosition) {
    EXPECT_EQ(findVolumeNumber("name.part1of3.tav"), std::strlen("name.part"));
    EXPECT_EQ(findVolumeNumber("backup2010.part07.tav"), std::strlen("backup2010.part0"));
    EXPECT_EQ(findVolumeNumber("setup.tav"), 0u);
    EXPECT_EQ(findVolumeNumber("dir9\\setup.tav"), std::strlen("dir9\\"));
    EXPECT_EQ(findVolumeNumber(""), 0u);
    EXPECT_EQ(findVolumeNumber("dir\\"), std::strlen("dir\\"));
}

// VOLUME_NAME_CAPACITY - 1 letters fill the buffer, so the ".t00" suffix has no room, and the
// build fails without touching the text. The second name is all nines up to ".tav", so counting up
// adds a digit that does not fit.
TEST(VolumeNames, NameTooLongForTheBufferIsRefused) {
    char buffer[VOLUME_NAME_CAPACITY];
    std::memset(buffer, 'a', sizeof buffer - 1);
    buffer[sizeof buffer - 1] = 0;
    EXPECT_FALSE(buildNextVolumeName(buffer, true));
    EXPECT_EQ(std::strlen(buffer), sizeof buffer - 1) << "unchanged";
    std::memset(buffer, '9', sizeof buffer - 5);
    std::strcpy(buffer + sizeof buffer - 5, ".tav");
    EXPECT_FALSE(buildNextVolumeName(buffer, false));
}

// "dir.x/setup" has no extension because its dot is in the folder, so ".part1" is appended. A size
// is decimal with at most one suffix letter in either case, and each letter is a power of 1024:
// "64k" is 64 * 1024 = 65536. An empty string, a lone suffix, "kb" and a number beyond 64 bits all
// give 0.
TEST(VolumeNames, PackerNamesAndSizes) {
    EXPECT_EQ(firstVolumeName("set.tav", false), "set.tav");
    EXPECT_EQ(firstVolumeName("set.tav", true), "set.part1.tav");
    EXPECT_EQ(firstVolumeName("dir.x/setup", true), "dir.x/setup.part1");
    EXPECT_EQ(parseVolumeSize("100"), 100u);
    EXPECT_EQ(parseVolumeSize("64k"), 65536u);
    EXPECT_EQ(parseVolumeSize("2M"), 2u << 20);
    EXPECT_EQ(parseVolumeSize("1g"), 1ull << 30);
    EXPECT_EQ(parseVolumeSize(""), 0u);
    EXPECT_EQ(parseVolumeSize("k"), 0u);
    EXPECT_EQ(parseVolumeSize("10kb"), 0u);
    EXPECT_EQ(parseVolumeSize("99999999999999999999"), 0u);
}

}  // namespace
}  // namespace zel
