// The tutorial pages as queued on screen: their lines and positions, the
// key names of page 6 and the continue prompt.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hud/Sidebar.h"
#include "input/Controls.h"
#include "menu/World.h"
#include "support/GameAccess.h"
#include "support/TestSupport.h"

namespace {

using testing_support::ScopedWorkingDirectory;
using testing_support::TempDir;

// Compared for exact equality, so the leading spaces and the trailing one are part of what the
// tests hold fixed.
const char* const kPrompt = "                        ***  Press the SPACE key to continue *** ";

// A World and a Sidebar laid out at 640 x 480, so queued positions equal text units.
class TutorialPages : public ::testing::Test {
 protected:
  // The world needs a game before page() can set the tutorial step through it. The text offsets
  // are zeroed after the layout is applied, so nothing the layout leaves in them can shift the
  // expected positions.
  void SetUp() override {
    world_ = &World::instance();
    world_->game = gameOfTetrahedra(1, 0, ReplayStart::kTutorial);
    sidebar_ = &Sidebar::instance();
    sidebar_->applyLayout(640, 480, 0);
    sidebar_->textOffsetX = sidebar_->textOffsetY = 0.0f;
  }
  // The singletons would outlive the fixture. Controls is destroyed too because one test rebinds
  // keys, which must not carry over.
  void TearDown() override {
    Sidebar::destroy();
    World::destroy();
    Controls::destroy();
  }

  // Puts the game on one tutorial step and draws it once. The queue is emptied first, so the
  // result holds only the lines of this call, and it is returned as a copy, so a page can be kept
  // and compared with a later one.
  std::vector<TextItem> page(int32_t step, bool done) {
    rulesOf(*world_->game).tutorialStep = step;
    rulesOf(*world_->game).tutorialStepDone = done ? 1 : 0;
    sidebar_->textQueue.clear();
    world_->drawTutorial();
    return sidebar_->textQueue;
  }

  TempDir folder_;
  // Declared after folder_ because its initialiser uses that path; members are destroyed in
  // reverse order, so this one goes before the folder does.
  ScopedWorkingDirectory cwd_{folder_.path()};
  World* world_ = nullptr;
  Sidebar* sidebar_ = nullptr;
};

TEST_F(TutorialPages, EachPagePrintsItsLinesInReadingOrder) {
  struct Case {
    int32_t step;
    size_t lines;
    // Null for page 6, whose first line is built from the current key bindings and is checked in
    // KeyPageNamesTheCurrentBindings instead.
    const char* first;
    const char* last;
  };
  const Case cases[] = {
      {0, 4, "Welcome to the VEXA tutorial", "Please follow the prompts."},
      {1, 4, "Part 1: Cube Rotation", "This will allow you to rotate the sides to match incoming shapes."},
      {2, 4, "Part 2: Cube Snapping", "It takes a short amount of time before this snap happens"},
      {3, 4, "Part 4: Shape Matching", "incoming shape."},
      {4, 3, "Part 5: The Shape Magnet", "We can accelerate the shape by holding the RIGHT mouse button."},
      {5, 4, "Part 5: Scoring", "Match the incoming shape and accelerate it to the correct side."},
      {6, 4, nullptr, "ESC at any time in the game will pause and go to the menu"},
  };
  // Rows lie 14 units apart. A page of three lines, such as step 4, ends at 447.
  const float rows[4] = {419.0f, 433.0f, 447.0f, 461.0f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    const std::vector<TextItem> lines = page(c.step, false);
    // Must stop the test on a mismatch: the loop below indexes rows, which has four entries, by
    // line number.
    ASSERT_EQ(lines.size(), c.lines);
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_FLOAT_EQ(lines[i].x, 4.0f);
      EXPECT_FLOAT_EQ(lines[i].y, rows[i]);
    }
    if (c.first) {
      EXPECT_EQ(lines.front().text, c.first);
    }
    EXPECT_EQ(lines.back().text, c.last);
  }
  // The game's own spelling stands.
  EXPECT_EQ(page(3, false)[1].text, "We will now add a shape to the game, notice the white line indicating it's");
  EXPECT_EQ(page(6, false)[2].text, "Mouse sensitivty and key can be altered from the controls menu");
}

// Draws each page with the done flag off and on; the flag may add exactly one line, at the end.
TEST_F(TutorialPages, PromptOnlyWhileTheTaskIsDone) {
  for (int32_t step = 0; step < 7; ++step) {
    const std::vector<TextItem> waiting = page(step, false);
    const std::vector<TextItem> done = page(step, true);
    ASSERT_EQ(done.size(), waiting.size() + 1) << step;
    EXPECT_EQ(done.back().text, kPrompt);
    // One row below a fourth line, 461 + 14. Step 4 has only three lines, yet its prompt is
    // expected here too and not at 461, so the row is fixed and does not follow the text.
    EXPECT_FLOAT_EQ(done.back().y, 475.0f);
    EXPECT_FLOAT_EQ(done.back().x, 4.0f);
    for (const TextItem& line : waiting) EXPECT_NE(line.text, kPrompt);
  }
  // Past the last page only the prompt remains.
  EXPECT_TRUE(page(7, false).empty());
  ASSERT_EQ(page(-1, true).size(), 1u);
}

TEST_F(TutorialPages, KeyPageNamesTheCurrentBindings) {
  Controls& controls = Controls::instance();
  // Reads the bindings at each call, so the same lambda gives the expected line both before and
  // after the rebinding. The sixth name gets no comma after it.
  auto expectedKeys = [&controls]() {
    std::string line = "Keys: You can also rotate the cube using ";
    for (int32_t action = 0; action < 6; ++action)
      line += Controls::keyName(controls.bindings[action]) + (action < 5 ? ", " : "");
    return line;
  };
  const std::vector<TextItem> before = page(6, false);
  EXPECT_EQ(before[0].text, expectedKeys());
  EXPECT_EQ(before[1].text,
            "             And can accelerate the shape using " + Controls::keyName(controls.bindings[kActionMagnet]));

  // Rebinding a turning key and the magnet shows on the very next frame.
  controls.bindings[kActionTurnXPlus] = SDLK_i;
  controls.bindings[kActionMagnet] = SDLK_m;
  const std::vector<TextItem> after = page(6, false);
  EXPECT_EQ(after[0].text, expectedKeys());
  // Matching the expected line is not enough to show a change, so the old text must differ as
  // well. This relies on the new keys not being the ones already bound.
  EXPECT_NE(after[0].text, before[0].text);
  EXPECT_NE(after[1].text, before[1].text);
}

}  // namespace
