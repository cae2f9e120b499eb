/*
 * Runs the game's loop inside a temporary folder: construction fills and enters the folder,
 * start() must succeed before shutDown() has any effect, and frames() steps the loop by hand.
 */
#include "support/GameInFolder.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace testing_support {

// The static keeps an absolute path, so the links made from it resolve from any folder.
const std::string& gameData() {
  static const std::string folder = fs::canonical(fs::path(sourceDir()) / "data").string();
  return folder;
}

GameInFolder::GameInFolder(Data data) {
  if (data == Data::kLinked) {
    fs::create_directory(folder_.file("data"));
    for (const auto& entry : fs::directory_iterator(gameData()))
      fs::create_symlink(entry.path(), fs::path(folder_.file("data")) / entry.path().filename());
  }
  cwd_ = std::make_unique<ScopedWorkingDirectory>(folder_.path());
  loop_.enterExecutableFolder = false;
  loop_.followWindowFocus = false;
}

// Shuts down while still inside the folder, then leaves it before folder_ deletes it.
GameInFolder::~GameInFolder() {
  shutDown();
  cwd_.reset();
}

bool GameInFolder::start() {
  running_ = loop_.startUp();
  return running_;
}

void GameInFolder::shutDown() {
  if (!running_) return;
  running_ = false;
  loop_.shutDown();
}

void GameInFolder::frames(int count, float timeStep) {
  for (int i = 0; i < count; ++i) loop_.runFrame(timeStep);
}

}  // namespace testing_support
