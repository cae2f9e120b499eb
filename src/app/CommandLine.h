#pragma once
// The game's few options: --help and --version, nothing else.
#include <ostream>

// Exit status when the options ask to stop (0 after --help or --version, 2
// after anything unknown, which gets a one-line usage on `err`); -1 to play.
int handleCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
