#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "app/CommandLine.h"
#include "app/MainLoop.h"
#include "app/ReplayRun.h"
#include "platform/Folders.h"
#include "platform/Log.h"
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
  CommandLineChoice choice = handleCommandLine(argc, argv, std::cout, std::cerr);
  if (choice.exitStatus >= 0) return choice.exitStatus;
  // Only a game that opens a window needs a display: a replay is verified without one.
  if (choice.mode != CommandLineChoice::Mode::kVerify && displayMissing()) {
    std::fprintf(stderr, "vexa: vexa needs a graphical session, but DISPLAY is not set\n");
    return 1;
  }
  // A replay's name is the caller's, before the game moves to its own folder.
  std::error_code ignored;
  if (!choice.replayFile.empty()) choice.replayFile = std::filesystem::absolute(choice.replayFile, ignored).string();
  Replay playback;
  if (choice.mode == CommandLineChoice::Mode::kReplay) {
    std::string error;
    if (!readReplayFile(choice.replayFile, playback, error)) {
      std::fprintf(stderr, "vexa: %s: %s\n", choice.replayFile.c_str(), error.c_str());
      return 2;
    }
  }
  // Before anything is read or written: where the data is and where the
  // settings, scores and log go. Without them the game could only run blind.
  platform::FolderFacts facts;
  platform::GameFolders folders;
  std::string error;
  if (!platform::readFolderFacts(facts, error) || !platform::chooseGameFolders(facts, folders, error) ||
      !platform::useGameFolders(folders, error)) {
    std::fprintf(stderr, "vexa: %s\n", error.c_str());
    return choice.mode == CommandLineChoice::Mode::kVerify ? 2 : 1;
  }
  if (choice.mode == CommandLineChoice::Mode::kVerify) {
    // The rules read the game's own shapes.
    if (!platform::enterDataFolder()) {
      std::fprintf(stderr, "vexa: the game's data folder cannot be entered\n");
      return 2;
    }
    return verifyReplayFile(choice.replayFile, std::cout, std::cerr);
  }
  platform::routeSoundLibraryMessages(logSoundLibraryLine);
  return runMainLoop(choice.mode == CommandLineChoice::Mode::kReplay ? &playback : nullptr);
}
