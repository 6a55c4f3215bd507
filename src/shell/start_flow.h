// What the start dialog does, apart from drawing it: shared by the faces.
#pragma once
#include <cstdint>

namespace zel {

// Percentage of done over total for a progress bar, on 32-bit values.
uint32_t percentOf(uint32_t done, uint32_t total);

// The message that sums up a run that showed errors, chosen by its code.
int summaryMessageId(int exitCode);

}  // namespace zel

namespace zel {

class Shell;

// The start dialog's work in the order the dialog does it, without the
// drawing: each face calls these from its own dialog or prompts.
class StartFlow {
public:
    explicit StartFlow(Shell& face) : face_(face) {}

    // Opening: reads the archive comment as the installer script.
    void open();
    // The destination the dialog proposes: the current directory.
    void defaultDestination(char* out, int capacity) const;
    // Shows the introduction as plain text lines (the default one when
    // the script gives none).
    void showIntroduction();
    // Install: creates and enters the destination, extracts, and records
    // the outcome. Returns false when the destination was not usable.
    bool install(const char* destination);

private:
    Shell& face_;
};

}  // namespace zel
