// Placeholder until this module lands: keeps the game linking and running.
#include "game/BackgroundGrid.h"

void BackgroundGrid::update(float) {}
void BackgroundGrid::startPattern(int32_t) {}
void BackgroundGrid::startRandomPattern() {}
