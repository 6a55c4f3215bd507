// File times (the local-time record, UTC file times, DOS date and time) and
// file attributes by name.
#pragma once
#include <cstdint>

namespace zel {

// Local wall-clock time; year 0 means that no time is set.
struct LocalDateTime {
    int32_t year;
    int32_t month;      // 1..12
    int32_t day;        // 1..31
    int32_t hour;       // 0..23
    int32_t minute;     // 0..59
    int32_t second;     // 0..59
    int32_t remainder;  // below one second, in 100-ns units
    int32_t weekday;    // 0 (Sunday)..6; filled only by fromFileTime
    int32_t dayOfYear;  // 0-based; filled only by fromFileTime
};

// UTC time in 100-ns units since 1601-01-01.
using FileTime = uint64_t;

LocalDateTime fromFileTime(FileTime fileTime);
// A record that is not a valid date gives the platform's normalised value
// on Linux and 0 on Windows (the conversion is rejected there).
FileTime toFileTime(const LocalDateTime& time);
// 0 when year is 0, else toFileTime.
uint64_t toFileTime64(const LocalDateTime& time);
bool isLater(const LocalDateTime& a, const LocalDateTime& b);
bool sameTime(const LocalDateTime& a, const LocalDateTime& b);
bool isLaterOrEqual(const LocalDateTime& a, const LocalDateTime& b);
uint32_t toDosTime(const LocalDateTime& time);
LocalDateTime fromDosTime(uint32_t value);
bool isLeapYear(int year);
void clearTime(LocalDateTime& time);

// Attribute bits the system tests; all ones means "does not exist".
constexpr uint32_t ATTR_READONLY = 0x01;
constexpr uint32_t ATTR_HIDDEN = 0x02;
constexpr uint32_t ATTR_SYSTEM = 0x04;
constexpr uint32_t ATTR_DIRECTORY = 0x10;
constexpr uint32_t ATTR_ARCHIVE = 0x20;
constexpr uint32_t ATTR_NORMAL = 0x80;
constexpr uint32_t ATTR_REPARSE_POINT = 0x400;
constexpr uint32_t ATTR_INVALID = 0xFFFFFFFFu;

// Name pairs: the wide name is used when it is non-empty and
// wideNamesAvailable holds; wideName may be null.
//
// Linux: read-only = no write permission bit; a directory has 0x10, other
// files 0x20; a symbolic link carries 0x400 (and 0x10 when it points to a
// directory), as the Windows file system reports links.
uint32_t getAttributes(const char* name, const char16_t* wideName);
// Linux: read-only clears every write bit; otherwise the user's write bit
// is restored.
bool setAttributes(const char* name, const char16_t* wideName, uint32_t attributes);
bool clearAttributes(const char* name, const char16_t* wideName);
bool isDirectoryAttribute(uint32_t attributes);

// Sets the permission bits of a file made from an entry stored by a Unix
// host: (mode & 0777) with the process umask applied; never setuid, setgid
// or sticky bits. Does nothing on Windows (returns true).
bool setUnixPermissions(const char* name, const char16_t* wideName, uint32_t mode);

// Sets the times of a file or directory that is not open, by the 8-bit
// name. null or year-0 times stay unchanged. Linux has no settable creation
// time: created is ignored there.
void setTimesByName(const char* name, const LocalDateTime* modified, const LocalDateTime* created,
                    const LocalDateTime* accessed);

}  // namespace zel
