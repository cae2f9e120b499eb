/*
 * Runs screenFor over a table of states, each with and without pause where that matters, and
 * checks two things about the answer: which class of screen it is and which side panel that screen
 * asks for. The class is found by kindOf, which turns the returned base pointer into a plain enum
 * the table can hold. No window or World is needed, since the choice takes only a state and a
 * flag.
 */
#include <gtest/gtest.h>

#include "app/ScreenChoice.h"
#include "menu/MenuScreens.h"
#include "render/GameScreens.h"

namespace {

enum class Kind { kNone, kMenu, kPause, kGame, kGameOver, kTutorial };

// The first cast that fits wins, so a screen class derived from another one listed here would have
// to be tested before its base.
Kind kindOf(const screens::Screen* screen) {
  if (!screen) return Kind::kNone;
  if (dynamic_cast<const screens::MenuScreen*>(screen)) return Kind::kMenu;
  if (dynamic_cast<const screens::PauseScreen*>(screen)) return Kind::kPause;
  if (dynamic_cast<const screens::GameScreen*>(screen)) return Kind::kGame;
  if (dynamic_cast<const screens::GameOverScreen*>(screen)) return Kind::kGameOver;
  if (dynamic_cast<const screens::TutorialScreen*>(screen)) return Kind::kTutorial;
  return Kind::kNone;
}

// The pause menu stands over any game, and the panel of that game stays
// beside it; the menus take no pause, and a game being built shows nothing.
TEST(ScreenChoice, EachStateShowsItsScreenAndThePauseMenuKeepsThePanelOfTheGame) {
  struct Case {
    GameState state;
    bool paused;
    Kind kind;
    SidePanel panel;
  };
  const Case cases[] = {
      {GameState::None, false, Kind::kNone, SidePanel::kMenu},
      {GameState::Starting, true, Kind::kNone, SidePanel::kMenu},
      {GameState::Menu, false, Kind::kMenu, SidePanel::kMenu},
      {GameState::Menu, true, Kind::kMenu, SidePanel::kMenu},
      {GameState::Playing, false, Kind::kGame, SidePanel::kGame},
      {GameState::LevelComplete, false, Kind::kGame, SidePanel::kGame},
      {GameState::GameOver, false, Kind::kGameOver, SidePanel::kGame},
      {GameState::Tutorial, false, Kind::kTutorial, SidePanel::kTutorial},
      {GameState::Playing, true, Kind::kPause, SidePanel::kGame},
      {GameState::LevelComplete, true, Kind::kPause, SidePanel::kGame},
      {GameState::GameOver, true, Kind::kPause, SidePanel::kGame},
      {GameState::Tutorial, true, Kind::kPause, SidePanel::kTutorial},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << static_cast<int>(c.state) << (c.paused ? " paused" : ""));
    const screens::Screen* screen = screenFor(c.state, c.paused);
    EXPECT_EQ(kindOf(screen), c.kind);
    // Without a screen there is no panel to ask for, so the kMenu in the kNone rows is a filler
    // that is not compared.
    if (screen) {
      EXPECT_EQ(screen->panel(), c.panel);
    }
  }
  // Compares the pointers, as kindOf could not tell one shared pause screen from two of the same
  // class.
  EXPECT_EQ(screenFor(GameState::Playing, true), screenFor(GameState::LevelComplete, true))
      << "one pause menu over a level, whether it runs or ends";
}

}  // namespace
