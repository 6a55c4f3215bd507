/*
 * Hands the command line to zel::moduleMain, whose result becomes the process's exit code.
 */
#include "shell/startup.h"

int main(int argc, char** argv) { return zel::moduleMain(argc, argv); }
