// zelpak cw: the archive comment, raw, on stdout; and the comment that
// zelpak l shows.
#include <cstdio>
#include <cstring>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "archive/archive_comment.h"
#include "extract/error_state.h"
#include "extract/stream_links.h"
#include "unpack/crc32.h"
#include "volume_cmd.h"

namespace zelpak {

bool readCommentForOutput(zel::ArchiveReader& reader, std::string* text) {
    zel::installStreamLinks();
    zel::buildCrcTable();
    // The comment comes in the ANSI code page, the terminal's text (UTF-8 on
    // Linux).
    zel::ByteBuffer ansi;
    if (!zel::readComment(reader, &ansi, nullptr)) return false;
    text->assign(reinterpret_cast<const char*>(ansi.data), ansi.length);
    return true;
}

int commandCommentWrite(int argc, char** argv) {
    zel::ExtractOptions options;
    int i = 0;
    for (; i < argc && argv[i][0] == '-' && argv[i][1] == 'p'; i++) {
        // A bare -p asks on the terminal without echo.
        if (!takePassword(argv[i] + 2, options.password, sizeof options.password, false)) return EXIT_USAGE;
    }
    if (argc - i != 1) {
        std::fprintf(stderr, "zelpak: cw needs exactly one archive name\nRun 'zelpak --help' for the usage.\n");
        return EXIT_USAGE;
    }
    zel::installStreamLinks();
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
