// The questions the engine asks, with what the run remembers of the
// answers (yes/no to all, the first password). Each face only draws the
// dialogs; the rules of the answers live here.
#pragma once
#include <cstddef>
#include <cstdint>

#include "shell/startup.h"

namespace zel {

class PromptingFace : public ModuleFace {
public:
    // Yes, No, Rename (fileName then holds the new name, at most
    // RENAME_MAX_CHARS bytes, cut to capacity), Cancel (the run state is
    // raised) or Unavailable. Yes to all and no to all are remembered and
    // answered as Yes and No.
    ReplaceChoice askReplaceFile(char* fileName, size_t capacity, uint32_t newSize, uint32_t newDosTime) override;
    // The first password typed is remembered for the rest of the run.
    bool askPassword(int kind, const char* name, char* passwordOut, size_t capacity) override;

protected:
    // The replace question for fileName (shown with "/" turned into "\").
    virtual ReplaceChoice replaceDialog(const char* fileName, uint32_t newSize, uint32_t newDosTime) = 0;
    // The new name; false when the user cancels. newName holds the old name
    // on entry and has room for capacity bytes.
    virtual bool renameDialog(char* newName, size_t capacity) = 0;
    // The password for name into out (room for capacity bytes); false on
    // Cancel.
    virtual bool passwordDialog(const char* name, char* out, size_t capacity) = 0;
};

// Longest name the rename question hands back.
constexpr int RENAME_MAX_CHARS = 79;

// Copies text into out (capacity bytes, at least 1), cut to fit and always
// terminated; true when it was not cut.
bool copyTextBounded(char* out, size_t capacity, const char* text);

}  // namespace zel
