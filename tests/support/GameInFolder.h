#pragma once
// The game as the tests start it in this process: a folder of its own
// (the working directory until the end of scope), with data/ linked to the
// game's data when asked, and the loop set for an X server shared with other
// tests (it ignores the window focus, which their windows move at random).
// Shut down at the end of scope unless the test did so first.
#include <memory>
#include <string>

#include "app/MainLoop.h"
#include "support/TestSupport.h"

namespace testing_support {

class GameInFolder {
 public:
  enum class Data {
    kNone,    // the game's fallbacks for every file: no menu, shapes or sounds
    kLinked,  // data/ holds links to every entry of the game's data folder
  };
  explicit GameInFolder(Data data = Data::kNone);
  ~GameInFolder();
  GameInFolder(const GameInFolder&) = delete;
  GameInFolder& operator=(const GameInFolder&) = delete;

  // A path in the folder, for files written before the start or read after the shut-down.
  std::string file(const std::string& name) const { return folder_.file(name); }
  const std::string& path() const { return folder_.path(); }

  // Start-up; false when no window was made.
  bool start();
  // Shut-down, once; afterwards the files the game saved can be read.
  void shutDown();
  MainLoop& loop() { return loop_; }
  // Frames of a fixed time step, as a fast machine would run them one after another.
  void frames(int count, float timeStep = 1.0f);

 private:
  TempDir folder_;
  std::unique_ptr<ScopedWorkingDirectory> cwd_;
  MainLoop loop_;
  bool running_ = false;
};

// The game's own data folder, found once (before a test changes the working directory).
const std::string& gameData();

}  // namespace testing_support
