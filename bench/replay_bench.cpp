// What recording costs: a Hard game played by a good player for up to ten
// minutes, at 60 frames a second and at 1,000 (a loop without vsync), its
// replay's size, and the CPU time of re-playing it (what `vexa --verify`
// and a score server spend on one game).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "game/Game.h"
#include "game/ReplayCheck.h"
#include "game/ReplayFile.h"
#include "render/ShapeLibrary.h"
#include "support/CubeBot.h"

namespace {

constexpr uint32_t kTenMinutesMs = 10u * 60u * 1000u;

std::shared_ptr<const std::vector<ShapeGeometry>> gameShapes() {
  static const auto shapes = std::make_shared<const std::vector<ShapeGeometry>>(readShapeGeometry("data/objects.dat"));
  return shapes;
}

// The Hard game of the bot, frames of `ms` (60 Hz: 16, 17, 17), until it is lost or ten minutes have passed.
Replay playHard(bool sixtyHertz) {
  GameSetup setup;
  setup.seed = 20270104;
  setup.difficulty = 2;
  setup.shapes = gameShapes();
  setup.dataHash = shapeFileHash("data/objects.dat");
  Game game(setup);
  uint32_t frame = 0;
  while (game.clockMs() < kTenMinutesMs && game.phase() != GamePhase::kGameOver) {
    const uint16_t ms = sixtyHertz ? static_cast<uint16_t>(frame % 3 == 0 ? 16 : 17) : 1;
    game.advance(ms, cube_bot::input(game));
    ++frame;
  }
  return game.finishedRecord();
}

void verifyGame(benchmark::State& state, bool sixtyHertz) {
  const Replay replay = playHard(sixtyHertz);
  const std::string bytes = encodeReplay(replay);
  const uint64_t hash = shapeFileHash("data/objects.dat");
  for (auto _ : state) {
    const ReplayVerdict verdict = verifyReplay(replay, gameShapes(), hash);
    if (!verdict.reproduced) state.SkipWithError(verdict.reason.c_str());
    benchmark::DoNotOptimize(verdict.finalHash);
  }
  uint32_t ms = 0;
  for (const ReplayFrame& f : replay.frames) ms += f.ms;
  state.counters["game_minutes"] = static_cast<double>(ms) / 60000.0;
  state.counters["frames"] = static_cast<double>(replay.frames.size());
  state.counters["file_KB"] = static_cast<double>(bytes.size()) / 1024.0;
  state.counters["score"] = replay.score;
  state.counters["level"] = replay.level;
}

void BM_VerifyHardGameAt60Hz(benchmark::State& state) { verifyGame(state, true); }
void BM_VerifyHardGameAt1000Hz(benchmark::State& state) { verifyGame(state, false); }
BENCHMARK(BM_VerifyHardGameAt60Hz)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VerifyHardGameAt1000Hz)->Unit(benchmark::kMillisecond);

}  // namespace
