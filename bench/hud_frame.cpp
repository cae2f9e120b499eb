// Per-frame costs of the side panel's text and the background grid. Each
// repetition times one frame, so the median and p99 rows are per-frame
// figures. Text needs a GL window ($DISPLAY, Xvfb with llvmpipe will do); the
// time includes glFinish, so the rasterising is counted too.
#include <SDL/SDL.h>
#include <SDL/SDL_opengl.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "hud/Sidebar.h"
#include "platform/FontRasteriser.h"
#include "platform/Platform.h"
#include "render/BackgroundGrid.h"

namespace {

constexpr int kFrames = 2000;

double percentile99(const std::vector<double>& values) {
  std::vector<double> sorted = values;
  std::sort(sorted.begin(), sorted.end());
  return sorted[std::min(sorted.size() - 1, static_cast<size_t>(0.99 * static_cast<double>(sorted.size())))];
}

// One window and one built Sidebar for the whole run.
Sidebar* textSidebar() {
  static Sidebar* sidebar = nullptr;
  if (sidebar) return sidebar;
  // Benchmarks that run earlier may have asked SDL for its dummy driver, which has no GL.
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  const std::string previousDriver = driver ? driver : "";
  if (driver && previousDriver == "dummy") {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
  }
  // The X server now and then refuses a reconnection made right after another window closed.
  SDL_Surface* screen = nullptr;
  for (int attempt = 0; attempt < 10 && !screen; ++attempt) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      SDL_Delay(20);
      continue;
    }
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    screen = SDL_SetVideoMode(800, 600, 0, SDL_OPENGL);
  }
  if (driver) ::setenv("SDL_VIDEODRIVER", previousDriver.c_str(), 1);
  if (!screen) return nullptr;
  // Other benchmarks leave the working directory elsewhere; the font is read from data/ beside us.
  platform::enterExecutableFolder();
  platform::FontBitmaps font;
  std::string error;
  // Without the font every glyph is blank and costs next to nothing: no figures then.
  if (!platform::rasteriseFont("data/fonts/squareunique.ttf", 14, 600, font, error)) return nullptr;
  sidebar = new Sidebar();
  sidebar->build(800, 600);
  return sidebar;
}

void queueHighScores(Sidebar& sidebar) {
  sidebar.textOffsetX = 115.0f;
  sidebar.textOffsetY = 64.0f;
  for (int row = 0; row < 10; ++row)
    sidebar.print(10.0f, 20.0f + 26.0f * static_cast<float>(row), "%2d. %-16s %10s", row + 1, "PLAYER NAME",
                  "1,234,567");
  sidebar.textOffsetX = sidebar.textOffsetY = 0.0f;
}

void queueTutorialPage(Sidebar& sidebar) {
  sidebar.print(1, 419, "Part 5: Scoring");
  sidebar.print(1, 433, "You get points for each shape that hits the cube from the right side.");
  sidebar.print(1, 447, "Higher levels will gain more points per shape.");
  sidebar.print(1, 461, "Match the incoming shape and accelerate it to the correct side.");
  sidebar.print(1, 475, "                        ***  Press the SPACE key to continue *** ");
}

void timeFlush(benchmark::State& state, void (*queue)(Sidebar&)) {
  Sidebar* sidebar = textSidebar();
  if (!sidebar) {
    state.SkipWithError("no GL window or no game font");
    return;
  }
  for (auto _ : state) {
    queue(*sidebar);
    const auto start = std::chrono::steady_clock::now();
    sidebar->flushText();
    glFinish();
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
}

void queueFrameRate(Sidebar& sidebar) { sidebar.print(1, 10, "FPS: %.2f", 59.94); }

void BM_FlushText_HighScoreRows(benchmark::State& state) { timeFlush(state, queueHighScores); }
// The fixed cost of a flush: state changes, projection and one short text.
void BM_FlushText_FrameRateOnly(benchmark::State& state) { timeFlush(state, queueFrameRate); }
void BM_FlushText_TutorialPage(benchmark::State& state) { timeFlush(state, queueTutorialPage); }

// The grid in one mode, one 20 ms frame per repetition; the animation runs on
// between repetitions. When it leaves the mode (a crash, a still life, a
// banner's end) it is set up again outside the timing.
void BM_GridUpdate(benchmark::State& state) {
  static BackgroundGrid* grid = nullptr;
  const int32_t mode = static_cast<int32_t>(state.range(0));
  if (!grid) {
    std::srand(1);
    grid = new BackgroundGrid();
  }
  if (grid->mode != mode) {
    if (mode == BackgroundGrid::kTransition) {
      grid->startPattern(BackgroundGrid::kNextLevel);
    } else {
      grid->startPattern(mode);
      while (grid->mode == BackgroundGrid::kTransition) grid->update(1.0f);
    }
  }
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    grid->update(1.0f);
    benchmark::DoNotOptimize(grid->cellState[0]);
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
}

void perFrame(benchmark::internal::Benchmark* b) {
  b->UseManualTime()
      ->Unit(benchmark::kMicrosecond)
      ->Iterations(1)
      ->Repetitions(kFrames)
      ->ComputeStatistics("p99", percentile99)
      ->ReportAggregatesOnly(true);
}

BENCHMARK(BM_FlushText_HighScoreRows)->Apply(perFrame);
BENCHMARK(BM_FlushText_TutorialPage)->Apply(perFrame);
BENCHMARK(BM_FlushText_FrameRateOnly)->Apply(perFrame);
// 0 automaton, 1 snake, 2 sparkles, 3 canyon, 5 transition, 6 banner.
BENCHMARK(BM_GridUpdate)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(5)->Arg(6)->Apply(perFrame);

}  // namespace
