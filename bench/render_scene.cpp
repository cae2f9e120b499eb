// Costs of the rendering module with the game's own data: decoding every
// picture of data/ (what start-up pays), reading data/objects.dat, and one
// frame of the game scene with ten shapes in flight in plain and cel mode at
// 640 x 480, beside an empty frame (clear + swap) of the same window. Frame
// rows time each repetition separately and report the median and the 99th
// percentile in microseconds. Needs $DISPLAY (Xvfb with llvmpipe will do).
#include <SDL/SDL.h>
#include <SDL/SDL_opengl.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/Display.h"
#include "game/CubeOrientation.h"
#include "game/FlyingShape.h"
#include "menu/World.h"
#include "platform/Platform.h"
#include "render/ImageLoader.h"
#include "render/ShapeLibrary.h"
#include "render/TextureStore.h"
#include "support/GameAccess.h"

namespace {

constexpr int kFrames = 2000;
constexpr int kShapesInFlight = 10;

std::vector<std::string> dataPictures() {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::recursive_directory_iterator("data", ignored)) {
    const std::string ext = entry.path().extension().string();
    if (ext == ".png" || ext == ".jpg") names.push_back(entry.path().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

void BM_DecodeAllPictures(benchmark::State& state) {
  platform::enterExecutableFolder();
  const std::vector<std::string> names = dataPictures();
  if (names.empty()) {
    state.SkipWithError("no pictures under data/");
    return;
  }
  size_t pixels = 0;
  for (auto _ : state) {
    for (const std::string& name : names) {
      SDL_Surface* surface = loadImage(name.c_str(), kImageIgnoreAlpha | kImageNoColourKey | kImageSystemMemory);
      if (surface) pixels += static_cast<size_t>(surface->w * surface->h);
      SDL_FreeSurface(surface);
    }
  }
  benchmark::DoNotOptimize(pixels);
  state.counters["pictures"] = static_cast<double>(names.size());
}
BENCHMARK(BM_DecodeAllPictures)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_LoadShapes(benchmark::State& state) {
  platform::enterExecutableFolder();
  std::error_code ignored;
  const auto size = std::filesystem::file_size("data/objects.dat", ignored);
  if (ignored || size == 0) {
    state.SkipWithError("no data/objects.dat");
    return;
  }
  ShapeLibrary library;
  for (auto _ : state) {
    library.loadShapes();
    benchmark::DoNotOptimize(library.shapeCount);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
  state.counters["shapes"] = library.shapeCount;
}
BENCHMARK(BM_LoadShapes)->Unit(benchmark::kMicrosecond);

// The real start-up path once: the World with the game's data, a 640 x 480
// window, texture upload and graphics rebuild; then a game with ten shapes
// spread over the five paths, some aligned.
World* sceneWorld() {
  static World* world = nullptr;
  static bool tried = false;
  if (tried) return world;
  tried = true;
  platform::enterExecutableFolder();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
  TextureStore::instance();
  World& w = World::instance();
  SDL_Surface* screen = nullptr;
  if (setVideoMode(screen, 640, 480, VideoFlags{}) != 0) return nullptr;
  if (!w.startGame(0)) return nullptr;
  w.state = GameState::Playing;
  for (int i = 0; i < kShapesInFlight; ++i) {
    const int path = i % 5, face = i % 6;
    const int32_t picture = rulesOf(*w.game).facePicks[face];
    auto shape = std::make_unique<FlyingShape>(&(*w.shapeGeometry)[static_cast<size_t>(picture)], face, path);
    shape->picture = picture;
    const float distance = 2.0f + 0.6f * static_cast<float>(i);
    shape->distance = distance;
    shape->position = Vec3{kPathDirections[path].x * distance, kPathDirections[path].y * distance,
                           kPathDirections[path].z * distance};
    shape->orientation = quatMultiply(kFaceOrientations[face], rulesOf(*w.game).cube.current);
    shape->aligned = i % 3 == 0 ? 1 : 0;
    rulesOf(*w.game).flyingShapes.push_back(IncomingShape{std::move(shape), face, path});
  }
  world = &w;
  return world;
}

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())))];
}

void timeFrames(benchmark::State& state, int mode) {
  World* world = sceneWorld();
  if (!world) {
    state.SkipWithError("no GL window or no game (are the shape files there?)");
    return;
  }
  if (mode == 2 && !world->multitextureAvailable) {
    state.SkipWithError("no multitexturing: no cel mode");
    return;
  }
  world->celShading = mode == 2 ? 1 : 0;
  std::vector<double> micros;
  micros.reserve(kFrames);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (mode != 0) {
      glPushMatrix();
      glTranslatef(-1.8f, 0.8f, -15.0f);
      world->drawGame();
      glPopMatrix();
    }
    SDL_GL_SwapBuffers();
    glFinish();
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["median_us"] = percentile(micros, 0.5);
  state.counters["p99_us"] = percentile(micros, 0.99);
}

void BM_EmptyFrame(benchmark::State& state) { timeFrames(state, 0); }
void BM_GameScenePlain(benchmark::State& state) { timeFrames(state, 1); }
void BM_GameSceneCel(benchmark::State& state) { timeFrames(state, 2); }
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond)->Iterations(kFrames);
BENCHMARK(BM_GameScenePlain)->Unit(benchmark::kMicrosecond)->Iterations(kFrames);
BENCHMARK(BM_GameSceneCel)->Unit(benchmark::kMicrosecond)->Iterations(kFrames);

}  // namespace
