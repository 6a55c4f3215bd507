// The LZ format, as the decoder reads it and the encoder (pack/) writes it.
//
// Packed data is a bit stream, most significant bit of each byte first. It
// is cut into blocks; every block starts with a table header unless it
// keeps the tables of the block (or, in a solid archive, the file) before.
//
// Table header (LZ block): a 1 bit would start a PPM block instead; then 1
// bit "add to the previous lengths" (0 clears them), then the 20 lengths of
// the code-length code, 4 bits each (15 followed by a 4-bit z: z = 0 is the
// length 15, else z + 2 zero lengths). With that code follow the
// TABLE_SET_LENGTHS code lengths of the four tables in the order main,
// distance, low distance, repeat length: symbols 0..15 add to the previous
// length (mod 16), 16/17 repeat the last length 3 + 3 bits / 11 + 7 bits
// times, 18/19 give that many zero lengths.
//
// Main alphabet (MAIN_SYMBOLS = 299), one symbol per step:
//   0..255     the literal byte.
//   256        end of block: a 1 bit means a new table header follows;
//              a 0 bit ends the file, and one more bit says whether the
//              next file of a solid archive reads new tables (1) or not.
//   257        a filter record follows (filter_records.h).
//   258        repeat the last match: its length and distance again.
//   259..262   a recent distance (0 = the latest of four): that distance
//              moves to the front, and a length follows from the repeat
//              length table: slot r gives LENGTH_BASE[r] + 2 plus
//              LENGTH_BITS[r] extra bits.
//   263..270   a short match of length 2: slot j gives the distance
//              SHORT_DISTANCE_BASE[j] + 1 plus SHORT_DISTANCE_BITS[j] bits.
//   271..298   a new match: slot j gives the length LENGTH_BASE[j] + 3 plus
//              LENGTH_BITS[j] bits; then a distance slot from the distance
//              table (DISTANCE_SYMBOLS = 60) with its base + 1 and extra
//              bits. Slots above 9 send their extra bits in two parts: the
//              high bits as they are and the low 4 bits from the low
//              distance table (LOW_DISTANCE_SYMBOLS = 17), where symbol 16
//              repeats the previous low 4 bits for this and the next 15
//              distances that need them. A match at BONUS_DISTANCE_1 or
//              more is one byte longer, at BONUS_DISTANCE_2 or more two.
// Every match (new, short or recent) becomes the latest recent distance
// except a repeat of the last match (258), which changes nothing.
//
// Matches copy from the 4 MB window, byte by byte, both ends taken modulo
// its size, so a distance shorter than the length repeats a pattern.
#pragma once
#include <cstdint>

namespace zel {

constexpr uint32_t WINDOW_SIZE = 0x400000;
constexpr uint32_t WINDOW_MASK = WINDOW_SIZE - 1;

// Symbols of each table, and of one table set.
constexpr int MAIN_SYMBOLS = 299;
constexpr int DISTANCE_SYMBOLS = 60;
constexpr int LOW_DISTANCE_SYMBOLS = 17;
constexpr int REPEAT_LENGTH_SYMBOLS = 28;
constexpr int CODE_LENGTH_SYMBOLS = 20;
constexpr int TABLE_SET_LENGTHS = MAIN_SYMBOLS + DISTANCE_SYMBOLS + LOW_DISTANCE_SYMBOLS + REPEAT_LENGTH_SYMBOLS;
constexpr int MAX_CODE_LENGTH = 15;

// The main alphabet (see above).
constexpr int SYM_END_OF_BLOCK = 256;
constexpr int SYM_FILTER = 257;
constexpr int SYM_REPEAT_LAST = 258;
constexpr int SYM_RECENT = 259;  // 259..262
constexpr int SYM_SHORT = 263;   // 263..270
constexpr int SYM_MATCH = 271;   // 271..298
// Low distance symbol that repeats the previous low bits.
constexpr int LOW_DIGIT_REPEAT = 16;
// Distance slots up to this one send all their extra bits at once.
constexpr int LAST_DIRECT_DISTANCE_SLOT = 9;
constexpr int LOW_DIGIT_BITS = 4;

// Length offsets: a recent distance's length starts at 2, a new match's at
// 3 (before the bonus).
constexpr uint32_t RECENT_LENGTH_OFFSET = 2;
constexpr uint32_t MATCH_LENGTH_OFFSET = 3;
constexpr uint32_t SHORT_MATCH_LENGTH = 2;
constexpr uint32_t BONUS_DISTANCE_1 = 0x2000;
constexpr uint32_t BONUS_DISTANCE_2 = 0x40000;

constexpr int LENGTH_SLOTS = 28;
constexpr int DISTANCE_SLOTS = DISTANCE_SYMBOLS;
constexpr int SHORT_DISTANCES = 8;

inline constexpr uint8_t LENGTH_BASE[LENGTH_SLOTS] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,
                                                      24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
inline constexpr uint8_t LENGTH_BITS[LENGTH_SLOTS] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                                      2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
// Number of distance slots with k extra bits, k = 0..18: slot bases follow
// one another, each 2^k above the one before.
inline constexpr uint8_t DISTANCE_SLOT_COUNTS[19] = {4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 14, 0, 12};
inline constexpr uint8_t SHORT_DISTANCE_BASE[SHORT_DISTANCES] = {0, 4, 8, 16, 32, 64, 128, 192};
inline constexpr uint8_t SHORT_DISTANCE_BITS[SHORT_DISTANCES] = {2, 2, 3, 4, 5, 6, 6, 6};

}  // namespace zel
