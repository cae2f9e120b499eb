#pragma once
// The game's few options: --help, --version, --log-level, --no-frame-cap,
// and a recorded game watched (--replay FILE) or checked (--verify FILE).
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
  // Whether the loop keeps to the display's pace where the driver does not:
  // off with --no-frame-cap or VEXA_NO_FRAME_CAP=1 (the benchmark's and
  // the old way); a variable that is neither 0 nor 1 is ignored with a line on `err`.
  bool frameCap = true;
};

// Reads the arguments; logLevelVariable is the value of VEXA_LOG_LEVEL,
// noFrameCapVariable that of VEXA_NO_FRAME_CAP, each null when unset.
CommandLineChoice readCommandLine(int argc, const char* const* argv, const char* logLevelVariable, std::ostream& out,
                                  std::ostream& err, const char* noFrameCapVariable = nullptr);

// readCommandLine with the environment's variables; hands the log level to
// the log and the frame cap to the loop.
CommandLineChoice handleCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
