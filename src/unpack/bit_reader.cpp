#include "unpack/bit_reader.h"

#include <cstdlib>
#include <cstring>

#include "sys/error_state.h"

namespace zel {

BitReader::BitReader() {
    buffer = static_cast<uint8_t*>(checkedAlloc(BIT_READER_SIZE + BIT_READER_TAIL));
    // Cleared so that reads of bytes never filled give the same result on
    // every run.
    std::memset(buffer, 0, BIT_READER_SIZE + BIT_READER_TAIL);
}

BitReader::~BitReader() { std::free(buffer); }

}  // namespace zel
