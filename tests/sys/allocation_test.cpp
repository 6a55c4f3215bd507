// Out of memory: every allocation of the programs, new included, ends the
// run with "Not enough memory" and code 8. new never hands back null (the
// compiler assumes it does not, so a check after it would be dropped and
// the failure would become a null dereference).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "sys/error_state.h"
#include "support/recording_shell.h"

namespace {

// Shows the error lines on stderr, where the death test reads them.
class StderrShell : public zel::test::RecordingShell {
public:
    void appendInfoLine(bool isError, const char* text) override {
        if (isError) std::fprintf(stderr, "%s\n", text);
    }
};

// More than any heap gives: the allocation limit of a 32-bit process (the
// Windows module) and of a 64-bit address space alike.
volatile size_t hugeSize = sizeof(void*) == 4 ? 0xF0000000u : size_t(1) << 62;

void allocateArray() {
    char* volatile p = new char[hugeSize];
    p[0] = 1;
}
void allocateWithMalloc() {
    char* volatile p = static_cast<char*>(zel::checkedAlloc(hugeSize));
    p[0] = 1;
}

TEST(Allocation, FailureStopsTheRunWithCodeEight) {
    const struct {
        const char* label;
        void (*allocate)();
    } cases[] = {{"new", allocateArray}, {"checkedAlloc", allocateWithMalloc}};
    for (const auto& c : cases) {
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer build's new is ASan's own.
        if (c.allocate == allocateArray) continue;
#endif
        SCOPED_TRACE(c.label);
        EXPECT_EXIT(
            {
                zel::test::resetRunRecords();
                StderrShell shell;
                c.allocate();
                std::exit(0);
            },
            ::testing::ExitedWithCode(8), "Not enough memory");
    }
}

}  // namespace
