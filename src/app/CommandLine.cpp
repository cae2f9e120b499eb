/*
 * Turns the program's arguments and two environment variables into one CommandLineChoice, and
 * passes the log level and frame cap on to the rest of the game. handleCommandLine fetches the
 * variables and leaves the decisions to readCommandLine, which writes only to the two streams it
 * is given. The variables are read first, so that the arguments can override them. An exit status
 * of 0 or more means the caller should stop, and then neither setting is applied.
 */
#include "app/CommandLine.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/MainLoop.h"
#include "platform/Log.h"

#ifndef VEXA_VERSION
#define VEXA_VERSION "unknown"
#endif

namespace {
// Has no line end of its own: the help and the error messages each add one.
constexpr const char* kUsage =
    "Usage: vexa [--help] [--version] [--log-level N] [--no-frame-cap] [--replay FILE | --verify FILE]";
constexpr const char* kLogLevelOption = "--log-level";
constexpr const char* kLogLevelVariable = "VEXA_LOG_LEVEL";
constexpr const char* kNoFrameCapOption = "--no-frame-cap";
constexpr const char* kNoFrameCapVariable = "VEXA_NO_FRAME_CAP";

// Only the options that stand alone. It serves to pick the argument to blame, so `--help
// --log-level 3` is reported as unknown option '--log-level'.
bool isOption(const char* argument) {
  return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0 ||
         std::strcmp(argument, "--version") == 0;
}

// A level is one digit, 0 … 9; -1 for anything else.
int parseLevel(const char* text) {
  // The order matters: an empty text fails at its first character, before text[1] is looked at.
  // "7" gives 7, "12" gives -1.
  if (!text || text[0] < '0' || text[0] > '9' || text[1] != '\0') return -1;
  return text[0] - '0';
}

// Returns the exit status, so that callers can report and assign in one step.
int unknownOption(const char* unknown, std::ostream& err) {
  err << "vexa: unknown option '" << unknown << "'. " << kUsage << "\n";
  return 2;
}

// Option names and the range 0 to 9 are spelled out again in this text; a change to the constants
// or to parseLevel has to be made here too.
void printHelp(std::ostream& out) {
  out << kUsage << "\n"
      << "Vexa, a 3D puzzle game: turn the cube so that the side matching each\n"
         "flying shape faces it.\n\n"
         "  -h, --help       print this help and exit\n"
         "  --version        print the version and exit\n"
         "  --log-level N    write the log's entries from level N up (0 to 9) for\n"
         "                   this run; the game writes from 4 up, its diagnostics\n"
         "                   are levels 1 and 3 (also VEXA_LOG_LEVEL=N)\n"
         "  --no-frame-cap   draw as many frames as the machine can where the\n"
         "                   driver does not wait for the display (software GL,\n"
         "                   vblank_mode=0); by default the game then draws no\n"
         "                   more frames than the display shows (also\n"
         "                   VEXA_NO_FRAME_CAP=1)\n"
         "  --replay FILE    watch a recorded game in the window at its own speed\n"
         "                   (Space pauses, Escape ends)\n"
         "  --verify FILE    re-play a recorded game without a window or sound and\n"
         "                   print the score, level and ticks it reaches; exit 0\n"
         "                   when they are what the file claims, 1 when not, 2 when\n"
         "                   the file cannot be read\n\n"
         "Every game is recorded in $XDG_DATA_HOME/vexa/replays (replays/ beside\n"
         "the executable when the settings are kept there): the replays of the\n"
         "high-score table's entries, and of the other games the last 20.\n\n"
         "Settings (user.xml), high scores (scores.xml) and the error log\n"
         "(runtime.log) are kept beside the executable when its data/ folder is\n"
         "there and the folder is writable; otherwise in $XDG_CONFIG_HOME/vexa,\n"
         "$XDG_DATA_HOME/vexa and $XDG_STATE_HOME/vexa (by default ~/.config/vexa,\n"
         "~/.local/share/vexa and ~/.local/state/vexa).\n";
}
}  // namespace

