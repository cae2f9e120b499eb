/*
 * Overwrites the front shape's alignment and distance through the test access, leaving the outcome
 * to the game's next update.
 */
#include "ShapeArrangement.h"
#include "support/GameAccess.h"

namespace testing_support {

// The reference points into the game's own shape, so it must not outlive that shape.
FlyingShape& frontShape(World& world) {
  for (IncomingShape& incoming : rulesOf(*world.game).flyingShapes)
    if (!incoming.shape->exploding) return *incoming.shape;
  rulesOf(*world.game).spawnShape(false);
  return *rulesOf(*world.game).flyingShapes.back().shape;
}

void arrangeHit(World& world) {
  FlyingShape& shape = frontShape(world);
  shape.locked = 1;
  shape.aligned = 1;
  shape.distance = 0.5f;
}

void arrangeMiss(World& world) {
  FlyingShape& shape = frontShape(world);
  shape.locked = 0;
  shape.aligned = 0;
  shape.checkFrames = 0;
  shape.distance = 1.2f;
}

}  // namespace testing_support
