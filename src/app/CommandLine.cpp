#include "app/CommandLine.h"

#include <cstring>

#ifndef VEXA_VERSION
#define VEXA_VERSION "unknown"
#endif

namespace {
constexpr const char* kUsage = "Usage: vexa [--help] [--version]";

bool isOption(const char* argument) {
  return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0 ||
         std::strcmp(argument, "--version") == 0;
}
}  // namespace

int handleCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  if (argc <= 1) return -1;
  const char* option = argv[1];
  if (argc == 2 && (std::strcmp(option, "--help") == 0 || std::strcmp(option, "-h") == 0)) {
    out << kUsage << "\n"
        << "Vexa, a 3D puzzle game: turn the cube so that the side matching each\n"
           "flying shape faces it.\n\n"
           "  -h, --help   print this help and exit\n"
           "  --version    print the version and exit\n\n"
           "Settings (user.xml), high scores (scores.xml) and the error log\n"
           "(runtime.log) are kept beside the executable when its data/ folder is\n"
           "there and the folder is writable; otherwise in $XDG_CONFIG_HOME/vexa,\n"
           "$XDG_DATA_HOME/vexa and $XDG_STATE_HOME/vexa (by default ~/.config/vexa,\n"
           "~/.local/share/vexa and ~/.local/state/vexa).\n";
    return 0;
  }
  if (argc == 2 && std::strcmp(option, "--version") == 0) {
    out << "vexa " << VEXA_VERSION << "\n";
    return 0;
  }
  // The first argument that is not an option, or the one too many after a lone option.
  const char* unknown = argc == 2 ? option : argv[2];
  for (int i = 1; i < argc; ++i) {
    if (!isOption(argv[i])) {
      unknown = argv[i];
      break;
    }
  }
  err << "vexa: unknown option '" << unknown << "'. " << kUsage << "\n";
  return 2;
}