CommandLineChoice readCommandLine(int argc, const char* const* argv, const char* logLevelVariable, std::ostream& out,
                                  std::ostream& err, const char* noFrameCapVariable) {
  CommandLineChoice choice;
  // A variable set to nothing counts as not set, without a message.
  if (logLevelVariable && *logLevelVariable) {
    choice.logLevel = parseLevel(logLevelVariable);
    if (choice.logLevel < 0)
      err << "vexa: " << kLogLevelVariable << "='" << logLevelVariable << "' is no level from 0 to 9; ignored\n";
  }
  if (noFrameCapVariable && *noFrameCapVariable) {
    if (std::strcmp(noFrameCapVariable, "1") == 0) {
      // "0" is accepted silently and changes nothing.
      choice.frameCap = false;
    } else if (std::strcmp(noFrameCapVariable, "0") != 0) {
      err << "vexa: " << kNoFrameCapVariable << "='" << noFrameCapVariable << "' is neither 0 nor 1; ignored\n";
    }
  }
  // --no-frame-cap goes with any of the others; they are read as if it were not there.
  std::vector<const char*> rest;
  for (int i = 0; i < argc; ++i) {
    // Index 0 is the program's name and is kept whatever it says. The option is taken out wherever
    // it stands, even in a value's place: `--replay --no-frame-cap` leaves two arguments and ends
    // in "wants a file".
    if (i > 0 && std::strcmp(argv[i], kNoFrameCapOption) == 0) {
      choice.frameCap = false;
    } else {
      rest.push_back(argv[i]);
    }
  }
  argc = static_cast<int>(rest.size());
  // From here argv points into `rest`, which has no closing null pointer, so each index must be
  // checked against argc first.
  argv = rest.data();
  if (argc <= 1) return choice;
  const char* option = argv[1];
  const bool replay = std::strcmp(option, "--replay") == 0;
  if (replay || std::strcmp(option, "--verify") == 0) {
    if (argc < 3 || argv[2][0] == '\0') {
      err << "vexa: " << option << " wants a file. " << kUsage << "\n";
      choice.exitStatus = 2;
    } else if (argc > 3) {
      choice.exitStatus = unknownOption(argv[3], err);
    } else {
      choice.mode = replay ? CommandLineChoice::Mode::kReplay : CommandLineChoice::Mode::kVerify;
      choice.replayFile = argv[2];
    }
    return choice;
  }
  if (std::strcmp(option, kLogLevelOption) == 0) {
    // Only with its level, and alone: the level is for a run of the game.
    const int level = argc >= 3 ? parseLevel(argv[2]) : -1;
    // The level is judged before any surplus argument: `--log-level 12 x` complains of the level,
    // `--log-level 3 x` of 'x'.
    if (level < 0) {
      err << "vexa: " << kLogLevelOption << " wants a level from 0 to 9. " << kUsage << "\n";
      choice.exitStatus = 2;
    } else if (argc > 3) {
      choice.exitStatus = unknownOption(argv[3], err);
    } else {
      choice.logLevel = level;
    }
    return choice;
  }
  if (argc == 2 && (std::strcmp(option, "--help") == 0 || std::strcmp(option, "-h") == 0)) {
    printHelp(out);
    choice.exitStatus = 0;
    return choice;
  }
  if (argc == 2 && std::strcmp(option, "--version") == 0) {
    out << "vexa " << VEXA_VERSION << "\n";
    choice.exitStatus = 0;
    return choice;
  }
  // The first argument that is not an option, or the one too many after a lone option.
  const char* unknown = argc == 2 ? option : argv[2];
  // With `--help --version` the loop finds nothing to blame, and the second argument, '--version',
  // stays the one reported.
  for (int i = 1; i < argc; ++i) {
    if (!isOption(argv[i])) {
      unknown = argv[i];
      break;
    }
  }
  choice.exitStatus = unknownOption(unknown, err);
  return choice;
}

CommandLineChoice handleCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  CommandLineChoice choice =
      readCommandLine(argc, argv, std::getenv(kLogLevelVariable), out, err, std::getenv(kNoFrameCapVariable));
  // A level of -1 leaves the log's own threshold alone.
  if (choice.exitStatus < 0 && choice.logLevel >= 0) chooseLogThreshold(choice.logLevel);
  if (choice.exitStatus < 0) chooseFrameCap(choice.frameCap);
  return choice;
}
