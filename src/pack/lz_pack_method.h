// The LZ coder as the writer's compression method: methods '1' to '5' are
// its levels, the packed form is the one of version 29.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pack/archive_writer.h"
#include "pack/lz_encoder.h"

namespace zel {

constexpr uint8_t LZ_UNPACK_VERSION = 29;

class LzPackMethod : public PackMethod {
public:
    // filters: pack with content filters (see filter_chooser.h).
    explicit LzPackMethod(int level, bool filters = false);
    uint8_t methodByte() const override { return static_cast<uint8_t>('0' + level_); }
    uint8_t unpackVersion() const override { return LZ_UNPACK_VERSION; }
    bool encode(const uint8_t* data, size_t size, bool solidContinuation, std::vector<uint8_t>* out) override;

private:
    static LzEncoderOptions optionsFor(int level, bool filters);
    int level_;
    LzEncoder encoder_;
};

}  // namespace zel
