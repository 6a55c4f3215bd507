// AES (FIPS 197) substitution boxes and the lookup tables of the table-driven
// decryption. Process-wide, computed once by initAesTables().
//
// Words are little-endian columns: byte r of a state column (row r) sits at
// bits 8r..8r+7.
#pragma once
#include <cstdint>

namespace zel {

struct AesTables {
    uint8_t sbox[256];
    uint8_t inverseSbox[256];
    // decrypt[i][x]: the column contribution of a byte x in row i, after
    // InvSubBytes and InvMixColumns. decrypt[i] is decrypt[0] rotated left by
    // 8i bits.
    uint32_t decrypt[4][256];
};

extern AesTables aesTables;

// Builds the tables on the first call; later calls return at once.
void initAesTables();

// Multiplication in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1.
uint8_t gfMultiply(uint8_t a, uint8_t b);

}  // namespace zel
