#pragma once
// The game's few options: --help, --version, --log-level, and a recorded
// game watched (--replay FILE) or checked (--verify FILE).
#include <ostream>
#include <string>

// What the command line (and VEXA_LOG_LEVEL) ask for.
struct CommandLineChoice {
  // Exit status when the options ask to stop (0 after --help or --version, 2
  // after anything unknown, which gets a one-line usage on `err`); -1 to play.
  int exitStatus = -1;
  // The log threshold for this run (0 … 9), or -1 for the game's own. The
  // option wins over the variable; a variable that is no level is ignored
  // with a line on `err`.
  int logLevel = -1;
  // A recorded game to watch in the window, or to re-play without one and check.
  enum class Mode { kPlay, kReplay, kVerify };
  Mode mode = Mode::kPlay;
  std::string replayFile;
};

// Reads the arguments; logLevelVariable is the value of VEXA_LOG_LEVEL, or null.
CommandLineChoice readCommandLine(int argc, const char* const* argv, const char* logLevelVariable, std::ostream& out,
                                  std::ostream& err);

// readCommandLine with the environment's VEXA_LOG_LEVEL; hands the log level
// to the log.
CommandLineChoice handleCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
