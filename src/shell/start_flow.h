// What the start dialog does, apart from drawing it: shared by the faces.
#pragma once
#include <cstdint>

namespace zel {

// Percentage of done over total for a progress bar, on 32-bit values.
uint32_t percentOf(uint32_t done, uint32_t total);

// The message that sums up a run that showed errors, chosen by its code.
int summaryMessageId(int exitCode);

}  // namespace zel
