/*
 * Applies the run's remembered answers to the replace and password questions and calls the face's
 * dialogs only when nothing is remembered yet. askReplaceFile loops until it has a final answer.
 * The to-all answers set sfxSettings flags, and later calls read those flags instead of showing
 * the dialog. A cancelled rename goes back to the replace question. askPassword asks once per run,
 * keeps the first password given in sfxSettings.rememberedPassword, and every later call copies
 * that out.
 */
#include "shell/prompts.h"

#include "shell/run_state.h"
#include "sys/secure_wipe.h"

namespace zel {

// Copies while room is left for the terminator. With capacity 4 and "hello", out gets "hel" and
// text[3] is 'l', so the result is false.
bool copyTextBounded(char* out, size_t capacity, const char* text) {
    size_t n = 0;
    for (; text[n] && n + 1 < capacity; ++n) out[n] = text[n];
    out[n] = 0;
    return text[n] == 0;
}

ReplaceChoice PromptingFace::askReplaceFile(char* fileName, size_t capacity, uint32_t newSize,
                                            uint32_t newDosTime) {
    // Only a cancelled rename goes round again; every other answer returns from inside the switch.
    for (;;) {
        ReplaceChoice c;
        if (sfxSettings.overwriteAll)
            c = ReplaceChoice::Yes;
        else if (sfxSettings.skipAll)
            c = ReplaceChoice::No;
        else
            c = replaceDialog(fileName, newSize, newDosTime);

        switch (c) {
        case ReplaceChoice::YesToAll:
            sfxSettings.overwriteAll = true;
            // The output code makes the existing file writable before it
            // replaces it.
            return ReplaceChoice::Yes;
        case ReplaceChoice::Yes:
            return c;
        case ReplaceChoice::NoToAll:
            sfxSettings.skipAll = true;
            return ReplaceChoice::No;
        case ReplaceChoice::No:
            return c;
        case ReplaceChoice::Unavailable:
            // A question that cannot be shown cannot be answered "yes": the
            // run stops and the existing file stays.
        case ReplaceChoice::Cancel:
            // Raising to 1 marks the run cancelled for cancelRequested and for the later steps
            // that read runState.
            raiseRunState(1);
            return ReplaceChoice::Cancel;
        case ReplaceChoice::Rename: {
            char newName[PATH_CAPACITY];
            // The rename dialog starts from the current name, cut to PATH_CAPACITY bytes.
            copyTextBounded(newName, sizeof newName, fileName);
            if (renameDialog(newName, sizeof newName)) {
                // Keeps at most RENAME_MAX_CHARS characters, whatever the dialog wrote.
                newName[RENAME_MAX_CHARS] = 0;
                // The new name is cut again to the caller's capacity, and Rename is returned even
                // when it was cut.
                copyTextBounded(fileName, capacity, newName);
                return c;
            }
            break;  // back to the replace question
        }
        }
    }
}

bool PromptingFace::askPassword(int, const char* name, char* passwordOut, size_t capacity) {
    if (capacity == 0) return false;
    // An empty remembered password means none has been given yet, so the dialog is shown.
    if (sfxSettings.rememberedPassword[0] == 0) {
        char typed[PASSWORD_CAPACITY] = {};
        const bool given = passwordDialog(name, typed, sizeof typed);
        // Terminates the buffer even if the dialog filled its last byte.
        typed[PASSWORD_CAPACITY - 1] = 0;
        if (given) copyTextBounded(sfxSettings.rememberedPassword, sizeof sfxSettings.rememberedPassword, typed);
        // The typed copy is wiped on both paths, so only the remembered copy still holds the
        // password.
        secureWipe(typed, sizeof typed);
        if (!given) {
            passwordOut[0] = 0;
            raiseRunState(1);
            return false;
        }
    }
    copyTextBounded(passwordOut, capacity, sfxSettings.rememberedPassword);
    // False when the remembered password is empty or a capacity of 1 cut it to nothing.
    return passwordOut[0] != 0;
}

}  // namespace zel
