// The standard filter programs as the packer emits them: real byte code of
// the filter machine that performs each transform's decoding, padded with
// bytes that never run so that its length and CRC-32 are those of the
// filter's row of the recognition table. Decoders recognise the program and
// run it natively; an interpreter runs the same bytes to the same result.
//
// To fit the table's lengths the programs take a few constants from the
// record's registers (the native filters ignore the extra ones); the record
// for a block must be made with setFilterRegisters.
#pragma once
#include <cstdint>
#include <vector>

#include "pack/filter_record_writer.h"

namespace zel {

// The byte code for a standard filter type, or an empty list when the
// packer has no program for it.
const std::vector<uint8_t>& standardProgram(uint32_t type);

// Fills the register mask and values of a record for a block of
// blockLength bytes. parameter: channel count (DELTA_CHANNELS,
// AUDIO_PREDICT), or the distance in bytes to the pixel above (RGB_PREDICT,
// a multiple of 3, which also takes colourStart); unused otherwise.
void setFilterRegisters(uint32_t type, uint32_t blockLength, uint32_t parameter, uint32_t colourStart,
                        FilterRecordFields& fields);

}  // namespace zel
