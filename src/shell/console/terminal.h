// The user's terminal: where the console installer asks its questions.
#pragma once

namespace zel {

// Opens the controlling terminal once; false when the process has none.
bool terminalAvailable();

// Shows prompt on the terminal and reads one line (without its end) into
// out. echo false hides what is typed (passwords). False at end of input
// or without a terminal.
bool terminalReadLine(const char* prompt, char* out, int capacity, bool echo);

// True when the stream (1 stdout, 2 stderr) is a terminal that takes
// colours.
bool streamIsColourTerminal(int fd);

// Ctrl+C asks the run to stop, like the Cancel button.
void installInterruptHandler();

}  // namespace zel
