#pragma once
// The game's few options: --help, --version and --log-level, nothing else.
#include <ostream>

// What the command line (and VEXA_LOG_LEVEL) ask for.
struct CommandLineChoice {
  // Exit status when the options ask to stop (0 after --help or --version, 2
  // after anything unknown, which gets a one-line usage on `err`); -1 to play.
  int exitStatus = -1;
  // The log threshold for this run (0 … 9), or -1 for the game's own. The
  // option wins over the variable; a variable that is no level is ignored
  // with a line on `err`.
  int logLevel = -1;
};

// Reads the arguments; logLevelVariable is the value of VEXA_LOG_LEVEL, or null.
CommandLineChoice readCommandLine(int argc, const char* const* argv, const char* logLevelVariable, std::ostream& out,
                                  std::ostream& err);

// readCommandLine with the environment's VEXA_LOG_LEVEL; hands the log level
// to the log and returns the exit status.
int handleCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
