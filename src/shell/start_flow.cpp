#include "shell/start_flow.h"

#include "extract/error_state.h"

namespace zel {

uint32_t percentOf(uint32_t done, uint32_t total) {
    if (done > 1000000) {
        done >>= 8;
        total >>= 8;
    }
    if (total == 0) return 0;
    if (done > total) return 100;
    return static_cast<uint32_t>(static_cast<uint64_t>(done) * 100 / total);
}

int summaryMessageId(int exitCode) {
    if (exitCode == CODE_CREATE_ERROR) return 131;
    if (exitCode == CODE_DATA_DAMAGED) return 132;
    return 127;
}

}  // namespace zel
