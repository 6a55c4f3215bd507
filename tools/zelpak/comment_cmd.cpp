// zelpak cw: the archive comment, raw, on stdout; and the comment that
// zelpak l shows.
#include <cstdio>
#include <cstring>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "archive/archive_reader.h"
#include "extract/archive_comment.h"
#include "sys/error_state.h"
#include "unpack/crc32.h"
#include "volume_cmd.h"

namespace zelpak {

bool readCommentForOutput(zel::ArchiveReader& reader, std::string* text) {
    zel::buildCrcTable();
    // The comment comes in the ANSI code page, the terminal's text (UTF-8 on
    // Linux).
    zel::ByteBuffer ansi;
    if (!zel::readComment(reader, &ansi, nullptr)) return false;
    text->assign(reinterpret_cast<const char*>(ansi.data), ansi.length);
    return true;
}

int commandCommentWrite(int argc, char** argv) {
    zel::ReaderSettings options;
    const int i = takePasswordsAndArchive("cw", argc, argv, options.password, sizeof options.password);
    if (i < 0) return EXIT_USAGE;
    zel::buildCrcTable();
    zel::ArchiveReader reader(&options);
    if (!reader.openArchive(argv[i], nullptr)) return zel::errorState.code ? zel::errorState.code : EXIT_OPEN;
    zel::ByteBuffer text;
    if (!zel::readComment(reader, &text, nullptr)) {
        if (zel::errorState.code) return zel::errorState.code;
        std::fprintf(stderr, "zelpak: %s has no comment\n", argv[i]);
        return EXIT_WARNING;
    }
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    std::fwrite(text.data, 1, text.length, stdout);
    std::fflush(stdout);
    return zel::errorState.code;
}

}  // namespace zelpak
