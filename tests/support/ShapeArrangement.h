#pragma once
// Puts the shape in flight where a rule test wants it, so a hit or a miss
// happens on the next update instead of after a flight the test cannot steer.
#include "game/FlyingShape.h"
#include "menu/World.h"

namespace testing_support {

// The oldest shape still in flight (not blown up), sent at once if there is none.
FlyingShape& frontShape(World& world);

// The front shape reaches its side in the next update.
void arrangeHit(World& world);

// The front shape reaches the cube on a wrong side in the next update.
void arrangeMiss(World& world);

}  // namespace testing_support
