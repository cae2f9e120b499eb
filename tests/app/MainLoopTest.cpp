#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/MainLoop.h"
#include "menu/World.h"
#include "platform/Log.h"
#include "support/GameInFolder.h"
#include "support/TestSupport.h"

using testing_support::fileExists;
using testing_support::GameInFolder;
using testing_support::readFile;
using testing_support::writeFile;

// This test program stands between the game and SDL for three calls: it notes
// the swap interval asked for when each OpenGL window is made, and can make
// the swap interval one SDL cannot read back.
namespace {
int swapControlAsked = -1;  // SDL's own default: leave the driver's setting
std::vector<int> glModesSwapControl;
// The player closes the game's window as soon as it shows, while the game still loads.
bool closeWhenTheGameWindowOpens = false;
bool swapControlUnreadable = false;

template <typename Fn>
Fn realSdl(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}
}  // namespace

extern "C" int SDL_GL_SetAttribute(SDL_GLattr attribute, int value) {
  if (attribute == SDL_GL_SWAP_CONTROL) swapControlAsked = value;
  return realSdl<int (*)(SDL_GLattr, int)>("SDL_GL_SetAttribute")(attribute, value);
}

extern "C" SDL_Surface* SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags) {
  if (flags & SDL_OPENGL) glModesSwapControl.push_back(swapControlAsked);
  SDL_Surface* const surface =
      realSdl<SDL_Surface* (*)(int, int, int, Uint32)>("SDL_SetVideoMode")(width, height, bpp, flags);
  if (surface && (flags & SDL_OPENGL) && closeWhenTheGameWindowOpens) {
    closeWhenTheGameWindowOpens = false;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  }
  return surface;
}

// As the classic SDL answers where the driver cannot tell (llvmpipe's swap
// interval): an error, and the value left as it was.
extern "C" int SDL_GL_GetAttribute(SDL_GLattr attribute, int* value) {
  if (swapControlUnreadable && attribute == SDL_GL_SWAP_CONTROL) return -1;
  return realSdl<int (*)(SDL_GLattr, int*)>("SDL_GL_GetAttribute")(attribute, value);
}

// What the window manager sends when the player closes SDL's window, from
// an X connection of its own (WindowManagerClose.cpp, apart from the X
// headers' macros); false without an X11 window.
bool closeFromTheWindowManager();

// Failures name the modes rather than their bytes.
void PrintTo(const VideoModeChoice& m, std::ostream* out) {
  *out << m.width << "x" << m.height << (m.fullscreen ? " full screen" : " window") << (m.antialias ? " aa" : "");
}

namespace {

// Real start-up, frames and shut-down in this process, in a folder of its own
// (needs the X server in $DISPLAY). Other tests' windows on the same X server
// move the focus at random; the focus cases feed their events straight to the
// dispatcher instead.
class MainLoopTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(game_.start()); }
  void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 0); }
  // Shut down in the test rather than at its end, so it can read what was saved.
  void shutDown() { game_.shutDown(); }
  // The window closed: the frame that takes the quit ends the loop, then the shut-down.
  void quitAndShutDown() {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
    loop_.runFrame(1.0f);
    ASSERT_TRUE(loop_.finished());
    shutDown();
  }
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

  GameInFolder game_;
  MainLoop& loop_ = game_.loop();
};

TEST_F(MainLoopTest, StartsInTheMenuAndWritesSettings) {
  EXPECT_TRUE(fileExists("user.xml"));
  EXPECT_EQ(World::instance().state, GameState::Menu);
  EXPECT_EQ(loop_.state().appliedWidth, 640);
  loop_.runFrame(1.0f);
  EXPECT_FALSE(loop_.finished());
}

// The driver is asked to wait for the display with every context, also the
// one a mode change makes. SDL 1.2 cannot read the interval back and llvmpipe
// ignores it, so the request itself is watched on its way to SDL.
TEST_F(MainLoopTest, EveryContextAsksToWaitForTheDisplay) {
  ASSERT_FALSE(glModesSwapControl.empty());
  World::instance().settings().setWindowSize(800, 600);
  const size_t before = glModesSwapControl.size();
  loop_.runFrame(1.0f);
  ASSERT_EQ(loop_.state().appliedWidth, 800);
  ASSERT_GT(glModesSwapControl.size(), before);
  for (const int interval : glModesSwapControl) EXPECT_EQ(interval, 1);
}

