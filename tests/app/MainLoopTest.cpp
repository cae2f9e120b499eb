#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "app/MainLoop.h"
#include "menu/World.h"
#include "support/TestSupport.h"

using testing_support::fileExists;
using testing_support::readFile;
using testing_support::ScopedWorkingDirectory;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// Real start-up, frames and shut-down in this process, in a folder of its own
// (needs the X server in $DISPLAY).
class MainLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cwd_ = std::make_unique<ScopedWorkingDirectory>(dir_.path());
    loop_.enterExecutableFolder = false;
    // Other tests' windows on the same X server move the focus at random; the
    // focus cases feed their events straight to the dispatcher instead.
    loop_.followWindowFocus = false;
    ASSERT_TRUE(loop_.startUp());
  }
  void TearDown() override {
    if (!shutDown_) loop_.shutDown();
    cwd_.reset();
  }
  void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 0); }
  SDL_Event focus(bool gained, Uint8 mask) {
    SDL_Event e{};
    e.type = SDL_ACTIVEEVENT;
    e.active.gain = gained ? 1 : 0;
    e.active.state = mask;
    return e;
  }
  SDL_Event keyDown(SDLKey key, SDLMod mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = key;
    e.key.keysym.mod = mod;
    return e;
  }

  TempDir dir_;
  std::unique_ptr<ScopedWorkingDirectory> cwd_;
  MainLoop loop_;
  bool shutDown_ = false;
};

TEST_F(MainLoopTest, StartsInTheMenuAndWritesSettings) {
  EXPECT_TRUE(fileExists("user.xml"));
  EXPECT_EQ(World::instance().state, GameState::Menu);
  EXPECT_EQ(loop_.state().appliedWidth, 640);
  loop_.runFrame(1.0f);
  EXPECT_FALSE(loop_.finished());
}

TEST_F(MainLoopTest, FocusLossStopsTheGameAndLowersTheVolumeUntilItReturns) {
  World& world = World::instance();
  world.volume = 100;
  loop_.state().savedVolume = 100;
  loop_.handleEvent(focus(false, SDL_APPINPUTFOCUS));
  loop_.runFrame(1.0f);  // no logic and no drawing while inactive
  EXPECT_EQ(world.state, GameState::Inactive);
  EXPECT_EQ(world.previousState, GameState::Menu);
  EXPECT_EQ(world.volume, 20);
  EXPECT_FALSE(loop_.state().iconified);

  // A second loss while the volume is already 20 keeps the saved volume.
  loop_.handleEvent(focus(false, SDL_APPACTIVE));
  EXPECT_EQ(loop_.state().savedVolume, 100);
  EXPECT_TRUE(loop_.state().iconified);

  loop_.handleEvent(focus(true, SDL_APPACTIVE));
  EXPECT_EQ(world.state, GameState::Menu);
  EXPECT_EQ(world.volume, 100);
  EXPECT_FALSE(loop_.state().iconified);
}

TEST_F(MainLoopTest, AFocusLossRightAfterAModeChangeIsIgnoredOnce) {
  World& world = World::instance();
  world.width = 800;
  world.height = 600;
  loop_.runFrame(1.0f);
  EXPECT_EQ(loop_.state().appliedWidth, 800);
  EXPECT_EQ(world.state, GameState::Menu);
  EXPECT_TRUE(loop_.state().ignoreNextFocusLoss);
  loop_.handleEvent(focus(false, SDL_APPINPUTFOCUS));
  EXPECT_EQ(world.state, GameState::Menu);
  loop_.handleEvent(focus(false, SDL_APPINPUTFOCUS));
  EXPECT_EQ(world.state, GameState::Inactive);
}

TEST_F(MainLoopTest, KeysOfTheShell) {
  World& world = World::instance();
  // F2 toggles the frame-rate read-out.
  push(keyDown(SDLK_F2));
  loop_.runFrame(1.0f);
  EXPECT_TRUE(loop_.state().frameRateShown);
  // Right Alt + F4 is an ordinary key; left Alt + F4 quits.
  push(keyDown(SDLK_F4, KMOD_RALT));
  loop_.runFrame(1.0f);
  EXPECT_FALSE(loop_.finished());
  push(keyDown(SDLK_F4, KMOD_LALT));
  loop_.runFrame(1.0f);
  EXPECT_TRUE(loop_.finished());
  EXPECT_EQ(world.quitRequested, 1);
}

bool fullScreenShown() {
  const SDL_Surface* surface = SDL_GetVideoSurface();
  return surface && (surface->flags & SDL_FULLSCREEN) != 0;
}

// Keys held down as SDL reports them to a window: the mode change makes a new
// window, and X hands it the keys still down without a press event.
void holdKeys(SDLKey key, bool leftAlt, bool down) {
  Uint8* keys = SDL_GetKeyState(nullptr);
  keys[key] = down ? 1 : 0;
  if (leftAlt) keys[SDLK_LALT] = down ? 1 : 0;
  SDL_SetModState(down && leftAlt ? KMOD_LALT : KMOD_NONE);
}

