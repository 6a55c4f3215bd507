// What the portable code of sys/ and its platform backends share. Not for
// use outside src/sys/.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zel {

// 0-based day within the year for a valid date.
int dayOfYearOf(int year, int month, int day);

}  // namespace zel
