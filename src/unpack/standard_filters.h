// The standard filters: seven programs that occur so often that the filter
// machine runs them as native code. A program is recognised by the length
// and CRC-32 of its byte code.
#pragma once
#include <cstdint>

namespace zel {

enum StandardFilterType : uint32_t {
    FILTER_NONE = 0,
    X86_CALLS = 1,
    X86_CALLS_JUMPS = 2,
    IA64_BRANCHES = 3,
    RGB_PREDICT = 4,
    AUDIO_PREDICT = 5,
    DELTA_CHANNELS = 6,
    UPPERCASE_ESCAPE = 7,
};

struct StandardFilterRow {
    uint32_t length;
    uint32_t crc;  // complemented CRC-32 of all the byte code
    uint32_t type;
};

constexpr int STANDARD_FILTER_COUNT = 7;
extern const StandardFilterRow STANDARD_FILTERS[STANDARD_FILTER_COUNT];

// The type of the first row whose length and CRC both match, or FILTER_NONE.
uint32_t findStandardFilter(uint32_t length, uint32_t crc);

// Blocks at or above these sizes (as signed numbers) are not computed.
constexpr int32_t X86_LIMIT = 0x3C000;
constexpr int32_t PREDICT_LIMIT = 0x1E000;

}  // namespace zel
