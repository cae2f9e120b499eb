// The texts of the tutorial and the side panel, drawn for real at every window
// size the options offer: each glyph must come out whole, and a text that
// starts at the window's left edge keeps a few pixels off it.
#include <SDL/SDL_opengl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hud/HudGlWindow.h"
#include "hud/Sidebar.h"
#include "input/Controls.h"
#include "menu/MenuDefinition.h"
#include "menu/World.h"
#include "support/GameAccess.h"
#include "support/TestSupport.h"

namespace {

using hud_testing::LitPixels;
using hud_testing::openWindow;
using hud_testing::readLit;
using testing_support::ScopedWorkingDirectory;
using testing_support::TempDir;

constexpr int kLeftMargin = 3;  // pixels

// One text alone on a black frame, moved by (dx, dy) window pixels.
LitPixels drawAlone(Sidebar& sidebar, TextItem text, float dx, float dy) {
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  text.x += dx;
  text.y += dy;
  sidebar.textQueue = {text};
  sidebar.flushText();
  return readLit(sidebar.windowWidth, sidebar.windowHeight);
}

// What the tutorial's seven pages (with the continue prompt) and the side panel
// in play (with the frame rate) queue, in window pixels of the current build.
std::vector<TextItem> gameTexts(World& world, Sidebar& sidebar) {
  world.game = gameOfTetrahedra(1, 0, ReplayStart::kTutorial);
  std::vector<TextItem> texts;
  for (int32_t step = 0; step < 7; ++step) {
    rulesOf(*world.game).tutorialStep = step;
    rulesOf(*world.game).tutorialStepDone = 1;
    sidebar.textQueue.clear();
    world.drawTutorial();
    texts.insert(texts.end(), sidebar.textQueue.begin(), sidebar.textQueue.end());
  }
  rulesOf(*world.game).score = 987654321;
  rulesOf(*world.game).scoreText = Game::formatScore(987654321);
  rulesOf(*world.game).level = 99;
  sidebar.flags |= Sidebar::kShowFrameRate;  // as F2 shows it
  sidebar.textQueue.clear();
  sidebar.draw(SidePanel::kGame);
  texts.insert(texts.end(), sidebar.textQueue.begin(), sidebar.textQueue.end());
  sidebar.textQueue.clear();
  return texts;
}

TEST(TextOnScreenGl, TutorialAndPanelTextsAreWholeAtEveryWindowSize) {
  // The game's own data, in a folder where the World may write its user.xml.
  TempDir folder;
  std::filesystem::create_directory_symlink(testing_support::sourceDir() + "/data", folder.file("data"));
  ScopedWorkingDirectory cwd(folder.path());
  World& world = World::instance();
  std::vector<MenuSize> sizes;
  for (int32_t page = 0; page < kMenuPageCount; ++page)
    for (const MenuItem& item : world.menuDefinition().page(page).items)
      if (item.type == ItemType::Roller && item.stat == resolutionOption) sizes = item.sizes;
  ASSERT_GE(sizes.size(), 2u) << "the window sizes of data/menu.xml";

  for (const MenuSize& size : sizes) {
    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
    const auto window = openWindow(size.width, size.height);
    ASSERT_TRUE(window) << SDL_GetError();
    Sidebar& sidebar = Sidebar::instance();
    sidebar.build(size.width, size.height);
    const float w = static_cast<float>(size.width), h = static_cast<float>(size.height);
    for (const TextItem& text : gameTexts(world, sidebar)) {
      SCOPED_TRACE(text.text);
      const LitPixels shown = drawAlone(sidebar, text, 0.0f, 0.0f);
      if (shown.count == 0) continue;  // blanks only
      // Near an edge, the same text moved a little away from it: there nothing can be cut.
      const float nearEdge = 16.0f;
      const auto left = static_cast<float>(shown.left), right = static_cast<float>(shown.right);
      const auto top = static_cast<float>(shown.top), bottom = static_cast<float>(shown.bottom);
      const float dx = left < nearEdge ? nearEdge : right > w - nearEdge ? -nearEdge : 0.0f;
      const float dy = top < nearEdge ? nearEdge : bottom > h - nearEdge ? -nearEdge : 0.0f;
      EXPECT_EQ(shown.count, drawAlone(sidebar, text, dx, dy).count) << "glyphs cut at the window's edge";
      EXPECT_GE(shown.left, kLeftMargin);
      EXPECT_GE(shown.top, 1);
      EXPECT_LE(shown.bottom, size.height - 2);
    }
    Sidebar::destroy();
  }
  World::destroy();
  Controls::destroy();
}

}  // namespace
