#include "shell/run_state.h"

#include "sys/error_state.h"

namespace zel {

SfxSettings sfxSettings;
RunState runState;

namespace {
// The remembered password goes with the other secrets on a fatal stop.
[[maybe_unused]] const bool rememberedPasswordWiped =
    (addFatalWipe(sfxSettings.rememberedPassword, sizeof sfxSettings.rememberedPassword), true);
}  // namespace

void raiseRunState(int value) {
    if (value > runState.runState) runState.runState = value;
}

}  // namespace zel
