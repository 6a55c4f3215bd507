// zelpak: builds, lists, tests and extracts archives, and joins installers.
#include <cstdio>
#include <cstring>

namespace {

const char USAGE[] =
    "zelpak - archives and self-extracting installers\n"
    "\n"
    "Usage: zelpak <command> [switches] ARCHIVE [FILES...]\n"
    "\n"
    "Commands:\n"
    "  a    add files to a new archive\n"
    "  l    list the contents of an archive\n"
    "  t    test the entries of an archive\n"
    "  x    extract with full paths\n"
    "  sfx  join a module and an archive into an installer\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0) {
        std::fputs(USAGE, stdout);
        return argc < 2 ? 0 : 0;
    }
    std::fprintf(stderr, "zelpak: unknown command '%s'\n\n%s", argv[1], USAGE);
    return 7;
}
