// The localised message block: a text section placed in the program file
// before the archive that replaces the English texts of the string table and
// the dialogs, may enlarge each dialog and may switch the dialogs to
// right-to-left layout. Each text is found under a key computed from the
// English text, so a text the block does not cover stays English.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zel {

class DiskFile;

// The kind of a text: the first character its key is computed over.
enum class TextKind : char { STRING_TABLE = 's', DIALOG = '$' };

struct MessageTable {
    char* text;  // the decoded block (entries separated by form feeds), or null
    size_t length;
    bool rightToLeft;
};

// Filled once at start-up, read for the rest of the run.
extern MessageTable messageTable;

// The block begins with this marker; the search compares its first 13
// characters. Built at run time so that the program file itself never holds
// the marker.
constexpr size_t MESSAGE_MARKER_SIZE = 14;
constexpr size_t MESSAGE_MARKER_COMPARED = 13;
const char* messageMarker();

// The search reads at most this many chunks of this size, each starting 16
// bytes before the end of the one before: a block is found only when it
// starts within the first 523,264 bytes.
constexpr int MESSAGE_SEARCH_READS = 64;
constexpr int MESSAGE_SEARCH_CHUNK = 8192;
constexpr int64_t MESSAGE_SEARCH_LIMIT = int64_t(MESSAGE_SEARCH_READS) * (MESSAGE_SEARCH_CHUNK - 16);
// At most this many bytes of the block are read.
constexpr size_t MESSAGE_BLOCK_MAX = 65536;
// Translations are cut to this many characters.
constexpr int MESSAGE_TEXT_MAX = 255;

// What the search reads: up to size bytes from position, the count read
// (less at the end, -1 on failure).
class MessageSearchSource {
public:
    virtual int readAt(int64_t position, uint8_t* buffer, int size) = 0;

protected:
    ~MessageSearchSource() = default;
};

// The position of the message block, or -1 when there is none before the
// archive marker and within the search limit. The packer runs the same
// search over the installer it writes.
int64_t findMessageBlock(MessageSearchSource& source);
// The same over an open file (its position is left anywhere).
int64_t findMessageBlock(DiskFile& file);

// Resolves the escapes \n \r \t \" \\ in place and turns every raw CR and LF
// into a form feed; stops at a zero byte or after length bytes. Returns the
// decoded length (the text is terminated there).
size_t decodeMessageBlock(char* text, size_t length);

// Finds, reads and decodes the block of fileName (without a "\" it is taken
// from the folder of programPath) and decides rightToLeft from the block's
// "LTR" entry. A missing or unreadable block leaves the table empty.
void loadMessages(MessageTable* table, const char* fileName, const char* programPath);
void freeMessages(MessageTable* table);

// The eight lower-case hex digits of the CRC-32 over the kind character, the
// context (may be null) and text; key receives 9 bytes with the terminator.
void messageKey(TextKind kind, const char* context, const char* text, char* key);

// out (outSize bytes) receives the translation of text, or text itself when
// the block has none; text and out may be the same buffer.
void translate(const MessageTable& table, const char* text, char* out, size_t outSize, const char* context,
               TextKind kind);

// True when both texts hold the same printf-style conversion specifiers in
// the same order ("%%" is a plain percent sign, not a specifier). A
// translation of a text used as a format is accepted only then.
bool sameFormatSpecifiers(const char* english, const char* translation);

// The string-table text translated, with the format rule above: a
// translation whose specifiers differ leaves the English text. out has
// outSize bytes (256 for loadText's buffers).
void translateFormat(const MessageTable& table, const char* english, char* out, size_t outSize);

// loadText's translator: translateFormat over messageTable, in place.
void translateStringText(char* text, size_t capacity);

// The scale entry of a dialog: the horizontal and vertical percentages, both
// 100 when the block has none.
void dialogScale(const MessageTable& table, const char* dialogName, int* horizontal, int* vertical);

}  // namespace zel
