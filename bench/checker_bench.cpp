// What the score server's replay checking gives on this machine: verified
// submissions a second through ReplayChecker with four workers, each replay
// re-played by its own vexa-replay-check process (as the server does), for
// Hard games of two and of ten minutes played by the rule tests' good player
// at 60 frames a second and at 1,000. A batch of uploads is queued at once
// and the time is the wall clock until the last is answered. The start-up
// of a checker process alone is measured with an upload it refuses at once
// (not a replay), and one re-play without a process with verifyReplay.
//   vexa_checker_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <condition_variable>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ReplayChecker.h"
#include "game/Game.h"
#include "game/ReplayCheck.h"
#include "game/ReplayFile.h"
#include "game/ShapeData.h"
#include "support/CubeBot.h"

namespace {

using scores_server::CheckerOptions;
using scores_server::CheckOutcome;
using scores_server::CheckStatus;
using scores_server::ReplayChecker;

constexpr int32_t kWorkers = 4;
constexpr int kBatch = 64;  // the server's default queue

struct GameData {
  std::shared_ptr<const std::vector<ShapeGeometry>> shapes;
  uint64_t hash = 0;
};

const GameData& gameData() {
  static const GameData data = [] {
    std::ifstream file(VEXA_DATA_DIR "/objects.dat", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    return GameData{std::make_shared<const std::vector<ShapeGeometry>>(readShapeData(bytes).shapes),
                    shapeDataHash(bytes)};
  }();
  return data;
}

// A Hard game of the good player, `minutes` long (unless it is lost first).
Replay playHard(uint32_t minutes, bool sixtyHertz) {
  GameSetup setup;
  setup.seed = 20270104;
  setup.difficulty = 2;
  setup.shapes = gameData().shapes;
  setup.dataHash = gameData().hash;
  Game game(setup);
  uint32_t frame = 0;
  while (game.clockMs() < minutes * 60000u && game.phase() != GamePhase::kGameOver) {
    const uint16_t ms = sixtyHertz ? static_cast<uint16_t>(frame % 3 == 0 ? 16 : 17) : 1;
    game.advance(ms, cube_bot::input(game));
    ++frame;
  }
  return game.finishedRecord();
}

// Queues `batch` uploads of `bytes` and waits for every answer; false when one is not `expected`.
bool checkBatch(ReplayChecker& checker, const std::string& bytes, int batch, CheckStatus expected, std::string& why) {
  std::mutex mutex;
  std::condition_variable answered;
  int left = batch;
  bool allAsExpected = true;
  for (int i = 0; i < batch; ++i) {
    const bool queued = checker.check(bytes, [&](const CheckOutcome& outcome) {
      const std::lock_guard<std::mutex> lock(mutex);
      if (outcome.status != expected) {
        allAsExpected = false;
        why = outcome.reason;
      }
      if (--left == 0) answered.notify_one();
    });
    if (!queued) {
      const std::lock_guard<std::mutex> lock(mutex);
      why = "the queue was full";
      allAsExpected = false;
      left -= 1;
    }
  }
  std::unique_lock<std::mutex> lock(mutex);
  answered.wait(lock, [&] { return left == 0; });
  return allAsExpected;
}

double cpuMs(int who) {
  struct rusage usage = {};
  getrusage(who, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Besides the wall clock's rate on a shared machine, the CPU each upload
// costs, which says what four cores of its own would give: the checker
// processes' (reaped children) and this process's (the workers' forks, pipes
// and polls, and the benchmark's own loop).
void checkUploads(benchmark::State& state, const std::string& bytes, CheckStatus expected) {
  CheckerOptions options;
  options.checker = VEXA_REPLAY_CHECK;
  options.workers = kWorkers;
  options.queue = kBatch;
  ReplayChecker checker(options);
  const double checkersBefore = cpuMs(RUSAGE_CHILDREN), serverBefore = cpuMs(RUSAGE_SELF);
  for (auto _ : state) {
    std::string why;
    if (!checkBatch(checker, bytes, kBatch, expected, why)) {
      state.SkipWithError(why.c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  const auto uploads = static_cast<double>(state.iterations() * kBatch);
  const double checkerMs = (cpuMs(RUSAGE_CHILDREN) - checkersBefore) / uploads;
  const double serverMs = (cpuMs(RUSAGE_SELF) - serverBefore) / uploads;
  state.counters["checker_cpu_ms"] = checkerMs;
  state.counters["server_cpu_ms"] = serverMs;
  state.counters["per_s_on_4_cores"] = 4000.0 / (checkerMs + serverMs);
  state.counters["file_KB"] = static_cast<double>(bytes.size()) / 1024.0;
}

void verifiedGames(benchmark::State& state, uint32_t minutes, bool sixtyHertz) {
  const Replay replay = playHard(minutes, sixtyHertz);
  checkUploads(state, encodeReplay(replay), CheckStatus::kReproduced);
  state.counters["game_minutes"] = static_cast<double>(replay.ticks) * 20.0 / 60000.0;
  state.counters["frames"] = static_cast<double>(replay.frames.size());
}

void BM_VerifiedHard2MinAt60Hz(benchmark::State& state) { verifiedGames(state, 2, true); }
void BM_VerifiedHard10MinAt60Hz(benchmark::State& state) { verifiedGames(state, 10, true); }
void BM_VerifiedHard2MinAt1000Hz(benchmark::State& state) { verifiedGames(state, 2, false); }
void BM_VerifiedHard10MinAt1000Hz(benchmark::State& state) { verifiedGames(state, 10, false); }
// A process's start and end alone: an upload the checker refuses as soon as it has read it.
void BM_CheckerStartUp(benchmark::State& state) { checkUploads(state, "not a replay", CheckStatus::kUnreadable); }

// The re-play of a two-minute game in this process, without a checker process.
void BM_ReplayHard2MinAt60HzInProcess(benchmark::State& state) {
  const Replay replay = playHard(2, true);
  for (auto _ : state) {
    const ReplayVerdict verdict = verifyReplay(replay, gameData().shapes, gameData().hash);
    if (!verdict.reproduced) state.SkipWithError(verdict.reason.c_str());
    benchmark::DoNotOptimize(verdict.finalHash);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_CheckerStartUp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VerifiedHard2MinAt60Hz)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VerifiedHard10MinAt60Hz)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VerifiedHard2MinAt1000Hz)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VerifiedHard10MinAt1000Hz)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReplayHard2MinAt60HzInProcess)->Unit(benchmark::kMillisecond);

}  // namespace
