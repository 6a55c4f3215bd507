/*
 * Builds the process-wide AES tables once from GF(2^8) arithmetic. Inverses come from powers of
 * the generator 3, the S-box applies the affine map to them, and the decryption tables fold
 * InvSubBytes and InvMixColumns for each row. initAesTables must run before any table is read.
 */
#include "crypt/aes_tables.h"

namespace zel {

AesTables aesTables;

namespace {

bool tablesBuilt = false;

inline uint8_t rotl8(uint8_t x, int n) { return uint8_t((x << n) | (x >> (8 - n))); }

}  // namespace

uint8_t gfMultiply(uint8_t a, uint8_t b) {
    uint8_t product = 0;
    while (b) {
        if (b & 1) product ^= a;
        // Shift-and-add multiplication: a shift of a that overflows is reduced by 0x1B, so 0x80·2
        // gives 0x1B.
        a = uint8_t((a << 1) ^ ((a & 0x80) ? 0x1B : 0));
        b >>= 1;
    }
    return product;
}

void initAesTables() {
    if (tablesBuilt) return;
    // Powers of the generator 3 give the multiplicative inverses.
    uint8_t power[255], logarithm[256] = {};
    uint8_t x = 1;
    for (int i = 0; i < 255; i++) {
        power[i] = x;
        logarithm[x] = uint8_t(i);
        x = gfMultiply(x, 3);
    }
    for (int v = 0; v < 256; v++) {
        // inverse(v) = 3^(255 - log v), so 1 maps to power[0] = 1; 0 has no inverse and maps to 0,
        // which makes sbox[0] equal 0x63.
        uint8_t inverse = v ? power[(255 - logarithm[v]) % 255] : 0;
        // The affine transformation of FIPS 197 section 5.1.1.
        uint8_t s = uint8_t(inverse ^ rotl8(inverse, 1) ^ rotl8(inverse, 2) ^ rotl8(inverse, 3) ^
                            rotl8(inverse, 4) ^ 0x63);
        aesTables.sbox[v] = s;
        aesTables.inverseSbox[s] = uint8_t(v);
    }
    for (int v = 0; v < 256; v++) {
        uint8_t y = aesTables.inverseSbox[v];
        // Column (0e, 09, 0d, 0b) * y: row 0 of InvMixColumns' first column.
        uint32_t word = uint32_t(gfMultiply(y, 0x0E)) | (uint32_t(gfMultiply(y, 0x09)) << 8) |
                        (uint32_t(gfMultiply(y, 0x0D)) << 16) | (uint32_t(gfMultiply(y, 0x0B)) << 24);
        for (int i = 0; i < 4; i++) {
            aesTables.decrypt[i][v] = word;
            // Rotating left 8 bits moves each coefficient up one row, giving the contribution of a
            // byte in row i.
            word = (word << 8) | (word >> 24);
        }
    }
    tablesBuilt = true;
}

}  // namespace zel
