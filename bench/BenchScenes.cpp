/*
 * Switches a World into the states the benchmarks time and holds it there. The enter functions set
 * a state up once, leaving any pause first, while the keep functions run before each frame to undo
 * what the last one changed. enterHardGame has to precede keepSkyBusy, which needs a running game
 * and draws on the counter and generator reset there.
 */
#include "BenchScenes.h"

#include <cmath>

#include "game/FlyingShape.h"
#include "game/Random.h"
#include "hud/Sidebar.h"
#include "menu/MenuDefinition.h"
#include "render/BackgroundGrid.h"
#include "support/GameAccess.h"

namespace bench_scenes {

namespace {
// The sky's own draws, begun again with every game so that a seeded game
// fills its sky the same way each time.
int spawned = 0;
Random spins(11);
}  // namespace

void enterMainMenu(World& world) {
  if (world.paused) world.menuKey();  // resumes the game's sound before leaving it
  world.state = GameState::Menu;
  world.paused = 0;
  world.sourcePage = world.targetPage = 0;
  world.selectedItem = 0;
  world.turnProgress = 1.0f;
  world.menuOrientation = quatConjugate(pageOrientation(0));
  world.settings().setOption(backgroundOption, 1);
}

void keepAllSails(World& world) {
  world.sailCount = 6;
  Sidebar& sidebar = Sidebar::instance();
  if (sidebar.framesPerSecond < 30.0f) sidebar.framesPerSecond = 60.0f;
}

void enterHardGame(World& world, bool cel, std::optional<uint64_t> seed) {
  if (world.paused) world.menuKey();
  world.settings().setOption(backgroundOption, 1);
  world.settings().setOption(cellShadeOption, cel ? 1 : 0);
  world.celShading = cel ? 1 : 0;
  spawned = 0;
  spins = Random(11);
  if (seed) {
    world.nextSeed = *seed;
    if (world.backgroundEffect) world.backgroundEffect->seed(*seed);
  }
  world.startGame(2);
  world.state = GameState::Playing;
}

// Shapes explode once they have flown, so their pieces start where the shape was.
void keepSkyBusy(World& world) {
  rulesOf(*world.game).life = 15;
  int exploding = 0;
  for (const IncomingShape& incoming : rulesOf(*world.game).flyingShapes)
    exploding += incoming.shape->exploding ? 1 : 0;
  // Shapes at 7 or farther, or locked, are passed over, so a call may end with fewer exploding
  // than asked.
  for (IncomingShape& incoming : rulesOf(*world.game).flyingShapes) {
    if (exploding >= kExplodingShapes) break;
    FlyingShape& shape = *incoming.shape;
    if (!shape.exploding && !shape.locked && shape.distance < 7.0f) {
      shape.explode(spins);
      ++exploding;
    }
  }
  // Counted after the explosions, so each shape just blown apart is replaced in the same call.
  int flying = 0;
  for (const IncomingShape& incoming : rulesOf(*world.game).flyingShapes) flying += incoming.shape->exploding ? 0 : 1;
  for (; flying < kFlyingShapes; ++flying) {
    rulesOf(*world.game).spawnShape(false);
    FlyingShape& shape = *rulesOf(*world.game).flyingShapes.back().shape;
    // Staggers the distances within 3.5 to 8: spawns 0, 1 and 4 start at 3.5, 4.87 and 4.48 (5.48
    // wraps to 0.98).
    shape.distance = 3.5f + std::fmod(1.37f * static_cast<float>(spawned++), 4.5f);
  }
  for (IncomingShape& incoming : rulesOf(*world.game).flyingShapes) {
    FlyingShape& shape = *incoming.shape;
    // Sent back to 8, a shape must come under 7 again before it can explode.
    if (!shape.exploding && shape.distance < 3.0f) shape.distance = 8.0f;
  }
}

}  // namespace bench_scenes
