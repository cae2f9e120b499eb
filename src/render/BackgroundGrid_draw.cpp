// Placeholder until this module lands: keeps the game linking and running.
#include "game/BackgroundGrid.h"

BackgroundGrid::BackgroundGrid() = default;
BackgroundGrid::~BackgroundGrid() = default;
void BackgroundGrid::draw() const {}
