// The tutorial's pages: up to four lines of text per page at the foot of the
// play area, and the continue prompt once the page's task is done. The texts
// are the game's own and stay as written.
#include <string>

#include "hud/Sidebar.h"
#include "input/Controls.h"
#include "menu/World.h"

namespace {

constexpr int32_t kPageCount = 7;
// Column 1 would put the first glyph on the window's left edge (and past it
// where a glyph's ink starts left of its pen); 4 keeps it a few pixels off.
constexpr float kLineX = 4.0f;
constexpr float kLineY[4] = {419.0f, 433.0f, 447.0f, 461.0f};

// Null marks a page's missing line.
const char* const kPages[kPageCount][4] = {
    {"Welcome to the VEXA tutorial", "This tutorial will lead you through the major points of the game",
     "and end by starting an easy game.", "Please follow the prompts."},
    {"Part 1: Cube Rotation", "Click on the cube and drag the mouse while HOLDING the LEFT", "mouse button.",
     "This will allow you to rotate the sides to match incoming shapes."},
    {"Part 2: Cube Snapping", "When you release the LEFT button the cube will 'snap' into position.",
     "The cube will also snap if you stop moving the mouse while rotating.",
     "It takes a short amount of time before this snap happens"},
    {"Part 4: Shape Matching", "We will now add a shape to the game, notice the white line indicating it's",
     "path to the cube. Rotate the cube so the image on it's side matches the", "incoming shape."},
    {"Part 5: The Shape Magnet", "When a shape matches correctly the line goes green.",
     "We can accelerate the shape by holding the RIGHT mouse button.", nullptr},
    {"Part 5: Scoring", "You get points for each shape that hits the cube from the right side.",
     "Higher levels will gain more points per shape.",
     "Match the incoming shape and accelerate it to the correct side."},
    {nullptr, nullptr, "Mouse sensitivty and key can be altered from the controls menu",
     "ESC at any time in the game will pause and go to the menu"},
};

const char* const kPrompt = "                        ***  Press the SPACE key to continue *** ";

// The key page names the current bindings, so a rebinding shows at once.
void printKeyPage(Sidebar& sidebar) {
  const Controls* controls = Controls::existing();
  std::string names[kActionMagnet + 1];
  for (int32_t action = 0; action <= kActionMagnet; ++action)
    names[action] = Controls::keyName(controls ? controls->bindings[action] : Controls::kDefaultBindings[action]);
  sidebar.print(kLineX, kLineY[0], "Keys: You can also rotate the cube using %s, %s, %s, %s, %s, %s", names[0].c_str(),
                names[1].c_str(), names[2].c_str(), names[3].c_str(), names[4].c_str(), names[5].c_str());
  sidebar.print(kLineX, kLineY[1], "             And can accelerate the shape using %s", names[kActionMagnet].c_str());
}

}  // namespace

void World::drawTutorial() {
  if (!game) return;
  Sidebar& sidebar = Sidebar::instance();
  const int32_t tutorialStep = game->tutorialStep();
  if (tutorialStep >= 0 && tutorialStep < kPageCount) {
    if (tutorialStep == kPageCount - 1) printKeyPage(sidebar);
    for (int32_t line = 0; line < 4; ++line) {
      const char* text = kPages[tutorialStep][line];
      if (text) sidebar.print(kLineX, kLineY[line], "%s", text);
    }
  }
  if (game->tutorialStepDone()) sidebar.print(kLineX, 475.0f, "%s", kPrompt);
}