// What the driver granted is logged attribute by attribute: one that SDL
// cannot read back shows none granted, never the value read before it (with
// multisampling on, the sample buffers' 1 looked like a granted swap interval).
TEST_F(MainLoopTest, AnAttributeSdlCannotReadBackIsLoggedAsNotGranted) {
  struct Restore {
    ~Restore() {
      swapControlUnreadable = false;
      chooseLogThreshold(-1);
    }
  } restore;
  swapControlUnreadable = true;
  chooseLogThreshold(1);
  World::instance().settings().setOption(antialiasOption, 1);
  loop_.runFrame(1.0f);
  ASSERT_EQ(loop_.state().appliedAntialias, 1);
  const std::string log = readFile("runtime.log");
  ASSERT_NE(log.find("SDL_GL_MULTISAMPLEBUFFERS: requested 1, got 1"), std::string::npos)
      << "the driver grants no multisampling here; the case needs it\n"
      << log;
  EXPECT_NE(log.find("SDL_GL_SWAP_CONTROL: requested 1, got 0"), std::string::npos) << log;
  EXPECT_EQ(log.find("SDL_GL_SWAP_CONTROL: requested 1, got 1"), std::string::npos) << log;
}

// The window's focus is the loop's to know, not a state of the game: the
// menus stand still while it is away and go on where they were.
TEST_F(MainLoopTest, FocusLossStopsTheGameAndLowersTheVolumeUntilItReturns) {
  World& world = World::instance();
  for (const int32_t chosen : {100, Audio::kAwayVolume}) {
    SCOPED_TRACE(chosen);
    world.audio().setVolume(chosen);
    loop_.runFrame(1.0f);
    const int32_t ticks = world.menuTicks;
    loop_.handleEvent(focus(false, SDL_APPINPUTFOCUS));
    for (int i = 0; i < 3; ++i) loop_.runFrame(5.0f);  // no logic and no drawing while inactive
    EXPECT_TRUE(loop_.window().inactive);
    EXPECT_EQ(world.state, GameState::Menu);
    EXPECT_EQ(world.menuTicks, ticks) << "the menus went on behind another window";
    EXPECT_EQ(world.audio().volumeInForce(), 20);
    EXPECT_EQ(world.audio().volume(), chosen) << "the player's volume is not touched";
    EXPECT_FALSE(loop_.window().iconified);

    // A second loss changes nothing of the volume.
    loop_.handleEvent(focus(false, SDL_APPACTIVE));
    EXPECT_EQ(world.audio().volumeInForce(), 20);
    EXPECT_EQ(world.audio().volume(), chosen);
    EXPECT_TRUE(loop_.window().iconified);

    loop_.handleEvent(focus(true, SDL_APPACTIVE));
    EXPECT_FALSE(loop_.window().inactive);
    EXPECT_FALSE(loop_.window().iconified);
    EXPECT_EQ(world.audio().volumeInForce(), chosen);
    loop_.runFrame(5.0f);
    EXPECT_EQ(world.menuTicks, ticks + 5) << "the menus go on from where they stood";
  }
}

// The loop of a test that shares its X server ignores the window focus also
// after a new mode, which on sdl12-compat restarts SDL's event filtering.
TEST_F(MainLoopTest, ATestLoopIgnoresWindowFocusAlsoAfterANewMode) {
  World& world = World::instance();
  world.settings().setWindowSize(640, 480);
  loop_.runFrame(1.0f);
  ASSERT_EQ(loop_.state().appliedWidth, 640);
  loop_.state().ignoreNextFocusLoss = false;  // the game's own allowance for a new window
  SDL_Event lost = focus(false, SDL_APPINPUTFOCUS);
  SDL_PushEvent(&lost);  // an ignored event type may be refused here
  loop_.runFrame(1.0f);
  EXPECT_FALSE(loop_.window().inactive);
}

