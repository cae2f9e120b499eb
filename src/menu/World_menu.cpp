// Placeholder until this module lands: keeps the game linking and running.
#include "menu/World.h"

bool World::updateMenu(float) { return false; }
void World::menuKey() {
  if (state == GameState::Menu) quitRequested = 1;
}
