// Where a frame's CPU goes, layer by layer: the main menu and a Hard game
// (plain and cel shaded) drawn by the game's own drawing functions, first
// the whole frame and then a layer at a time or a few together, each run
// after the same logic step and ended with glFinish. The CPU column is the
// whole process's (the game's thread and llvmpipe's), per frame; it moves
// with the machine's load, so for comparing builds run this under
//   valgrind --tool=callgrind --separate-threads=yes
// where every row is one dump of its own (callgrind.out.PID.N-TID), named
// after it, whose instruction counts do not move with the load.
//
//   vexa_layers [--size WxH] [--frames N] [--states menu,hard,cel]
//               [--pictures DIR] [--seed N] [--page N]
// --pictures writes each state's first measured frame there as a PPM
// (menu.ppm, hard.ppm, cel.ppm), the game taken from --seed (default 1), so
// two builds can be compared at the same frame; --page rests the menu on
// another page than the first.
#include <SDL/SDL.h>
#include <SDL/SDL_opengl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define VEXA_ZERO_STATS() CALLGRIND_ZERO_STATS
#define VEXA_DUMP_STATS(name) CALLGRIND_DUMP_STATS_AT(name)
#else
#define VEXA_ZERO_STATS()
#define VEXA_DUMP_STATS(name) static_cast<void>(name)
#endif

#include "BenchScenes.h"
#include "app/MainLoop.h"
#include "hud/Sidebar.h"
#include "menu/MenuDefinition.h"
#include "menu/World.h"
#include "render/BackgroundGrid.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWarmUpFrames = 60;

double clockSeconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// One layer as the main loop draws it, in its own matrix.
struct Layer {
  const char* name;
  std::function<void()> draw;
};

// A row: the layers drawn between the clear and the swap.
struct Stack {
  std::string name;
  std::vector<const Layer*> layers;
};

struct State {
  const char* name;
  bool cel;
  bool menu;
};

void inGameMatrix(const std::function<void()>& draw) {
  glPushMatrix();
  glTranslatef(-1.8f, 0.8f, -15.0f);
  draw();
  glPopMatrix();
}

void panelMatrix(const std::function<void()>& draw) {
  glPushMatrix();
  glTranslatef(0.0f, 0.0f, -1.83f);
  draw();
  glPopMatrix();
}

void writePicture(const std::string& path, int width, int height) {
  std::vector<unsigned char> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3u);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return;
  std::fprintf(file, "P6\n%d %d\n255\n", width, height);
  const size_t row = static_cast<size_t>(width) * 3u;
  for (int y = height - 1; y >= 0; --y) std::fwrite(rgb.data() + static_cast<size_t>(y) * row, 1, row, file);
  std::fclose(file);
}

class LayerRun {
 public:
  LayerRun(MainLoop& loop, int frames) : loop_(loop), world_(World::instance()), frames_(frames) {}

  void measure(const State& state, const std::string& pictures) {
    enter(state);
    for (int i = 0; i < kWarmUpFrames; ++i) {
      keepGoing(state);
      loop_.runFrame(1.0f);
    }
    const Layer sails{"sails", [&] { inGameMatrix([&] { world_.drawMenuBackground(); }); }};
    const Layer cube{"menu cube", [&] { inGameMatrix([&] { world_.drawMenu(); }); }};
    const Layer grid{"background grid", [&] { inGameMatrix([&] { world_.backgroundEffect->draw(); }); }};
    const Layer scene{"game scene", [&] { inGameMatrix([&] { world_.drawGame(); }); }};
    const Layer panel{"side panel", [&] {
                        panelMatrix([&] {
                          Sidebar& sidebar = Sidebar::instance();
                          const SidePanel shown = state.menu ? SidePanel::kMenu : SidePanel::kGame;
                          sidebar.update(shown, 1.0f);
                          sidebar.draw(shown);
                        });
                      }};
    const Layer text{"text", [&] { panelMatrix([&] { Sidebar::instance().flushText(); }); }};
    std::vector<Stack> stacks;
    if (state.menu) {
      stacks = {{"whole frame", {&sails, &cube, &panel, &text}},
                {"clear + swap", {}},
                {"sails", {&sails}},
                {"menu cube", {&cube}},
                {"side panel", {&panel}},
                {"sails + cube", {&sails, &cube}},
                {"sails + cube + panel", {&sails, &cube, &panel}}};
    } else {
      stacks = {{"whole frame", {&grid, &scene, &panel, &text}},
                {"clear + swap", {}},
                {"background grid", {&grid}},
                {"game scene", {&scene}},
                {"side panel", {&panel}},
                {"grid + scene", {&grid, &scene}},
                {"grid + scene + panel", {&grid, &scene, &panel}}};
    }
    std::printf("%s at %dx%d, %d frames a row\n", state.name, world_.settings().width(), world_.settings().height(),
                frames_);
    std::printf("  %-24s %12s %12s\n", "drawn", "CPU ms", "wall ms");
    bool pictured = pictures.empty();
    for (const Stack& stack : stacks) {
      std::vector<double> cpu, wall;
      VEXA_ZERO_STATS();
      for (int i = 0; i < frames_; ++i) {
        keepGoing(state);
        const double cpu0 = clockSeconds(CLOCK_PROCESS_CPUTIME_ID), wall0 = clockSeconds(CLOCK_MONOTONIC);
        world_.updateFrame(1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (const Layer* layer : stack.layers) layer->draw();
        Sidebar::instance().textQueue.clear();
        if (!pictured) {
          writePicture(pictures + "/" + state.name + ".ppm", world_.settings().width(), world_.settings().height());
          pictured = true;
        }
        SDL_GL_SwapBuffers();
        glFinish();
        cpu.push_back((clockSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0) * 1e3);
        wall.push_back((clockSeconds(CLOCK_MONOTONIC) - wall0) * 1e3);
      }
      const std::string dump = std::string(state.name) + ": " + stack.name;
      VEXA_DUMP_STATS(dump.c_str());
      std::printf("  %-24s %12.2f %12.2f\n", stack.name.c_str(), median(cpu), median(wall));
      std::fflush(stdout);
    }
  }

  uint64_t seed = 1;
  int32_t page = 0;

 private:
  void enter(const State& state) {
    if (state.menu) {
      bench_scenes::enterMainMenu(world_);
      world_.sourcePage = world_.targetPage = page;
      world_.menuOrientation = quatConjugate(pageOrientation(page));
    } else {
      bench_scenes::enterHardGame(world_, state.cel, seed);
    }
  }

  void keepGoing(const State& state) {
    if (state.menu) {
      if (world_.state != GameState::Menu) enter(state);
      bench_scenes::keepAllSails(world_);
    } else {
      if (world_.state != GameState::Playing || !world_.game) enter(state);
      bench_scenes::keepSkyBusy(world_);
    }
  }

  MainLoop& loop_;
  World& world_;
  int frames_;
};

}  // namespace

