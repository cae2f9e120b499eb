/*
 * Advances one frame of either the menu or the game, and returns true once the menu or
 * quitRequested asks to quit.
 */
#include "game/BackgroundGrid.h"
#include "menu/World.h"

bool World::updateFrame(float timeStep) {
  if (inputCooldown > 0.0f) {
    inputCooldown -= timeStep;
    if (inputCooldown < 0.0f) inputCooldown = 0.0f;
  }
  bool quit = false;
  if (state == GameState::Menu) {
    if (menuMusicPending) {
      if (musicOn) playMusic(-2);
      menuMusicPending = 0;
    }
    quit = updateMenu(timeStep);
  } else if (isInGame(state)) {
    if (paused) {
      quit = updateMenu(timeStep);
    } else {
      if (state != GameState::Tutorial && options[backgroundOption] != 0 && backgroundEffect)
        backgroundEffect->update(timeStep);
      updateGame(timeStep);
    }
    // Set again on each in-game frame, so the first menu frame afterwards starts the tune once.
    menuMusicPending = 1;
  }
  return quitRequested != 0 || quit;
}
