// Time helpers shared by the Linux backends.
#pragma once
#include <time.h>

#include "sys/file_time.h"

namespace zel {

// out[0] access, out[1] modification, for futimens / utimensat; an absent
// or unset time becomes UTIME_OMIT.
void toTimespecPair(const LocalDateTime* modified, const LocalDateTime* accessed, struct timespec out[2]);

// A system time as a UTC file time.
FileTime fileTimeFromTimespec(const struct timespec& ts);

}  // namespace zel
