/*
 * Forwards each frame of the running-game screens to the World passed in, keeping no state of its
 * own. Every update ends in the same rules step and returns false; every draw sends the game
 * before any overlay.
 */
#include "render/GameScreens.h"

#include "menu/World.h"
#include "render/BackgroundGrid.h"

namespace screens {

namespace {

// Null when the option is 0 or the world holds no effect, so callers test it; the world keeps
// ownership.
BackgroundGrid* shownGrid(const World& world) {
  return world.settings().option(backgroundOption) != 0 ? world.backgroundEffect.get() : nullptr;
}

// The rules' frame; the menu tune starts again on the next return to the menus.
void updateRules(World& world, float timeStep) {
  world.updateGame(timeStep);
  world.audio().gameFrame();
}

// A hidden grid gets no time from here, while the rules still advance.
void updateGridAndRules(World& world, float timeStep) {
  if (BackgroundGrid* grid = shownGrid(world)) grid->update(timeStep);
  updateRules(world, timeStep);
}

void drawGridAndGame(World& world) {
  if (const BackgroundGrid* grid = shownGrid(world)) grid->draw();
  world.drawGame();
}

}  // namespace

bool GameScreen::update(World& world, float timeStep) const {
  updateGridAndRules(world, timeStep);
  return false;
}

void GameScreen::draw(World& world) const { drawGridAndGame(world); }

bool GameOverScreen::update(World& world, float timeStep) const {
  updateGridAndRules(world, timeStep);
  return false;
}

void GameOverScreen::draw(World& world) const {
  drawGridAndGame(world);
  world.drawGameOver();
}

// Skips shownGrid, so the background option changes nothing here.
bool TutorialScreen::update(World& world, float timeStep) const {
  updateRules(world, timeStep);
  return false;
}

void TutorialScreen::draw(World& world) const {
  world.drawGame();
  world.drawTutorial();
}

}  // namespace screens
