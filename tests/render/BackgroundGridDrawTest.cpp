// The background grid as drawn: which cells appear and how far a turning
// cell has swung, read back through OpenGL feedback under the test's X server.
#include <GL/glu.h>
#include <SDL/SDL.h>
#include <SDL/SDL_opengl.h>
#include <gtest/gtest.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <memory>
#include <vector>

#include "render/BackgroundGrid.h"
#include "support/TestSupport.h"

namespace {

using testing_support::GlWindow;

// The grid drawn in the game's frame; the width in pixels of what it lit (0 for nothing).
int litWidth(const BackgroundGrid& grid) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(45.0, 640.0 / 480.0, 0.1, 100.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glTranslatef(-1.8f, 0.8f, -15.0f);
  grid.draw();
  std::vector<unsigned char> pixels(size_t{640} * 480 * 4);
  testing_support::readFromBackBuffer();
  glReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  int left = 640, right = -1;
  for (int row = 0; row < 480; ++row) {
    for (int x = 0; x < 640; ++x) {
      if (pixels[static_cast<size_t>(row * 640 + x) * 4] < 128) continue;
      left = std::min(left, x);
      right = std::max(right, x);
    }
  }
  return right < 0 ? 0 : right - left + 1;
}

// The X server now and then refuses SDL's reconnection right after a window
// closed, so a few tries; then one draw with the leak checker off, because
// llvmpipe's JIT code keeps two small blocks from a context's first draw.
std::unique_ptr<GlWindow> openWindow() {
  for (int attempt = 0; attempt < 10; ++attempt) {
    auto window = std::make_unique<GlWindow>(640, 480);
    if (!window->ok()) {
      SDL_Delay(20);
      continue;
    }
#if defined(__SANITIZE_ADDRESS__)
    __lsan::ScopedDisabler disabled;
#endif
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < 3; ++i) glVertex2f(0.0f, 0.0f);
    glEnd();
    glFinish();
    return window;
  }
  return nullptr;
}

TEST(BackgroundGridDraw, CellsAppearByStateAndTurnAboutTheirVerticalAxis) {
  const std::unique_ptr<GlWindow> window = openWindow();
  ASSERT_TRUE(window);
  glEnable(GL_CULL_FACE);  // the cells face the viewer, as in the game
  BackgroundGrid grid;
  grid.buildCellList();
  ASSERT_NE(grid.cellList, 0u);

  struct Case {
    int32_t state;
    float turn;
    float widthFactor;  // of a cell facing the viewer; 0: not drawn
  };
  const Case cases[] = {
      {BackgroundGrid::kShown, 1.0f, 1.0f},           {BackgroundGrid::kTurnedIn, 0.0f, 1.0f},
      {BackgroundGrid::kHidden, 1.0f, 0.0f},          {BackgroundGrid::kTurnedAway, 1.0f, 0.0f},
      {BackgroundGrid::kTurningAway, 3.0f, 1.0f},      // a snake's tail stands full
      {BackgroundGrid::kTurningIn, 0.5f, 0.7071f},     // 45 degrees
      {BackgroundGrid::kTurningAway, 0.25f, 0.3827f},  // 22.5 degrees from edge-on
      {BackgroundGrid::kTurningAway, 0.0f, 0.0f},
  };
  float fullWidth = 0.0f;
  for (const Case& c : cases) {
    for (int32_t& state : grid.cellState) state = BackgroundGrid::kHidden;
    // Row 9, column 13 lies on the line of sight, where perspective barely changes a turned width.
    grid.cellState[193] = c.state;
    grid.cellTurn[193] = c.turn;
    const int drawn = litWidth(grid);
    if (c.state == BackgroundGrid::kShown) fullWidth = static_cast<float>(drawn);
    EXPECT_NEAR(static_cast<float>(drawn), fullWidth * c.widthFactor, 1.0f)
        << "state " << c.state << " turn " << c.turn;
  }
  EXPECT_GT(fullWidth, 10.0f);

  // A full grid spans about 20 cells, 1.8 apart.
  for (int32_t& state : grid.cellState) state = BackgroundGrid::kShown;
  EXPECT_NEAR(static_cast<float>(litWidth(grid)), fullWidth * (19 * 1.8f + 1.2f) / 1.2f, 0.1f * fullWidth * 20.0f);
}

}  // namespace