// The masks SDL on X11 sends: the pointer crossing the window's edge
// (APPMOUSEFOCUS), the keyboard focus moving (APPINPUTFOCUS), the window
// unmapped when minimised (APPACTIVE | APPINPUTFOCUS) and mapped again (APPACTIVE).
TEST_F(MainLoopTest, OnlyTheKeyboardFocusOrMinimisingMakesTheGameInactive) {
  constexpr Uint8 pointer = SDL_APPMOUSEFOCUS, input = SDL_APPINPUTFOCUS, shown = SDL_APPACTIVE;
  struct Case {
    const char* name;
    std::vector<std::pair<bool, Uint8>> events;  // (gained, mask)
    bool inactive;
    bool iconified;
  };
  const Case cases[] = {
      {"pointer leaves", {{false, pointer}}, false, false},
      {"pointer leaves and comes back", {{false, pointer}, {true, pointer}}, false, false},
      {"focus taken by another window", {{false, input}}, true, false},
      {"focus taken, the pointer comes back", {{false, input}, {true, pointer}}, true, false},
      {"focus taken and given back", {{false, input}, {true, input}}, false, false},
      {"minimised", {{false, shown | input}}, true, true},
      {"minimised under the pointer", {{false, shown | input | pointer}}, true, true},
      {"minimised, then restored", {{false, shown | input}, {true, shown}}, false, false},
      {"minimised, restored and focused", {{false, shown | input}, {true, shown}, {true, input}}, false, false},
      {"minimised, the pointer comes back", {{false, shown | input}, {true, pointer}}, true, true},
  };
  World& world = World::instance();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world.audio().setVolume(100);
    for (const auto& [gained, mask] : c.events) loop_.handleEvent(focus(gained, mask));
    EXPECT_EQ(loop_.window().inactive, c.inactive);
    EXPECT_EQ(loop_.window().iconified, c.iconified);
    EXPECT_EQ(world.audio().volumeInForce(), c.inactive ? 20 : 100);
    EXPECT_EQ(world.audio().volume(), 100);
    EXPECT_EQ(world.state, GameState::Menu) << "the focus is no state of the game";
    // Mapped and focused again for the next case.
    loop_.handleEvent(focus(true, shown | input));
  }
}

TEST_F(MainLoopTest, AFocusLossRightAfterAModeChangeIsIgnoredOnce) {
  World& world = World::instance();
  world.settings().setWindowSize(800, 600);
  loop_.runFrame(1.0f);
  EXPECT_EQ(loop_.state().appliedWidth, 800);
  EXPECT_EQ(world.state, GameState::Menu);
  EXPECT_TRUE(loop_.state().ignoreNextFocusLoss);
  loop_.handleEvent(focus(false, SDL_APPMOUSEFOCUS));  // the pointer is no focus: the loss still to come is ignored
  EXPECT_TRUE(loop_.state().ignoreNextFocusLoss);
  loop_.handleEvent(focus(false, SDL_APPINPUTFOCUS));
  EXPECT_FALSE(loop_.window().inactive);
  loop_.handleEvent(focus(false, SDL_APPINPUTFOCUS));
  EXPECT_TRUE(loop_.window().inactive);
}

// With a window manager the new window's own loss often never comes: the
// player's first loss after the window's first frames must stop the game.
TEST_F(MainLoopTest, AFocusLossPastTheNewWindowsFirstFramesStopsTheGame) {
  World& world = World::instance();
  world.settings().setWindowSize(800, 600);
  loop_.runFrame(1.0f);
  ASSERT_EQ(loop_.state().appliedWidth, 800);
  // A quarter of a second and more than a handful of frames.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  for (int frames = 0; frames < 10 || std::chrono::steady_clock::now() < until; ++frames) loop_.runFrame(1.0f);
  ASSERT_FALSE(loop_.window().inactive);
  loop_.handleEvent(focus(false, SDL_APPINPUTFOCUS));
  EXPECT_TRUE(loop_.window().inactive);
}

// Whether thread `tid` of this process sits in a wait (a sleep or a poll),
// as /proc has it; the waits of the loop are the only ones on its thread.
bool waiting(long tid) {
  std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long number = -1;
  if (!(file >> number)) return false;
  return number == SYS_ppoll || number == SYS_poll || number == SYS_nanosleep || number == SYS_clock_nanosleep ||
         number == SYS_select || number == SYS_pselect6;
}

