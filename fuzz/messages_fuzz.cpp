// Fuzz target: the message block (the search in the program file, the
// decoding, lookups and the format rule for translated string-table texts)
// and the text-to-HTML conversions with the page built for the browser.
//
// The input is used three ways: as the program file that loadMessages
// searches; decoded directly as a block (so that entries need no marker in
// front); and as a text for the HTML conversions.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_util.h"
#include "htmlview/html_page.h"
#include "htmlview/text_convert.h"
#include "shell/message_table.h"

namespace {

// Texts the lookups ask for: string-table formats, a dialog text, the
// scale and layout entries.
const char* const FORMATS[] = {"Extracting %s", "Close", "", "CRC failed in %s", "100%% done %s"};

void checkTable(const zel::MessageTable& table) {
    for (const char* english : FORMATS) {
        char out[256];
        zel::translateFormat(table, english, out, sizeof out);
        // The format rule: what a caller formats holds the English text's
        // specifiers, whatever the block says.
        if (std::strcmp(out, english) != 0 && !zel::sameFormatSpecifiers(english, out)) std::abort();
        char small[8];
        zel::translate(table, english, small, sizeof small, nullptr, zel::TextKind::STRING_TABLE);
        if (std::strlen(small) >= sizeof small) std::abort();
    }
    char out[256];
    zel::translate(table, "Install", out, sizeof out, "STARTDLG", zel::TextKind::DIALOG);
    if (std::strlen(out) > 255) std::abort();
    int h = 0, v = 0;
    zel::dialogScale(table, "STARTDLG", &h, &v);
    if (h < 0 || v < 0 || h > 10000 || v > 10000) std::abort();
}

std::string enginePath(std::string p) {
    for (char& c : p)
        if (c == '/') c = '\\';
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string file = fuzz::scratchPath("messages", ".bin");
    static const std::string engineFile = enginePath(file);

    // The file the module reads its block from.
    if (fuzz::writeScratchFile(file, data, size)) {
        zel::MessageTable table{};
        zel::loadMessages(&table, engineFile.c_str(), engineFile.c_str());
        if (table.text && table.length > zel::MESSAGE_BLOCK_MAX) std::abort();
        checkTable(table);
        zel::freeMessages(&table);
    }

    // The same bytes as a block.
    std::vector<char> block(data, data + size);
    block.push_back(0);
    zel::MessageTable direct{};
    direct.length = zel::decodeMessageBlock(block.data(), size);
    direct.text = block.data();
    if (direct.length > size) std::abort();
    checkTable(direct);

    // The HTML conversions over the bytes as text.
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str();
    zel::looksLikeHtml(text.c_str());
    char* plain = zel::htmlToPlain(text.c_str());
    if (plain && std::strlen(plain) > text.size()) std::abort();
    std::free(plain);
    std::vector<char> buffer(text.size() * 6 + 256, 0);
    std::memcpy(buffer.data(), text.c_str(), text.size() + 1);
    zel::plainToHtml(buffer.data());
    std::vector<char> page(zel::htmlPageCapacity(text.c_str()), 0);
    long charsetAt = 0;
    size_t n = zel::buildHtmlPage(text.c_str(), true, page.data(), page.size(), &charsetAt);
    if (n >= page.size()) std::abort();
    n = zel::encodeHtmlPageUtf8(page.data(), n, page.size(), charsetAt);
    if (n >= page.size()) std::abort();
    return 0;
}
