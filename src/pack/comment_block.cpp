/*
 * Builds the complete "CMT" service block for the archive comment, header and data together. The
 * text is packed both with the LZ coder at level 5 and with the PPM model. Either the smaller of
 * the two or the forced method replaces the raw text. The CRC and unpackSize always describe the
 * unpacked text.
 */
#include "pack/comment_block.h"

#include "archive/archive_format.h"
#include "pack/block_encode.h"
#include "pack/lz_pack_method.h"
#include "pack/ppm_encoder.h"
#include "unpack/crc32.h"

namespace zel {

namespace {

// A script is small: a modest model order and the smallest PPM heap keep
// the installer's memory low when it decodes the comment.
constexpr int COMMENT_PPM_ORDER = 6;
constexpr int COMMENT_PPM_MEMORY_MB = 1;
constexpr int COMMENT_LZ_LEVEL = 5;

bool packLz(const std::vector<uint8_t>& text, std::vector<uint8_t>* out) {
    LzPackMethod lz(COMMENT_LZ_LEVEL);
    return lz.encode(text.data(), text.size(), false, out);
}

bool packPpm(const std::vector<uint8_t>& text, std::vector<uint8_t>* out) {
    PpmEncoder ppm(COMMENT_PPM_ORDER, COMMENT_PPM_MEMORY_MB);
    return ppm.encodeFile(text.data(), text.size(), false, out);
}

}  // namespace

std::vector<uint8_t> encodeCommentBlock(const std::vector<uint8_t>& text, bool utf16, CommentPacking packing) {
    EntryBlock b;
    b.blockType = BLOCK_SERVICE;
    b.hostOs = HOST_WINDOWS;
    b.unpackSize = text.size();
    b.dataCrc = ~crc32Update(0xFFFFFFFFu, text.data(), text.size());
    b.unpackVersion = LZ_UNPACK_VERSION;
    b.method = '0';
    b.attributes = utf16 ? COMMENT_UTF16 : 0;
    b.nameField = {'C', 'M', 'T'};

    std::vector<uint8_t> data = text;
    // Empty text is always stored.
    if (!text.empty() && packing != CommentPacking::STORED) {
        std::vector<uint8_t> lz, ppm;
        const bool lzOk = packing != CommentPacking::PPM && packLz(text, &lz);
        const bool ppmOk = packing != CommentPacking::LZ && packPpm(text, &ppm);
        const std::vector<uint8_t>* best = nullptr;
        if (lzOk) best = &lz;
        // On equal sizes LZ is kept. Under BEST, a result no smaller than the text is dropped and
        // the block stays stored, while forced LZ or PPM is used whatever its size.
        if (ppmOk && (best == nullptr || ppm.size() < best->size())) best = &ppm;
        if (best != nullptr && (packing != CommentPacking::BEST || best->size() < text.size())) {
            data = *best;
            // With COMMENT_LZ_LEVEL at 5, '0' + 5 is also '5'.
            b.method = best == &ppm ? '5' : '0' + COMMENT_LZ_LEVEL;
        }
    }
    b.packSize = data.size();
    std::vector<uint8_t> block = encodeEntryHeader(b);
    block.insert(block.end(), data.begin(), data.end());
    return block;
}

}  // namespace zel
