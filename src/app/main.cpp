#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "app/CommandLine.h"
#include "app/Log.h"
#include "app/MainLoop.h"
#include "platform/Folders.h"
#include "platform/SoundLibrary.h"

namespace {

// The game draws through X11 unless SDL_VIDEODRIVER names another way; with
// no display to reach, SDL would only fail later, in its own words.
bool displayMissing() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver && *driver && std::strcmp(driver, "x11") != 0) return false;
  const char* display = std::getenv("DISPLAY");
  return !display || !*display;
}

// ALSA's complaints (no sound card, no default device) are diagnostics: in
// the log with --log-level 1, never on the player's terminal.
void logSoundLibraryLine(const char* line) { logMessage(1, "%s", line); }

}  // namespace

int main(int argc, char** argv) {
  if (const int status = handleCommandLine(argc, argv, std::cout, std::cerr); status >= 0) return status;
  if (displayMissing()) {
    std::fprintf(stderr, "vexa: vexa needs a graphical session, but DISPLAY is not set\n");
    return 1;
  }
  // Before anything is read or written: where the data is and where the
  // settings, scores and log go. Without them the game could only run blind.
  platform::FolderFacts facts;
  platform::GameFolders folders;
  std::string error;
  if (!platform::readFolderFacts(facts, error) || !platform::chooseGameFolders(facts, folders, error) ||
      !platform::useGameFolders(folders, error)) {
    std::fprintf(stderr, "vexa: %s\n", error.c_str());
    return 1;
  }
  platform::routeSoundLibraryMessages(logSoundLibraryLine);
  return runMainLoop();
}