int main(int argc, char** argv) {
  int width = 1024, height = 768, frames = 300;
  std::string states = "menu,hard,cel", pictures;
  uint64_t seed = 1;
  int32_t page = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--size" && i + 1 < argc && std::sscanf(argv[i + 1], "%dx%d", &width, &height) == 2) {
      ++i;
    } else if (arg == "--frames" && i + 1 < argc) {
      frames = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--states" && i + 1 < argc) {
      states = argv[++i];
    } else if (arg == "--pictures" && i + 1 < argc) {
      pictures = fs::absolute(argv[++i]).string();
    } else if (arg == "--seed" && i + 1 < argc) {
      seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--page" && i + 1 < argc) {
      page = std::clamp(std::atoi(argv[++i]), 0, kMenuPageCount - 1);
    } else {
      std::fprintf(
          stderr,
          "usage: %s [--size WxH] [--frames N] [--states menu,hard,cel] [--pictures DIR] [--seed N] [--page N]\n",
          argv[0]);
      return 2;
    }
  }
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "needs an X server in $DISPLAY (tools/with-xvfb.sh starts one)\n");
    return 1;
  }
  setenv("SDL_AUDIODRIVER", "dummy", 0);

  char folder[] = "/tmp/vexa-layers-XXXXXX";
  if (!mkdtemp(folder) || chdir(folder) != 0) return 1;
  std::error_code error;
  fs::create_directory_symlink(VEXA_DATA_DIR, "data", error);

  MainLoop loop;
  loop.enterExecutableFolder = false;
  loop.followWindowFocus = false;  // a measured frame is drawn whatever has the focus
  if (!loop.startUp()) {
    std::fprintf(stderr, "no window: is $DISPLAY an X server with GLX?\n");
    return 1;
  }
  World& world = World::instance();
  world.settings().setWindowSize(width, height);
  loop.runFrame(1.0f);  // the window at the size measured
  const SDL_Surface* surface = SDL_GetVideoSurface();
  if (!surface || surface->w != width || surface->h != height) {
    std::fprintf(stderr, "the window did not become %dx%d\n", width, height);
    return 1;
  }
  const char* threads = std::getenv("LP_NUM_THREADS");
  const SDL_version* sdl = SDL_Linked_Version();
  std::printf("SDL %d.%d.%d, %s, LP_NUM_THREADS=%s, load %.1f\n", sdl->major, sdl->minor, sdl->patch,
              reinterpret_cast<const char*>(glGetString(GL_RENDERER)), threads ? threads : "unset", [] {
                double load[1] = {0.0};
                return getloadavg(load, 1) == 1 ? load[0] : -1.0;
              }());

  LayerRun run(loop, frames);
  run.seed = seed;
  run.page = page;
  const State all[] = {{"menu", false, true}, {"hard", false, false}, {"cel", true, false}};
  for (const State& state : all) {
    if (("," + states + ",").find(std::string(",") + state.name + ",") == std::string::npos) continue;
    if (state.cel && !world.multitextureAvailable) {
      std::fprintf(stderr, "no multitexturing: no cel mode\n");
      continue;
    }
    run.measure(state, pictures);
  }

  bench_scenes::enterMainMenu(world);
  loop.runFrame(1.0f);
  loop.shutDown();
  if (chdir("/") == 0) fs::remove_all(folder, error);
  return 0;
}
