// The LZ coder behind the writer.
#include "pack/lz_pack_method.h"

namespace zel {

LzEncoderOptions LzPackMethod::optionsFor(int level, bool filters) {
    LzEncoderOptions options;
    options.level = level;
    options.filters = filters;
    return options;
}

// The level is clamped to 1..5 before the encoder's options are built from it, so methodByte
// yields '1' to '5'; level 9, for example, packs as 5.
LzPackMethod::LzPackMethod(int level, bool filters)
    : level_(level < 1 ? 1 : level > 5 ? 5 : level), encoder_(optionsFor(level_, filters)) {}

bool LzPackMethod::encode(const uint8_t* data, size_t size, bool solidContinuation, std::vector<uint8_t>* out) {
    // encodeFile appends, so out is emptied first to hold only this file's packed data.
    out->clear();
    encoder_.encodeFile(data, size, solidContinuation, out);
    return true;
}

}  // namespace zel
