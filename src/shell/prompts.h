// The questions the engine asks, with what the run remembers of the
// answers (yes/no to all, the first password). Each face only draws the
// dialogs; the rules of the answers live here.
#pragma once
#include <cstdint>

#include "shell/startup.h"

namespace zel {

enum class ReplaceChoice { Yes, YesToAll, No, NoToAll, Rename, Cancel, Unavailable };

class PromptingFace : public ModuleFace {
public:
    void askReplaceFile(char* answerOut, char* fileName, uint32_t newSize, uint32_t newDosTime) override;
    bool askPassword(int kind, const char* name, char* passwordOut, int capacity) override;

protected:
    // The replace question for fileName (shown with "/" turned into "\").
    virtual ReplaceChoice replaceDialog(const char* fileName, uint32_t newSize, uint32_t newDosTime) = 0;
    // The new name for fileName; false when the user cancels. newName holds
    // fileName on entry and has room for 1024 bytes.
    virtual bool renameDialog(char* newName) = 0;
    // The password for name into out (128 bytes); false on Cancel.
    virtual bool passwordDialog(const char* name, char* out) = 0;
};

// Longest name the rename question hands back.
constexpr int RENAME_MAX_CHARS = 79;

}  // namespace zel
