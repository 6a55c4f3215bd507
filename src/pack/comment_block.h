// The archive comment as the packer stores it: a "CMT" service block whose
// data is the text packed by the LZ coder or the PPM model when that is
// smaller, stored otherwise.
#pragma once
#include <cstdint>
#include <vector>

namespace zel {

// How the comment data is to be stored.
enum class CommentPacking { BEST, STORED, LZ, PPM };

// The whole "CMT" block: header and data. text is 8-bit text, or UTF-16
// little-endian with utf16 set (COMMENT_UTF16). BEST takes the smallest of
// LZ, PPM and stored; LZ and PPM force that method (tests).
std::vector<uint8_t> encodeCommentBlock(const std::vector<uint8_t>& text, bool utf16,
                                        CommentPacking packing = CommentPacking::BEST);

}  // namespace zel
