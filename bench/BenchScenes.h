#pragma once
// The game's states as the frame benchmarks hold them: the main menu with
// its full wheel of sails, and a Hard game whose sky is kept at a fixed load
// (shapes approaching, never arriving, and shapes blowing apart).
#include <cstdint>
#include <optional>

#include "menu/World.h"

namespace bench_scenes {

constexpr int kFlyingShapes = 10;    // the busy game: shapes approaching the cube
constexpr int kExplodingShapes = 5;  // and shapes blowing apart, on top of those

void enterMainMenu(World& world);
// The sails drop to three while the side panel measures under 30 frames a
// second; the benchmarks time the full wheel whatever the rate.
void keepAllSails(World& world);
// A Hard game, plain or cel shaded, with the background grid on. A seed
// given makes the same game every time (the same sky for pictures compared).
void enterHardGame(World& world, bool cel, std::optional<uint64_t> seed = std::nullopt);
// Keeps kFlyingShapes approaching and kExplodingShapes exploding.
void keepSkyBusy(World& world);

}  // namespace bench_scenes
