// Cost of one game frame (World::updateGame) in a busy sky: level 21, twenty
// shapes in flight and five blowing up, the magnet held. Each repetition
// times one frame; the median and p99 counters are per-frame microseconds and
// frame60Hz is the median as a share of a 16.7 ms frame. A counting allocator
// reports heap allocations per frame in steady play (frames that neither send
// nor blow up a shape), which should be 0.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "game/CubeOrientation.h"
#include "game/FlyingShape.h"
#include "game/Random.h"
#include "input/Controls.h"
#include "menu/World.h"
#include "render/TextureStore.h"
#include "support/GameAccess.h"

namespace {
// The pieces' spins of the shapes the benchmark blows up itself.
Random spins(11);
std::atomic<bool> countingAllocations{false};
std::atomic<long> allocations{0};
}  // namespace

// The replaced pair allocates with malloc, so free is the matching release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  if (countingAllocations.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

constexpr int kFrames = 20000;
constexpr size_t kInFlight = 20;
constexpr int kExploding = 5;

// The scratch folder goes when the run ends.
struct ScratchFolder {
  std::string path;
  ~ScratchFolder() {
    if (!path.empty()) std::filesystem::remove_all(path);
  }
};

// A headless World in a scratch folder with twenty shapes of twelve faces.
World& benchWorld() {
  static ScratchFolder scratch;
  static World* world = nullptr;
  if (world) return *world;
  char folder[] = "/tmp/vexa-bench-XXXXXX";
  if (!::mkdtemp(folder) || ::chdir(folder) != 0) std::abort();
  scratch.path = folder;
  ::mkdir("data", 0755);
  std::FILE* file = std::fopen("data/objects.dat", "w");
  for (int i = 0; i < 20; ++i) {
    // An octahedron's eight faces and four of them again: twelve pieces when it blows up.
    std::fprintf(file,
                 "6,12,[0.5,0.5,0.5][0.4,0,0][-0.4,0,0][0,0.4,0][0,-0.4,0][0,0,0.4][0,0,-0.4]"
                 "[1,3,5][3,2,5][2,4,5][4,1,5][3,1,6][2,3,6][4,2,6][1,4,6][1,3,5][3,2,5][2,4,5][4,1,5]\n");
  }
  std::fclose(file);
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  ::setenv("SDL_VIDEODRIVER", "dummy", 0);
  TextureStore::instance();
  Controls::instance();
  world = &World::instance();
  return *world;
}

// Brings the sky back to the measured load: 20 shapes flying free (none
// arriving), 5 of them exploding, no level end and no game over in sight.
void refill(World& world) {
  rulesOf(*world.game).life = 1000;
  rulesOf(*world.game).nextLevelScore = 2000000000;
  while (rulesOf(*world.game).flyingShapes.size() < kInFlight) rulesOf(*world.game).spawnShape(false);
  int exploding = 0;
  for (IncomingShape& incoming : rulesOf(*world.game).flyingShapes) {
    FlyingShape& shape = *incoming.shape;
    if (shape.exploding) {
      ++exploding;
    } else if (shape.distance < 3.0f) {
      shape.distance = 8.0f;
    }
  }
  for (IncomingShape& incoming : rulesOf(*world.game).flyingShapes) {
    if (exploding >= kExploding) break;
    if (!incoming.shape->exploding) {
      incoming.shape->explode(spins);
      ++exploding;
    }
  }
}

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())))];
}

void BM_UpdateGameLevel21(benchmark::State& state) {
  World& world = benchWorld();
  world.settings().setOption(backgroundOption, 0);
  world.startGame(2);
  world.state = GameState::Playing;
  Controls::instance().held[kActionMagnet] = 1;
  std::vector<double> micros;
  micros.reserve(kFrames);
  long steadyFrames = 0, steadyAllocations = 0;
  for (auto _ : state) {
    refill(world);
    const FlyingShape* preview = rulesOf(*world.game).nextShape ? rulesOf(*world.game).nextShape->shape.get() : nullptr;
    size_t explodingBefore = 0;
    for (const IncomingShape& incoming : rulesOf(*world.game).flyingShapes)
      explodingBefore += incoming.shape->exploding;
    allocations = 0;
    countingAllocations = true;
    const auto start = std::chrono::steady_clock::now();
    world.updateGame(1.0f);
    const auto end = std::chrono::steady_clock::now();
    countingAllocations = false;
    size_t explodingAfter = 0;
    for (const IncomingShape& incoming : rulesOf(*world.game).flyingShapes) explodingAfter += incoming.shape->exploding;
    if (rulesOf(*world.game).nextShape && rulesOf(*world.game).nextShape->shape.get() == preview &&
        explodingAfter <= explodingBefore && rulesOf(*world.game).multiplierSigns.empty()) {
      ++steadyFrames;
      steadyAllocations += allocations.load();
    }
    const double seconds = std::chrono::duration<double>(end - start).count();
    state.SetIterationTime(seconds);
    micros.push_back(seconds * 1e6);
  }
  const double median = percentile(micros, 0.5);
  state.counters["median_us"] = median;
  state.counters["p99_us"] = percentile(micros, 0.99);
  state.counters["frame60Hz"] = median / (1e6 / 60.0);
  state.counters["steady_frames"] = static_cast<double>(steadyFrames);
  state.counters["allocs_per_steady_frame"] =
      steadyFrames ? static_cast<double>(steadyAllocations) / static_cast<double>(steadyFrames) : -1.0;
  world.state = GameState::Menu;
}
BENCHMARK(BM_UpdateGameLevel21)->UseManualTime()->Iterations(kFrames)->Unit(benchmark::kMicrosecond);

}  // namespace