// Runs frames of `loop` while another thread, once a frame waits, does
// `act`, until `answered()` holds (after at most a few frames); how long
// that took from the act, in ms (-1 when no frame waited). Other tests'
// windows on the same X server may wake a wait before the act: the next
// frame then waits again.
template <typename Act, typename Answered>
double framesAnswer(MainLoop& loop, float fixedTimeStep, Act act, Answered answered) {
  const long tid = syscall(SYS_gettid);
  std::atomic<bool> done{false}, acting{false};
  std::chrono::steady_clock::time_point acted{};
  std::thread other([&] {
    while (!done && !waiting(tid)) std::this_thread::sleep_for(std::chrono::microseconds(100));
    if (done) return;
    acted = std::chrono::steady_clock::now();
    act();
    acting = true;
  });
  for (int frames = 0; frames < 20 && !(acting && answered()); ++frames) loop.runFrame(fixedTimeStep);
  const auto ended = std::chrono::steady_clock::now();
  done = true;
  other.join();
  if (acted == std::chrono::steady_clock::time_point{}) return -1.0;
  return std::chrono::duration<double, std::milli>(ended - acted).count();
}

// One wait of 10 ms, with room for a busy machine to wake the thread late
// (31 ms seen at a load of 30); a sleep of 50 ms in one piece ends past it
// (49 ms measured).
constexpr double kOneWaitMs = 45.0;

// An unfocused or minimised game waits for the event that brings it back,
// and answers it (or a close) within one wait, not at the end of a long sleep.
TEST_F(MainLoopTest, AnInactiveOrMinimisedGameAnswersWithinOneWait) {
  struct Case {
    const char* what;
    Uint8 mask;
  };
  const Case cases[] = {{"another window has the focus", SDL_APPINPUTFOCUS},
                        {"minimised", SDL_APPACTIVE | SDL_APPINPUTFOCUS}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    loop_.handleEvent(focus(false, c.mask));
    ASSERT_TRUE(loop_.window().inactive);
    const double answered = framesAnswer(
        loop_, 1.0f,
        [] {
          SDL_Event quit{};
          quit.type = SDL_QUIT;
          SDL_PushEvent(&quit);
        },
        [] { return true; });
    EXPECT_GE(answered, 0.0) << "the frame waited for nothing";
    EXPECT_LT(answered, kOneWaitMs);
    // The close was only the event to answer: the next case plays on.
    SDL_Event left;
    while (SDL_PeepEvents(&left, 1, SDL_GETEVENT, SDL_QUITMASK) > 0) {
    }
    World::instance().quitRequested = 0;
    loop_.state().quit = false;
    loop_.handleEvent(focus(true, c.mask));
  }
}

// A frame that waits for the display's pace starts at once when input
// comes: with a period of half a second, a close is answered at once.
TEST_F(MainLoopTest, AFrameWaitingForTheDisplaysPaceWakesAtOnceForInput) {
  loop_.capFrameRate = true;
  loop_.pacer().setRate(2.0);
  loop_.runFrame();
  bool sent = false;
  const double answered = framesAnswer(
      loop_, -1.0f, [&sent] { sent = closeFromTheWindowManager(); }, [this] { return loop_.finished(); });
  ASSERT_TRUE(sent);
  EXPECT_GE(answered, 0.0) << "the frame waited for nothing";
  // Waking at once, not at the period's end: half a period leaves a busy machine room to schedule the thread.
  EXPECT_LT(answered, 250.0) << "a period is 500 ms";
  EXPECT_TRUE(loop_.finished());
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

TEST_F(MainLoopTest, AModeTheDisplayCannotGiveKeepsTheWindowAndTheSettingsInForce) {
  World& world = World::instance();
  world.settings().setWindowSize(800, 600);
  world.settings().setOption(resolutionOption, 1);
  loop_.runFrame(1.0f);
  ASSERT_EQ(loop_.state().appliedWidth, 800);

  // Chosen in the menu: full screen at a size beyond every window the game
  // asks for (full screen itself always takes the desktop's own mode).
  world.settings().setWindowSize(9000, 7000);
  world.settings().setOption(fullscreenOption, 1);
  world.settings().setOption(resolutionOption, 5);
  loop_.runFrame(1.0f);
  loop_.runFrame(1.0f);
  EXPECT_FALSE(loop_.finished());
  const SDL_Surface* surface = SDL_GetVideoSurface();
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->w, 800);
  EXPECT_EQ(surface->h, 600);
  EXPECT_EQ(surface->flags & SDL_FULLSCREEN, 0u);
  EXPECT_EQ(world.state, GameState::Menu);
  EXPECT_EQ(world.settings().width(), 800);
  EXPECT_EQ(world.settings().height(), 600);
  EXPECT_EQ(world.settings().fullscreen(), 0);
  EXPECT_EQ(world.settings().option(fullscreenOption), 0);
  EXPECT_EQ(world.settings().option(resolutionOption), 1);
  EXPECT_EQ(loop_.state().appliedFullscreen, 0);
  const std::string log = readFile("runtime.log");
  const std::string error = "ERROR: Sizing Window - Couldn't set 9000 by 7000";
  EXPECT_NE(log.find(error), std::string::npos) << log;
  EXPECT_EQ(log.find(error), log.rfind(error)) << "tried once, not every frame\n" << log;

  shutDown();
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
    world.settings().setWindowSize(width, height);
    loop_.runFrame(1.0f);
    EXPECT_FALSE(loop_.finished());
    const SDL_Surface* surface = SDL_GetVideoSurface();
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->w, 640);
    EXPECT_EQ(world.settings().width(), 640);
    EXPECT_EQ(world.settings().height(), 480);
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
  world.audio().setVolume(90);
  loop_.handleEvent(focus(false, SDL_APPINPUTFOCUS));
  ASSERT_NO_FATAL_FAILURE(quitAndShutDown());
  EXPECT_NE(readFile("user.xml").find("<volume>90</volume>"), std::string::npos);
}

