#include "app/ScreenChoice.h"
#include "input/Controls.h"
#include "menu/Screen.h"
#include "menu/World.h"

bool World::updateFrame(float timeStep, bool windowActive) {
  if (inputCooldown > 0.0f) {
    inputCooldown -= timeStep;
    if (inputCooldown < 0.0f) inputCooldown = 0.0f;
  }
  bool quit = false;
  if (windowActive) {
    if (const screens::Screen* screen = screenFor(*this)) quit = screen->update(*this, timeStep);
  }
  // The next frame's joystick events turn the cube only while it is in play.
  if (Controls* controls = Controls::existing())
    controls->cubeInPlay = windowActive && game && !paused && isCubeInPlay(state);
  return quitRequested != 0 || quit;
}
