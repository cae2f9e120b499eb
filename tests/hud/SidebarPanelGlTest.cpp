// The life bar as drawn: lives left as filled blocks, lost lives as empty
// frames without the diagonal of their two triangles.
#include <GL/glu.h>
#include <SDL/SDL_opengl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "hud/HudGlWindow.h"
#include "hud/Sidebar.h"
#include "support/TestSupport.h"

namespace {

using testing_support::ScopedWorkingDirectory;
using testing_support::TempDir;

// Four square blocks, 0.08 wide, 0.1 apart, the first at (0, -0.15) of the panel's frame.
const char* const kLayout =
    "<sidebar><lifebar><delta>0.1</delta><height>4</height><location><x>-0.5</x><y>-0.15</y></location>"
    "<blocksizestart>0.08</blocksizestart><blocksizeend>0.08</blocksizeend></lifebar></sidebar>";

TEST(SidebarPanelGl, LostLivesAreEmptyFrames) {
  TempDir folder;
  std::filesystem::create_directories(folder.file("data"));
  testing_support::writeFile(folder.file("data/sidebar.xml"), kLayout);
  ScopedWorkingDirectory cwd(folder.path());
  const auto window = hud_testing::openWindow(800, 600);
  ASSERT_TRUE(window);
  Sidebar sidebar;
  sidebar.applyLayout(800, 600, 0);

  // The frame the main loop gives the panel, lit like the game.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(45.0, 800.0 / 600.0, 0.1, 100.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  const GLfloat light[4] = {0.0f, 0.0f, 1.0f, 0.0f};
  glLightfv(GL_LIGHT0, GL_POSITION, light);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glTranslatef(0.0f, 0.0f, -1.83f);
  sidebar.drawLifeBar(2);

  std::vector<unsigned char> pixels(size_t{800} * 600 * 4);
  testing_support::readFromBackBuffer();
  glReadPixels(0, 0, 800, 600, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  auto lit = [&pixels](int x, int y) {
    return pixels[static_cast<size_t>(y * 800 + x) * 4] >= 100;
  };  // y from the bottom

  const float pixelsPerUnit = 300.0f / (1.83f * 0.41421356f);  // half the height sees tan(22.5 degrees)
  const int half = static_cast<int>(0.04f * pixelsPerUnit);
  for (int block = 0; block < 4; ++block) {
    SCOPED_TRACE(block);
    const int centreY = 300 + static_cast<int>((-0.15f + 0.1f * static_cast<float>(block)) * pixelsPerUnit);
    int inside = 0, edges = 0;
    for (int y = centreY - half + 3; y <= centreY + half - 3; ++y)
      for (int x = 400 - half + 3; x <= 400 + half - 3; ++x) inside += lit(x, y) ? 1 : 0;
    for (int x = 400 - half - 2; x <= 400 + half + 2; ++x) edges += lit(x, centreY) ? 1 : 0;
    const int area = (2 * half - 5) * (2 * half - 5);
    if (block < 2) {
      EXPECT_EQ(inside, area) << "a life left is a filled block";
    } else {
      EXPECT_EQ(inside, 0) << "a lost life is an empty frame, without a diagonal";
      EXPECT_GE(edges, 2) << "its left and right sides";
      EXPECT_LE(edges, 6);
    }
  }
  glDisable(GL_LIGHTING);
}

// The preview turns about the vertical axis by the time that passed, whatever
// the frame rate: a quarter turn in 2 s (100 time units), a whole one in 8 s.
// It turns in the panel's frame, and only beside a game that shows it;
// drawing leaves it where it stands.
TEST(SidebarPanelGl, PreviewTurnsAtOneSpeedAtAnyFrameRate) {
  const auto window = hud_testing::openWindow(640, 480);
  ASSERT_TRUE(window);
  const std::pair<float, int> rates[] = {{0.25f, 400}, {1.0f, 100}, {5.0f, 20}, {100.0f, 1}};
  for (const auto& [step, frames] : rates) {
    SCOPED_TRACE(step);
    Sidebar sidebar;
    sidebar.build(640, 480);
    for (int i = 0; i < frames; ++i) {
      sidebar.update(SidePanel::kGame, step);
      sidebar.update(SidePanel::kTutorial, step);
      sidebar.update(SidePanel::kMenu, step);
      sidebar.draw(SidePanel::kGame);
    }
    const Quaternion q = sidebar.previewRotation;
    EXPECT_NEAR(2.0f * std::acos(std::fabs(q.w)), 1.5707963f, 1e-3f) << "a quarter turn";
    EXPECT_NEAR(std::fabs(q.y), std::sqrt(0.5f), 1e-3f) << "about the vertical axis";
    for (int i = 0; i < frames * 3; ++i) sidebar.update(SidePanel::kGame, step);
    EXPECT_NEAR(std::fabs(sidebar.previewRotation.w), 1.0f, 1e-3f) << "a whole turn";
    sidebar.textQueue.clear();
  }
}

}  // namespace
