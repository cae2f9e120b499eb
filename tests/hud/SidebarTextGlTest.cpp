// On-screen text drawn for real under the test's X server: the game's font,
// where texts land, their order, and what a missing font does.
#include <SDL/SDL_opengl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "hud/HudGlWindow.h"
#include "support/TestSupport.h"
#include "app/Log.h"
#include "hud/Sidebar.h"
#include "platform/FontRasteriser.h"

namespace {

using hud_testing::openWindow;
using hud_testing::readLit;
using hud_testing::LitPixels;
using testing_support::readFile;
using testing_support::ScopedWorkingDirectory;
using testing_support::TempDir;

void clearFrame() {
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

TEST(SidebarTextGl, ScoreTextLightsOnlyItsOwnBoxInTheGameFont) {
  struct Case {
    int width, height;
  };
  for (const Case c : {Case{640, 480}, Case{1024, 768}}) {
    SCOPED_TRACE(c.width);
    const auto window = openWindow(c.width, c.height);
    ASSERT_TRUE(window) << SDL_GetError();
    Sidebar sidebar;
    sidebar.build(c.width, c.height);
    ASSERT_NE(sidebar.fontListBase, 0u);

    platform::FontBitmaps font;
    std::string error;
    ASSERT_TRUE(platform::rasteriseFont("data/fonts/squareunique.ttf", sidebar.fontHeight(), 600, font, error));
    const int pitch = font.glyphs['S' - 32].advance;
    const int ascent = sidebar.fontHeight();

    clearFrame();
    const std::string text = "Score: 1,234";
    sidebar.print(100, 200, "Score: %s", "1,234");
    sidebar.flushText();
    EXPECT_TRUE(sidebar.textQueue.empty());
    const LitPixels lit = readLit(c.width, c.height);

    const float penX = 100.0f * c.width / 640.0f, baseline = 200.0f * c.height / 480.0f;
    EXPECT_GT(lit.count, 60);
    EXPECT_GE(lit.left, static_cast<int>(penX) - 1);
    EXPECT_LE(lit.right, static_cast<int>(penX) + pitch * static_cast<int>(text.size()) + 1);
    EXPECT_GT(lit.right - lit.left, pitch * (static_cast<int>(text.size()) - 2));  // the whole text, not a part
    EXPECT_GE(lit.top, static_cast<int>(baseline) - ascent - 1);
    EXPECT_LE(lit.bottom, static_cast<int>(baseline) + ascent / 3 + 1);  // the comma's tail at most
    EXPECT_LT(lit.top, static_cast<int>(baseline) - ascent / 2);       // capitals reach well above the baseline
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

TEST(SidebarTextGl, TextSpaceStartsAtTheTopEdge) {
  const auto window = openWindow(640, 480);
  ASSERT_TRUE(window) << SDL_GetError();
  Sidebar sidebar;
  sidebar.build(640, 480);
  clearFrame();
  sidebar.print(1, 10, "FPS: %.2f", 59.5);
  sidebar.flushText();
  const LitPixels top = readLit(640, 480);
  EXPECT_GT(top.count, 20);
  EXPECT_LE(top.bottom, 13);
  EXPECT_GE(top.left, 1);
  EXPECT_LT(top.left, 4);

  // A text that starts left of the window is clipped, not dropped.
  clearFrame();
  sidebar.print(-20, 100, "WWWWWWWWWW");
  sidebar.flushText();
  const LitPixels clipped = readLit(640, 480);
  EXPECT_GT(clipped.count, 20);
  EXPECT_EQ(clipped.left, 0);
}

// Window positions of the glyph bitmaps drawn by one flush, in drawing order.
std::vector<std::pair<float, float>> bitmapPositions(Sidebar& sidebar) {
  std::vector<GLfloat> buffer(4096);
  glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_2D, buffer.data());
  glRenderMode(GL_FEEDBACK);
  sidebar.flushText();
  const GLint used = glRenderMode(GL_RENDER);
  std::vector<std::pair<float, float>> positions;
  for (GLint i = 0; i + 2 < used;) {
    if (buffer[i] == GL_BITMAP_TOKEN) positions.emplace_back(buffer[i + 1], buffer[i + 2]);
    i += 3;
  }
  return positions;
}

TEST(SidebarTextGl, QueuedTextsAreDrawnNewestFirst) {
  const auto window = openWindow(640, 480);
  ASSERT_TRUE(window) << SDL_GetError();
  Sidebar sidebar;
  sidebar.build(640, 480);
  sidebar.print(100, 100, "A");
  sidebar.print(300, 200, "B");
  const std::vector<std::pair<float, float>> drawn = bitmapPositions(sidebar);
  // Each text: the move from the centre to its pen, then its glyph at the pen.
  ASSERT_EQ(drawn.size(), 4u);
  EXPECT_FLOAT_EQ(drawn[1].first, 300.0f);
  EXPECT_FLOAT_EQ(drawn[1].second, 480.0f - 200.0f);
  EXPECT_FLOAT_EQ(drawn[3].first, 100.0f);
  EXPECT_FLOAT_EQ(drawn[3].second, 480.0f - 100.0f);
  EXPECT_TRUE(sidebar.textQueue.empty());
}

TEST(SidebarTextGl, MissingFontLeavesEmptyListsAndOneErrorLine) {
  TempDir folder;
  ScopedWorkingDirectory cwd(folder.path());
  logResetForTests();
  const auto window = openWindow(640, 480);
  ASSERT_TRUE(window) << SDL_GetError();
  Sidebar sidebar;
  sidebar.build(640, 480);
  ASSERT_NE(sidebar.fontListBase, 0u);
  for (uint32_t i = 0; i < 96; ++i) EXPECT_TRUE(glIsList(sidebar.fontListBase + i)) << i;

  clearFrame();
  sidebar.print(100, 100, "Score: %d", 10);
  sidebar.flushText();
  EXPECT_EQ(readLit(640, 480).count, 0);

  const std::string log = readFile("runtime.log");
  size_t lines = 0;
  for (size_t at = log.find("Sidebar::build"); at != std::string::npos; at = log.find("Sidebar::build", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u) << log;
}

TEST(SidebarTextGl, FrameRateTextOnlyWithItsFlag) {
  const auto window = openWindow(800, 600);
  ASSERT_TRUE(window) << SDL_GetError();
  Sidebar sidebar;
  sidebar.build(800, 600);
  const int32_t counted = sidebar.frameCount;
  sidebar.draw(true);
  EXPECT_TRUE(sidebar.textQueue.empty());
  EXPECT_EQ(sidebar.frameCount, counted + 1);  // counted in the menus too

  sidebar.flags |= Sidebar::kShowFrameRate;
  sidebar.framesPerSecond = 59.5f;
  sidebar.draw(true);
  ASSERT_EQ(sidebar.textQueue.size(), 1u);
  EXPECT_EQ(sidebar.textQueue[0].text, "FPS: 59.50");
  EXPECT_FLOAT_EQ(sidebar.textQueue[0].x, 1.25f);
  EXPECT_FLOAT_EQ(sidebar.textQueue[0].y, 12.5f);
  sidebar.flushText();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
