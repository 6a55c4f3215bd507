#include "shell/run_state.h"

namespace zel {

SfxSettings sfxSettings;
RunState runState;

void raiseRunState(int value) {
    if (value > runState.runState) runState.runState = value;
}

}  // namespace zel
