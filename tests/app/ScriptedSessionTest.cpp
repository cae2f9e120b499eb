// A whole short session of the game in-process, driven by the keys a player
// would press: the menus (high scores, options, sound options and back), a
// hard game left to run out, the name entry for the high-score table, back to
// the menus, and quitting. Each frame has a fixed step, so the script does
// not depend on how fast frames are; tools/memcheck.sh runs this same test
// under valgrind. Needs the X server in $DISPLAY.
#include <gtest/gtest.h>

#include "app/MainLoop.h"
#include "input/Controls.h"
#include "menu/World.h"
#include "scores/HighScoreTable.h"
#include "support/GameAccess.h"
#include "support/GameInFolder.h"
#include "support/TestSupport.h"

using testing_support::GameInFolder;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

// Lists of ten; the hard list's last place is beaten by any score.
std::string table() {
  std::string text = "<scores>\n";
  for (int d = 0; d < 3; ++d) {
    text += "\t<group>\n";
    for (int place = 0; place < 10; ++place) {
      const int score = d == 2 && place == 9 ? -10 : 1000 * (10 - place);
      text += "\t\t<block>\n\t\t\t<name>Old" + std::to_string(place) + "</name>\n\t\t\t<score>" +
              std::to_string(score) + "</score>\n\t\t</block>\n";
    }
    text += "\t</group>\n";
  }
  return text + "</scores>\n";
}

class ScriptedSession : public ::testing::Test {
 protected:
  void SetUp() override {
    // A score server that refuses at once, so the submission does not wait.
    writeFile(game_.file("data/scoreserver.txt"), "127.0.0.1:1\n");
    writeFile(game_.file("scores.xml"), table());
  }

  // The key held for one frame, then let go until the menu's input pause is
  // over; pressed again when SDL forgot it during its frame.
  void press(SDLKey key) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      testing_support::setHeld(key, true);
      loop_.runFrame(1.0f);
      const bool seen = testing_support::held(key);
      testing_support::setHeld(key, false);
      loop_.runFrame(12.0f);
      if (seen) return;
    }
  }
  // Down until the item is selected (where the selection starts depends on
  // where the X pointer happens to rest).
  void select(int32_t item) {
    World& world = World::instance();
    for (int i = 0; i < 20 && world.selectedItem != item; ++i) press(SDLK_DOWN);
    ASSERT_EQ(world.selectedItem, item);
  }
  // Confirms the selected item and waits for the cube to finish turning.
  void confirmAndTurn(int32_t expectedPage) {
    press(SDLK_RETURN);
    World& world = World::instance();
    for (int i = 0; i < 100 && world.sourcePage != world.targetPage; ++i) loop_.runFrame(4.0f);
    ASSERT_EQ(world.targetPage, expectedPage);
    ASSERT_EQ(world.sourcePage, expectedPage);
  }
  void type(SDLKey key) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = key;
    ASSERT_EQ(SDL_PushEvent(&event), 0);
    loop_.runFrame(1.0f);
  }

  GameInFolder game_{GameInFolder::Data::kLinked};
  MainLoop& loop_ = game_.loop();
};

TEST_F(ScriptedSession, MenusAGameANewHighScoreAndQuit) {
  ASSERT_TRUE(game_.start());
  testing_support::pointerOffTheGameWindow();
  World& world = World::instance();
  for (int i = 0; i < 5; ++i) loop_.runFrame(1.0f);
  ASSERT_EQ(world.state, GameState::Menu);

  // Page 0: high scores (item 4), then its back item (2).
  select(4);
  confirmAndTurn(1);
  select(2);
  confirmAndTurn(0);
  // Options (item 5), on to the sound options (item 6), back (4), back to page 0 (8).
  select(5);
  confirmAndTurn(2);
  select(6);
  confirmAndTurn(3);
  select(4);
  confirmAndTurn(2);
  select(8);
  confirmAndTurn(0);

  // A hard game (item 2), every shape left to miss.
  select(2);
  press(SDLK_RETURN);
  ASSERT_EQ(world.state, GameState::Playing);
  EXPECT_EQ(rulesOf(*world.game).difficulty, 2);
  // Frames of 160 ms, as on a slow machine: fewer frames to the end.
  for (int i = 0; i < 1000 && world.state == GameState::Playing; ++i) loop_.runFrame(8.0f);
  ASSERT_EQ(world.state, GameState::GameOver);
  ASSERT_TRUE(world.nameEntry) << "any score beats the last hard place";

  for (const SDLKey key : {SDLK_v, SDLK_a, SDLK_l, SDLK_RETURN}) type(key);
  for (int i = 0; i < 200 && world.state != GameState::Menu; ++i) loop_.runFrame(4.0f);
  ASSERT_EQ(world.state, GameState::Menu);
  EXPECT_EQ(world.targetPage, 1) << "the menus return to the high-score page";
  const std::string saved = readFile("scores.xml");
  EXPECT_NE(saved.find("<name>val</name>"), std::string::npos) << saved;
  for (int i = 0; i < 10; ++i) loop_.runFrame(2.0f);

  // Quitting: the window is closed.
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&quit), 0);
  loop_.runFrame(1.0f);
  EXPECT_TRUE(loop_.finished());
  game_.shutDown();
  EXPECT_NE(readFile("user.xml").find("</settings>"), std::string::npos);
}

}  // namespace
