#include "menu/World.h"
#include "render/BackgroundGrid.h"

bool World::updateFrame(float timeStep) {
  if (inputCooldown > 0.0f) {
    inputCooldown -= timeStep;
    if (inputCooldown < 0.0f) inputCooldown = 0.0f;
  }
  bool quit = false;
  if (state == GameState::Menu) {
    audio_.menuFrame();
    quit = updateMenu(timeStep);
  } else if (isInGame(state)) {
    if (paused) {
      quit = updateMenu(timeStep);
    } else {
      if (state != GameState::Tutorial && settings_.option(backgroundOption) != 0 && backgroundEffect)
        backgroundEffect->update(timeStep);
      updateGame(timeStep);
    }
    audio_.gameFrame();
  }
  // The next frame's joystick events turn the cube only while it is in play.
  if (Controls* controls = Controls::existing()) controls->cubeInPlay = game && !paused && isCubeInPlay(state);
  return quitRequested != 0 || quit;
}