// A volume the player set after the focus came back is the one kept: neither
// left Alt+Return nor quitting puts back the one saved at the focus loss.
TEST_F(MainLoopTest, AVolumeChosenAfterTheFocusReturnedIsKept) {
  World& world = World::instance();
  world.audio().setVolume(90);
  loop_.handleEvent(focus(false, SDL_APPINPUTFOCUS));
  loop_.handleEvent(focus(true, SDL_APPINPUTFOCUS));
  ASSERT_EQ(world.audio().volume(), 90);
  world.audio().setVolume(48);  // the volume slider in the options
  push(keyDown(SDLK_RETURN, KMOD_LALT));
  loop_.runFrame(1.0f);
  EXPECT_EQ(world.audio().volume(), 48);
  ASSERT_NO_FATAL_FAILURE(quitAndShutDown());
  EXPECT_NE(readFile("user.xml").find("<volume>48</volume>"), std::string::npos) << readFile("user.xml");
}

TEST(MainLoopStart, ModesTriedAtStartUpInTurn) {
  using M = VideoModeChoice;
  struct Case {
    const char* what;
    M saved;
    int32_t desktopWidth, desktopHeight;
    std::vector<M> tried;
  };
  const Case cases[] = {
      {"full screen that fits",
       {1024, 768, 1, 0},
       1280,
       1024,
       {{1024, 768, 1, 0}, {1024, 768, 0, 0}, {640, 480, 0, 0}}},
      {"full screen larger than the desktop", {1600, 1200, 1, 0}, 1280, 1024, {{640, 480, 0, 0}}},
      {"a window larger than the desktop", {1600, 1200, 0, 1}, 1280, 1024, {{640, 480, 0, 1}, {640, 480, 0, 0}}},
      {"too tall is too large", {1280, 1024, 0, 0}, 1280, 800, {{640, 480, 0, 0}}},
      {"an unknown desktop", {1600, 1200, 1, 0}, 0, 0, {{1600, 1200, 1, 0}, {1600, 1200, 0, 0}, {640, 480, 0, 0}}},
      {"640 x 480 full screen", {640, 480, 1, 1}, 1280, 1024, {{640, 480, 1, 1}, {640, 480, 0, 1}, {640, 480, 0, 0}}},
      {"a desktop smaller than any size", {800, 600, 0, 0}, 320, 200, {{640, 480, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(startUpModes(c.saved, c.desktopWidth, c.desktopHeight), c.tried);
  }
}

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// user.xml with a window setting, beside a menu whose window sizes list 640 x 480 second.
void writeStart(int32_t width, int32_t height, int32_t fullscreen, int32_t option) {
  std::filesystem::create_directories("data");
  writeFile("data/menu.xml",
            "<menu><page><width>256</width><controls><item><type>1</type><stat>0</stat><values>"
            "<v><width>800</width><height>600</height></v><v><width>640</width><height>480</height></v>"
            "<v><width>1600</width><height>1200</height></v></values></item></controls></page></menu>");
  writeFile("user.xml", "<settings><gfx><option>" + std::to_string(option) + "</option><width>" +
                            std::to_string(width) + "</width><height>" + std::to_string(height) +
                            "</height><fullscreen>" + std::to_string(fullscreen) + "</fullscreen></gfx></settings>");
}

// The test's X screen is 1280 x 1024 with no full-screen mode beyond it.
TEST(MainLoopStart, AWindowClosedWhileTheGameStillLoadsEndsTheGame) {
  GameInFolder game;
  closeWhenTheGameWindowOpens = true;
  ASSERT_TRUE(game.start()) << readFile("runtime.log");
  EXPECT_FALSE(closeWhenTheGameWindowOpens) << "the game window opened";
  game.frames(1);
  EXPECT_TRUE(game.loop().finished());
}

TEST(MainLoopStart, ASavedModeTheDisplayCannotHaveGivesAWindowAndTheSettingsOfIt) {
  struct Case {
    const char* what;
    int32_t width, height, fullscreen, option;
    int32_t refusedBySdl;  // "Couldn't set" lines: attempts the window system refused
  };
  const Case cases[] = {
      {"full screen larger than the screen", 1600, 1200, 1, 2, 0},
      {"a window larger than the screen", 1600, 1200, 0, 2, 0},
      {"full screen at a size no window can have", 0, 480, 1, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameInFolder game;
    writeStart(c.width, c.height, c.fullscreen, c.option);
    ASSERT_TRUE(game.start()) << readFile("runtime.log");
    MainLoop& loop = game.loop();
    const SDL_Surface* surface = SDL_GetVideoSurface();
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->w, 640);
    EXPECT_EQ(surface->h, 480);
    EXPECT_EQ(surface->flags & SDL_FULLSCREEN, 0u);
    World& world = World::instance();
    EXPECT_EQ(world.settings().width(), 640);
    EXPECT_EQ(world.settings().height(), 480);
    EXPECT_EQ(world.settings().fullscreen(), 0);
    EXPECT_EQ(world.settings().option(fullscreenOption), 0);
    EXPECT_EQ(world.settings().option(resolutionOption), 1) << "the menu shows the size in force";
    EXPECT_EQ(loop.state().appliedWidth, 640);
    EXPECT_EQ(loop.state().appliedFullscreen, 0);

    const std::string log = readFile("runtime.log");
    const std::string line = "ERROR: Sizing Window - The saved " + std::to_string(c.width) + " by " +
                             std::to_string(c.height) + (c.fullscreen ? " full-screen" : "") +
                             " mode cannot be had on this display; 640 by 480 in a window instead\r\n";
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(count(log, "Couldn't set"), static_cast<size_t>(c.refusedBySdl)) << log;
    EXPECT_EQ(count(log, "Sizing Window"), static_cast<size_t>(c.refusedBySdl) + 1) << "one line of its own\n" << log;

    game.frames(1);
    EXPECT_FALSE(loop.finished());
    game.shutDown();
    const std::string saved = readFile("user.xml");
    for (const char* kept :
         {"<width>640</width>", "<height>480</height>", "<fullscreen>0</fullscreen>", "<option>1</option>"})
      EXPECT_NE(saved.find(kept), std::string::npos) << kept << "\n" << saved;
  }
}

TEST(MainLoopStart, ASavedModeThatFitsOpensAsSaved) {
  GameInFolder game;
  writeStart(800, 600, 0, 0);
  ASSERT_TRUE(game.start());
  const SDL_Surface* surface = SDL_GetVideoSurface();
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->w, 800);
  EXPECT_EQ(World::instance().settings().option(resolutionOption), 0);
  EXPECT_EQ(count(fileExists("runtime.log") ? readFile("runtime.log") : "", "Sizing Window"), 0u);
}

TEST(TimeStep, IsTwentyMillisecondUnitsAcrossACounterWrap) {
  EXPECT_FLOAT_EQ(timeStepFor(1000, 2000), 50.0f);
  EXPECT_FLOAT_EQ(timeStepFor(0xFFFFFFF0u, 0x00000004u), 1.0f);
}

}  // namespace