TEST_F(MainLoopTest, F1AndLeftAltReturnSwitchOncePerPressHoweverLongHeld) {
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
      push(keyDown(c.key, c.leftAlt ? KMOD_LALT : KMOD_NONE));
      for (int frame = 0; frame < 6; ++frame) {
        holdKeys(c.key, c.leftAlt, true);
        loop_.runFrame(1.0f);
        ASSERT_EQ(fullScreenShown(), full) << "frame " << frame;
      }
      holdKeys(c.key, c.leftAlt, false);
      loop_.runFrame(1.0f);
      EXPECT_EQ(fullScreenShown(), full);
      EXPECT_EQ(loop_.state().appliedFullscreen, full ? 1 : 0);
      EXPECT_EQ(world.fullscreen, full ? 1 : 0);
      EXPECT_EQ(world.options[fullscreenOption], full ? 1 : 0);
      EXPECT_EQ(world.state, GameState::Menu);
      EXPECT_EQ(world.targetPage, 0) << "Return with left Alt confirms nothing";
    }
  }
}

TEST_F(MainLoopTest, AModeTheDisplayCannotGiveKeepsTheWindowAndTheSettingsInForce) {
  World& world = World::instance();
  world.width = 800;
  world.height = 600;
  world.options[resolutionOption] = 1;
  loop_.runFrame(1.0f);
  ASSERT_EQ(loop_.state().appliedWidth, 800);

  // Chosen in the menu: full screen at a size beyond every mode of the display.
  world.width = 5000;
  world.height = 4000;
  world.fullscreen = world.options[fullscreenOption] = 1;
  world.options[resolutionOption] = 5;
  loop_.runFrame(1.0f);
  loop_.runFrame(1.0f);
  EXPECT_FALSE(loop_.finished());
  const SDL_Surface* surface = SDL_GetVideoSurface();
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->w, 800);
  EXPECT_EQ(surface->h, 600);
  EXPECT_EQ(surface->flags & SDL_FULLSCREEN, 0u);
  EXPECT_EQ(world.state, GameState::Menu);
  EXPECT_EQ(world.width, 800);
  EXPECT_EQ(world.height, 600);
  EXPECT_EQ(world.fullscreen, 0);
  EXPECT_EQ(world.options[fullscreenOption], 0);
  EXPECT_EQ(world.options[resolutionOption], 1);
  EXPECT_EQ(loop_.state().appliedFullscreen, 0);
  const std::string log = readFile("runtime.log");
  const std::string error = "ERROR: Sizing Window - Couldn't set 5000 by 4000";
  EXPECT_NE(log.find(error), std::string::npos) << log;
  EXPECT_EQ(log.find(error), log.rfind(error)) << "tried once, not every frame\n" << log;

  loop_.shutDown();
  shutDown_ = true;
  const std::string saved = readFile("user.xml");
  EXPECT_NE(saved.find("<width>800</width>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<fullscreen>0</fullscreen>"), std::string::npos) << saved;
}

// Sizes from a damaged menu.xml: X would answer the first four with a
// protocol error that ends the process; the last is beyond any display.
TEST_F(MainLoopTest, SizesNoWindowCanHaveAreRefusedAndTheWindowStays) {
  World& world = World::instance();
  const std::pair<int32_t, int32_t> sizes[] = {{0, 0}, {640, 0}, {-5, 480}, {40000, 30000}, {8193, 600}};
  for (const auto& [width, height] : sizes) {
    SCOPED_TRACE(width);
    world.width = width;
    world.height = height;
    loop_.runFrame(1.0f);
    EXPECT_FALSE(loop_.finished());
    const SDL_Surface* surface = SDL_GetVideoSurface();
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->w, 640);
    EXPECT_EQ(world.width, 640);
    EXPECT_EQ(world.height, 480);
    const std::string line = "ERROR: Sizing Window - Couldn't set " + std::to_string(width) + " by " +
                             std::to_string(height) + " GL video mode at a bitdepth of ";
    const std::string log = readFile("runtime.log");
    const size_t at = log.find(line);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_NE(log.find(": Invalid width or height", at), std::string::npos) << log;
  }
}

TEST_F(MainLoopTest, ClosingTheWindowEndsTheLoopAndSavesTheVolumeInForceBeforeFocusLoss) {
  World& world = World::instance();
  world.volume = 90;
  loop_.state().savedVolume = 90;
  loop_.handleEvent(focus(false, SDL_APPINPUTFOCUS));
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  push(quit);
  loop_.runFrame(1.0f);
  ASSERT_TRUE(loop_.finished());
  world.setVolume(loop_.state().savedVolume);
  loop_.shutDown();
  shutDown_ = true;
  EXPECT_NE(readFile("user.xml").find("<volume>90</volume>"), std::string::npos);
}

TEST(MainLoopStart, AStoredSizeNoWindowCanHaveEndsTheStartWithTheErrorLine) {
  TempDir dir;
  ScopedWorkingDirectory cwd(dir.path());
  writeFile("user.xml", "<settings><gfx><width>0</width><height>480</height></gfx></settings>");
  MainLoop loop;
  loop.enterExecutableFolder = false;
  loop.followWindowFocus = false;
  EXPECT_FALSE(loop.startUp());
  EXPECT_TRUE(loop.finished());
  const std::string log = readFile("runtime.log");
  EXPECT_NE(log.find("ERROR: Sizing Window - Couldn't set 0 by 480"), std::string::npos) << log;
}

TEST(TimeStep, IsTwentyMillisecondUnitsAcrossACounterWrap) {
  EXPECT_FLOAT_EQ(timeStepFor(1000, 2000), 50.0f);
  EXPECT_FLOAT_EQ(timeStepFor(0xFFFFFFF0u, 0x00000004u), 1.0f);
}

}  // namespace
