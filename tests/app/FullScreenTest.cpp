// The full-screen switch through the real frame loop and display. A
// full-screen window grabs its X server's keyboard and pointer, which would
// take the focus (and the held keys) from the windows of tests running beside
// it, so these run on an X server of their own.
#include <SDL/SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/MainLoop.h"
#include "menu/World.h"
#include "support/TestSupport.h"

// X last: its macros (None, Bool) would stand for the game's own names.
#include <SDL/SDL_syswm.h>
#include <X11/XKBlib.h>

namespace {

using testing_support::ScopedWorkingDirectory;
using testing_support::setHeld;
using testing_support::TempDir;

// An Xvfb of this test's own, the size of the one the suite runs under;
// DISPLAY names it until the end of scope.
class PrivateXServer {
 public:
  PrivateXServer() {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(pipeEnds[0]);
      const std::string fd = std::to_string(pipeEnds[1]);
      if (freopen("/dev/null", "w", stderr) == nullptr) _exit(126);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(pipeEnds[1]);
    // The server writes its display number once it accepts clients; EOF when it could not start.
    std::string number;
    char c = 0;
    while (read(pipeEnds[0], &c, 1) == 1 && c != '\n') number += c;
    close(pipeEnds[0]);
    if (number.empty()) return;
    if (const char* previous = std::getenv("DISPLAY")) previous_ = previous;
    setenv("DISPLAY", (":" + number).c_str(), 1);
    ok_ = true;
  }
  ~PrivateXServer() {
    if (previous_.empty())
      unsetenv("DISPLAY");
    else
      setenv("DISPLAY", previous_.c_str(), 1);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool ok() const { return ok_; }

 private:
  pid_t pid_ = -1;
  bool ok_ = false;
  std::string previous_;
};

class FullScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.ok()) << "Xvfb did not start";
    cwd_ = std::make_unique<ScopedWorkingDirectory>(dir_.path());
    loop_.enterExecutableFolder = false;
    loop_.followWindowFocus = false;
    ASSERT_TRUE(loop_.startUp());
    started_ = true;
  }
  void TearDown() override {
    if (started_) loop_.shutDown();
    cwd_.reset();
  }

  PrivateXServer server_;
  TempDir dir_;
  std::unique_ptr<ScopedWorkingDirectory> cwd_;
  MainLoop loop_;
  bool started_ = false;
};

bool fullScreenShown() {
  const SDL_Surface* surface = SDL_GetVideoSurface();
  return surface && (surface->flags & SDL_FULLSCREEN) != 0;
}

TEST_F(FullScreenTest, F1AndLeftAltReturnSwitchOncePerPressHoweverLongHeld) {
  World& world = World::instance();
  struct Case {
    const char* name;
    SDLKey key;
    bool leftAlt;
  };
  for (const Case c : {Case{"F1", SDLK_F1, false}, Case{"left Alt+Return", SDLK_RETURN, true}}) {
    SCOPED_TRACE(c.name);
    for (const bool full : {true, false}) {
      SCOPED_TRACE(full ? "to full screen" : "back to the window");
      SDL_Event press{};
      press.type = SDL_KEYDOWN;
      press.key.state = SDL_PRESSED;
      press.key.keysym.sym = c.key;
      press.key.keysym.mod = c.leftAlt ? KMOD_LALT : KMOD_NONE;
      ASSERT_EQ(SDL_PushEvent(&press), 0);
      // Held across the mode change and well past it (the keys are set again
      // before each frame, as X reports them again to each new window).
      for (int frame = 0; frame < 6; ++frame) {
        setHeld(c.key, true, c.leftAlt);
        loop_.runFrame(1.0f);
        ASSERT_EQ(fullScreenShown(), full) << "frame " << frame;
      }
      setHeld(c.key, false, c.leftAlt);
      loop_.runFrame(1.0f);
      EXPECT_EQ(fullScreenShown(), full);
      EXPECT_EQ(loop_.state().appliedFullscreen, full ? 1 : 0);
      EXPECT_EQ(world.fullscreen, full ? 1 : 0);
      EXPECT_EQ(world.options[fullscreenOption], full ? 1 : 0);
      EXPECT_EQ(world.targetPage, 0) << "Return with left Alt confirms nothing";
    }
  }
}

// Whether the X connection of the game's window has X report a held key as
// one press (without it X repeats a held key as releases and presses, and a
// pair SDL reads in two halves came through as a new press of F1).
bool heldKeysReportedOnce() {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWMInfo(&info) != 1 || info.subsystem != SDL_SYSWM_X11) return false;
  Bool supported = False;
  return XkbGetDetectableAutoRepeat(info.info.x11.display, &supported) && supported;
}

TEST_F(FullScreenTest, EveryWindowHasAHeldKeyReportedAsOnePress) {
  EXPECT_TRUE(heldKeysReportedOnce()) << "the first window";
  for (const int32_t full : {1, 0}) {
    SCOPED_TRACE(full);
    World::instance().fullscreen = full;
    loop_.runFrame(1.0f);
    ASSERT_EQ(fullScreenShown(), full == 1);
    EXPECT_TRUE(heldKeysReportedOnce()) << "the window of a new mode has a connection of its own";
  }
}

}  // namespace
