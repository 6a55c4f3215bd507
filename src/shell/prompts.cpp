#include "shell/prompts.h"

#include <cstring>

#include "shell/run_state.h"

namespace zel {

void PromptingFace::askReplaceFile(char* answerOut, char* fileName, uint32_t newSize, uint32_t newDosTime) {
    for (;;) {
        ReplaceChoice c;
        if (sfxSettings.overwriteAll)
            c = ReplaceChoice::Yes;
        else if (sfxSettings.skipAll)
            c = ReplaceChoice::No;
        else
            c = replaceDialog(fileName, newSize, newDosTime);

        switch (c) {
        case ReplaceChoice::Unavailable:
            return;  // the caller's default answer stays
        case ReplaceChoice::YesToAll:
            sfxSettings.overwriteAll = true;
            [[fallthrough]];
        case ReplaceChoice::Yes:
            // The output code makes the existing file writable before it
            // replaces it.
            answerOut[0] = 'Y';
            return;
        case ReplaceChoice::NoToAll:
            sfxSettings.skipAll = true;
            [[fallthrough]];
        case ReplaceChoice::No:
            answerOut[0] = 'N';
            return;
        case ReplaceChoice::Cancel:
            raiseRunState(1);
            answerOut[0] = 'C';
            return;
        case ReplaceChoice::Rename: {
            char newName[1024];
            std::strncpy(newName, fileName, sizeof newName - 1);
            newName[sizeof newName - 1] = 0;
            if (renameDialog(newName)) {
                newName[RENAME_MAX_CHARS] = 0;
                std::strcpy(fileName, newName);
                answerOut[0] = 'R';
                return;
            }
            break;  // back to the replace question
        }
        }
    }
}

bool PromptingFace::askPassword(int, const char* name, char* passwordOut, int) {
    if (sfxSettings.rememberedPassword[0] == 0) {
        char typed[PASSWORD_CAPACITY] = {};
        if (!passwordDialog(name, typed)) {
            std::memset(typed, 0, sizeof typed);
            passwordOut[0] = 0;
            raiseRunState(1);
            return false;
        }
        typed[PASSWORD_CAPACITY - 1] = 0;
        std::memcpy(sfxSettings.rememberedPassword, typed, PASSWORD_CAPACITY);
        std::memset(typed, 0, sizeof typed);
    }
    std::memcpy(passwordOut, sfxSettings.rememberedPassword, PASSWORD_CAPACITY);
    return passwordOut[0] != 0;
}

}  // namespace zel
