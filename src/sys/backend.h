// What the portable code of sys/ and its platform backends share. Not for
// use outside src/sys/.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zel {

// 0-based day within the year for a valid date.
int dayOfYearOf(int year, int month, int day);

}  // namespace zel

#include "sys/file_time.h"

namespace zel {

// The file calls of each platform. Handles are the system's (a descriptor
// on Linux, a HANDLE on Windows), -1 when invalid. Names follow the
// wide-name rule.
intptr_t platformOpen(const char* name, const char16_t* wideName, bool update, bool shareWrite);
intptr_t platformCreate(const char* name, const char16_t* wideName);
bool platformRead(intptr_t handle, void* buffer, size_t size, size_t* got);
// All bytes or failure; written counts what went out before the failure.
bool platformWrite(intptr_t handle, const void* buffer, size_t size, size_t* written);
// origin 0 start, 1 current, 2 end; false on failure.
bool platformSeek(intptr_t handle, int64_t offset, int origin, int64_t* position);
bool platformSetEnd(intptr_t handle);
bool platformSetTimes(intptr_t handle, const LocalDateTime* modified, const LocalDateTime* created,
                      const LocalDateTime* accessed);
bool platformIsDevice(intptr_t handle);
bool platformClose(intptr_t handle);

}  // namespace zel
