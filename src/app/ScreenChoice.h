#pragma once
// The one place that says which screen each state of the game shows: the
// menus, a level in play (and the pause between levels), the game over, the
// tutorial, and the pause menu over any of the last three while `paused`.
// Both the frame's logic (World::updateFrame) and its picture (the main loop)
// ask here.
#include "game/GameState.h"

class World;
namespace screens {
class Screen;
}

// Null while no screen stands (the World being built, a game being started).
const screens::Screen* screenFor(GameState state, bool paused);
// The screen of the World's state and its pause flag.
const screens::Screen* screenFor(const World& world);
