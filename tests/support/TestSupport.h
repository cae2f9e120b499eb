#pragma once
// Helpers shared by the test executables.
#include <SDL/SDL.h>

#include <string>

namespace testing_support {

// A fresh temporary folder, removed with everything in it at the end of scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Makes `folder` the working directory until the end of scope.
class ScopedWorkingDirectory {
 public:
  explicit ScopedWorkingDirectory(const std::string& folder);
  ~ScopedWorkingDirectory();

 private:
  std::string previous_;
};

void writeFile(const std::string& path, const std::string& contents);
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);
// A scores.xml of three lists of ten: names <prefix>0..9, scores top, top-1, ...
std::string scoresFile(const std::string& namePrefix, int topScore);

// The repository's root (for fixtures and data/), from VEXA_SOURCE_DIR or the build's folder.
std::string sourceDir();

// A real OpenGL window under the test's X server (Xvfb with llvmpipe in CI).
// Skips nothing: a test that needs GL fails loudly when there is no display.
class GlWindow {
 public:
  GlWindow(int width = 640, int height = 480);
  ~GlWindow();
  bool ok() const { return surface_ != nullptr; }

 private:
  SDL_Surface* surface_ = nullptr;
};

// Reads pixels from the window's back buffer. sdl12-compat lets the game draw
// into a framebuffer object of its own that stands in for the window, where
// naming GL_BACK is an error; its one colour buffer is read there.
void readFromBackBuffer();

// Moves the X pointer to a corner of the screen the game's window does not
// cover. A window manager may place the window anywhere, even under the corner
// where the test's X server parks the pointer, and a pointer resting on the
// menu selects the item under it.
void pointerOffTheGameWindow();

// Holds `key` (with left Alt when asked) or lets it go in SDL's key state, as
// X shows the keys down to a window: the window a mode change makes finds
// them so too, without a press event.
void setHeld(SDLKey key, bool down, bool leftAlt = false);
// Whether SDL still holds `key`. It forgets the keys held when the focus moves
// between windows (the windows of tests run side by side come and go on the
// same desktop), as a frame reads its events and before the game reads the
// keys; a key found let go after its frame was never seen by that frame.
bool held(SDLKey key);

}  // namespace testing_support
