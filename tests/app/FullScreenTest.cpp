// The full-screen switch through the real frame loop and display. A
// full-screen window grabs its X server's keyboard and pointer, which would
// take the focus (and the held keys) from the windows of tests running beside
// it, so these run on an X server of their own.
#include <SDL/SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL/SDL_opengl.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/Display.h"
#include "app/MainLoop.h"
#include "input/Controls.h"
#include "menu/World.h"
#include "support/GameInFolder.h"
#include "support/TestSupport.h"

// X last: its macros (None, Bool) would stand for the game's own names.
#include <SDL/SDL_syswm.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>

namespace {

using testing_support::GameInFolder;
using testing_support::setHeld;

// An Xvfb of this test's own, by default the size of the one the suite runs
// under; DISPLAY names it until the end of scope.
class PrivateXServer {
 public:
  explicit PrivateXServer(const char* screen = "1280x1024x24") {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(pipeEnds[0]);
      const std::string fd = std::to_string(pipeEnds[1]);
      if (freopen("/dev/null", "w", stderr) == nullptr) _exit(126);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp", "-noreset",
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
    game_ = std::make_unique<GameInFolder>();
    ASSERT_TRUE(game_->start());
  }
  // The game goes before its X server.
  void TearDown() override { game_.reset(); }
  MainLoop& loop() { return game_->loop(); }

  PrivateXServer server_;
  std::unique_ptr<GameInFolder> game_;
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
        loop().runFrame(1.0f);
        ASSERT_EQ(fullScreenShown(), full) << "frame " << frame;
      }
      setHeld(c.key, false, c.leftAlt);
      loop().runFrame(1.0f);
      EXPECT_EQ(fullScreenShown(), full);
      EXPECT_EQ(loop().state().appliedFullscreen, full ? 1 : 0);
      EXPECT_EQ(world.settings().fullscreen(), full ? 1 : 0);
      EXPECT_EQ(world.settings().option(fullscreenOption), full ? 1 : 0);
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
    World::instance().settings().setOption(fullscreenOption, full);
    loop().runFrame(1.0f);
    ASSERT_EQ(fullScreenShown(), full == 1);
    EXPECT_TRUE(heldKeysReportedOnce()) << "the window of a new mode has a connection of its own";
  }
}

TEST(FullScreenPicture, TheLargestCentredRectangleOfThePicturesProportions) {
  struct Case {
    const char* name;
    int32_t windowWidth, windowHeight, pictureWidth, pictureHeight;
    Viewport expected;
  };
  const Case cases[] = {
      {"a window of the picture's own size", 640, 480, 640, 480, {0, 0, 640, 480}},
      {"4:3 on a wide screen: bars left and right", 1920, 1080, 800, 600, {240, 0, 1440, 1080}},
      {"4:3 on a 5:4 screen: bars above and below", 1280, 1024, 640, 480, {0, 32, 1280, 960}},
      {"4:3 on a 4:3 screen larger than the picture", 1600, 1200, 640, 480, {0, 0, 1600, 1200}},
      {"an odd margin rounds down on the left", 1921, 1080, 640, 480, {240, 0, 1440, 1080}},
      {"a wide picture on a 4:3 screen", 1024, 768, 1280, 720, {0, 96, 1024, 576}},
      {"a picture without a size fills the window", 1920, 1080, 0, 0, {0, 0, 1920, 1080}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(centredPicture(c.windowWidth, c.windowHeight, c.pictureWidth, c.pictureHeight), c.expected);
  }
}

TEST(FullScreenPicture, FullScreenTakesTheDesktopsOwnSizeAWindowTheSizeAskedFor) {
  struct Case {
    const char* name;
    bool fullscreen;
    int32_t desktopWidth, desktopHeight, expectedWidth, expectedHeight;
  };
  const Case cases[] = {
      {"full screen on a wide desktop", true, 1920, 1080, 1920, 1080},
      {"full screen on a desktop smaller than the picture", true, 640, 400, 640, 400},
      {"a window", false, 1920, 1080, 800, 600},
      {"full screen on a desktop of unknown size", true, 0, 0, 800, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t width = 0, height = 0;
    modeSize(800, 600, c.fullscreen, c.desktopWidth, c.desktopHeight, width, height);
    EXPECT_EQ(width, c.expectedWidth);
    EXPECT_EQ(height, c.expectedHeight);
  }
}

// The screen's pixels as the X server shows them.
struct Screenshot {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0xRRGGBB, row by row from the top
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + x]; }
};

