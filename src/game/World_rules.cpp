// Placeholder until this module lands: keeps the game linking and running.
#include "menu/World.h"

void World::startGame(int32_t) {}
void World::nextLevel() {}
void World::spawnShape(bool) {}
void World::updateGame(float) {}
void World::updateTutorial(float) {}
void World::formatScore() {}
