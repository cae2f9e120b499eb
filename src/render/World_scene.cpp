// Placeholder until this module lands: keeps the game linking and running.
#include "menu/World.h"

void World::rebuildGraphics() {}
void World::drawGame() {}
