#include <gtest/gtest.h>

#include "platform/Platform.h"
#include "support/TestSupport.h"

namespace {

// Every windowed mode moves its window to the centre of the desktop through
// X. A refused request must cost only that move: Xlib's default answer to an
// X error ends the process, and sdl12-compat before 1.2.68 names no framed
// window at all (0).
TEST(WindowPlacement, RefusedMovesNeitherEndTheGameNorStopTheNextOne) {
  testing_support::GlWindow window;
  ASSERT_TRUE(window.ok()) << SDL_GetError();
  const struct {
    const char* what;
    unsigned long id;
  } refused[] = {
      {"no window (id 0)", 0},
      {"a window the X server does not know", 0x1fffffffUL},
  };
  for (const auto& c : refused) EXPECT_FALSE(platform::moveWindow(c.id, 10, 20, 640, 480)) << c.what;
  EXPECT_TRUE(platform::moveGameWindow(10, 20, 640, 480)) << "the game's own window, on this SDL";
}

}  // namespace
