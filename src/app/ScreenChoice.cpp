/*
 * Maps a game state and its pause flag to one of seven screen objects that live as long as the
 * program. Callers share them through const pointers and must not free them.
 */
#include "app/ScreenChoice.h"

#include "menu/MenuScreens.h"
#include "menu/World.h"
#include "render/GameScreens.h"

namespace {
const screens::MenuScreen menus;
const screens::GameScreen level;
const screens::GameOverScreen gameOver;
const screens::TutorialScreen tutorial;
// Declared after the screens they are built on, because objects in one file are constructed in
// order of declaration.
const screens::PauseScreen levelPaused(level);
const screens::PauseScreen gameOverPaused(gameOver);
const screens::PauseScreen tutorialPaused(tutorial);

const screens::Screen* runningOrPaused(const screens::Screen& running, const screens::Screen& pausedOver, bool paused) {
  return paused ? &pausedOver : &running;
}
}  // namespace

const screens::Screen* screenFor(const World& world) { return screenFor(world.state, world.paused != 0); }

const screens::Screen* screenFor(GameState state, bool paused) {
  switch (state) {
    case GameState::Menu:
      // The pause flag plays no part here.
      return &menus;
    case GameState::Playing:
    case GameState::LevelComplete:
      return runningOrPaused(level, levelPaused, paused);
    case GameState::GameOver:
      return runningOrPaused(gameOver, gameOverPaused, paused);
    case GameState::Tutorial:
      return runningOrPaused(tutorial, tutorialPaused, paused);
    case GameState::None:
    case GameState::Starting:
      break;
  }
  return nullptr;
}