Screenshot takeScreenshot() {
  Screenshot shot;
  ::Display* display = XOpenDisplay(nullptr);
  if (!display) return shot;
  const Window root = DefaultRootWindow(display);
  XWindowAttributes attributes;
  XGetWindowAttributes(display, root, &attributes);
  XImage* image = XGetImage(display, root, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image) {
    shot.width = attributes.width;
    shot.height = attributes.height;
    shot.pixels.resize(static_cast<size_t>(shot.width) * static_cast<size_t>(shot.height));
    for (int y = 0; y < shot.height; ++y)
      for (int x = 0; x < shot.width; ++x)
        shot.pixels[static_cast<size_t>(y) * static_cast<size_t>(shot.width) + x] =
            static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF);
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return shot;
}

// Full screen on screens of other proportions than the window's 4:3: the
// picture is drawn at the screen's own resolution, as large as the screen
// allows, centred, its proportions kept, the rest of the screen black.
TEST(FullScreenPicture, FillsTheScreenCentredWithItsProportionsKeptAndBlackBars) {
  struct Case {
    const char* screen;
    int width, height;
    Viewport picture;  // in screen pixels from the top-left corner
  };
  const Case cases[] = {
      {"1920x1080x24", 1920, 1080, {240, 0, 1440, 1080}},
      {"1280x1024x24", 1280, 1024, {0, 32, 1280, 960}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    PrivateXServer server(c.screen);
    ASSERT_TRUE(server.ok()) << "Xvfb did not start";
    // The game's own data, so the menu, its background and the side panel are drawn as in the game.
    GameInFolder game(GameInFolder::Data::kLinked);
    ASSERT_TRUE(game.start());
    MainLoop& loop = game.loop();
    World& world = World::instance();
    ASSERT_EQ(world.settings().width(), 640);

    world.settings().setOption(fullscreenOption, 1);
    for (int frame = 0; frame < 4; ++frame) loop.runFrame(1.0f);
    const SDL_Surface* surface = SDL_GetVideoSurface();
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->w, c.width) << "full screen at the desktop's own resolution";
    EXPECT_EQ(surface->h, c.height);
    EXPECT_EQ(world.settings().width(), 640) << "the window setting stays";
    EXPECT_EQ(Controls::instance().pictureHeight, c.picture.height);

    const Screenshot shot = takeScreenshot();
    ASSERT_EQ(shot.width, c.width);
    ASSERT_EQ(shot.height, c.height);
    // What is drawn lies within the picture and reaches close to each of its
    // edges (the side panel spans its height, the background its left side);
    // around it the screen is black.
    int left = shot.width, right = -1, top = shot.height, bottom = -1;
    long litOutside = 0;
    const Viewport& p = c.picture;
    for (int y = 0; y < shot.height; ++y) {
      for (int x = 0; x < shot.width; ++x) {
        const uint32_t rgb = shot.at(x, y);
        const bool inside = x >= p.x && x < p.x + p.width && y >= p.y && y < p.y + p.height;
        if (!inside) {
          if (rgb != 0) ++litOutside;
          continue;
        }
        const int brightest = static_cast<int>(std::max({rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF}));
        if (brightest < 24) continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    EXPECT_EQ(litOutside, 0) << "the bars are black";
    const int slack = p.height / 40;
    EXPECT_LE(left - p.x, slack);
    EXPECT_LE(p.x + p.width - 1 - right, slack);
    EXPECT_LE(top - p.y, slack);
    EXPECT_LE(p.y + p.height - 1 - bottom, slack);

    // Back in a window, the picture is the window again.
    world.settings().setOption(fullscreenOption, 0);
    loop.runFrame(1.0f);
    surface = SDL_GetVideoSurface();
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->w, 640);
    EXPECT_EQ(surface->h, 480);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ((std::vector<GLint>(viewport, viewport + 4)), (std::vector<GLint>{0, 0, 640, 480}));
    EXPECT_EQ(Controls::instance().pictureHeight, 480);
  }
}

}  // namespace
