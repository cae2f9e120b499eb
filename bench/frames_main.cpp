// Whole-game frame benchmark: the real main loop in this process (events,
// controls, logic, drawing, side panel, text, swap) at 640 x 480 and
// 1024 x 768, timed frame by frame in the states a player sees most, beside
// the floor of the same window (clear + swap only). Then the real vexa binary
// is launched a few times to time its start-up to the first swapped menu frame.
// Prints one table; see tools/bench.sh.
//
// Each state is measured in blocks alternating with floor blocks, so a change
// of load on the machine hits both alike; its ratios are against the floor
// frames interleaved with it. Every frame ends with glFinish, so the
// rasterising is inside the frame it belongs to. The game thread's own CPU
// time per frame is shown beside, as it hardly depends on the load.
//
//   vexa_frames [--frames N] [--startup-runs N] [--skip-startup] [--only STATE]
// (--floor-memory is the child that measures a bare window's memory;
// --bare-window W H [SAMPLES] keeps such a window drawing until it is told
// to quit, for tools/bench_memory.py to read its resident memory beside the
// real game's.)
#include <SDL/SDL.h>
#include <SDL/SDL_opengl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "BenchScenes.h"
#include "app/Display.h"
#include "app/MainLoop.h"
#include "game/FlyingShape.h"
#include "game/Random.h"
#include "hud/Sidebar.h"
#include "menu/MenuDefinition.h"
#include "menu/World.h"
#include "support/GameAccess.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kBlocks = 100;       // floor and state blocks per measurement
constexpr int kWarmUpFrames = 60;  // after entering a state, untimed
constexpr double kPlainTarget = 2.0, kCelTarget = 3.0;
constexpr double kStartUpTarget = 0.5;  // seconds
constexpr long kMemoryTargetKb = 150L * 1024;
constexpr long kMemoryOverFloorKb = 40L * 1024;  // the game stack's allowance above a bare window
constexpr int kFloorMemoryFrames = 300;          // clear + swap frames of the bare window per size

// Nanoseconds on the clock the first-frame probe and the bare window stamp
// their swaps with, so a spawn time and a child's stamp subtract.
long long monotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

double monotonicSeconds() { return static_cast<double>(monotonicNs()) * 1e-9; }

// CPU time of the calling thread: the game's own share of a frame, apart from
// llvmpipe's rasterising threads and from waiting for a CPU on a busy machine.
double threadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

long peakResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

// Nearest-rank percentile of an ascending list.
double percentile(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0.0;
  const size_t rank = static_cast<size_t>(std::ceil(p * static_cast<double>(sorted.size())));
  return sorted[std::min(sorted.size() - 1, rank == 0 ? 0 : rank - 1)];
}

struct Figures {
  double median = 0.0, p95 = 0.0, p99 = 0.0;
  size_t frames = 0;
};

Figures figuresOf(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  return Figures{percentile(ms, 0.5), percentile(ms, 0.95), percentile(ms, 0.99), ms.size()};
}

// ---- the states ----

using bench_scenes::enterHardGame;
using bench_scenes::enterMainMenu;
using bench_scenes::keepAllSails;
using bench_scenes::keepSkyBusy;

void enterPauseMenu(World& world, MainLoop& loop) {
  enterHardGame(world, false);
  for (int i = 0; i < kWarmUpFrames; ++i) {
    keepSkyBusy(world);
    loop.runFrame(1.0f);
  }
  world.menuKey();
}

// The shape-matching page: the cube, one demonstration shape on its path and four lines of text.
void enterTutorial(World& world) {
  if (world.paused) world.menuKey();
  world.settings().setOption(cellShadeOption, 0);
  world.celShading = 0;
  if (!world.startGame(0)) return;
  world.state = GameState::Tutorial;
  rulesOf(*world.game).tutorialStep = 3;
  rulesOf(*world.game).tutorialTimer = 0.0f;
  rulesOf(*world.game).tutorialStepDone = 0;
}

struct Scene {
  const char* name;
  bool cel;
  std::function<void(World&, MainLoop&)> enter;
  std::function<void(World&)> eachFrame;
  GameState expected;
};

std::vector<Scene> scenes() {
  const auto nothing = [](World&) {};
  return {
      {"main menu, sails on", false, [](World& w, MainLoop&) { enterMainMenu(w); }, keepAllSails, GameState::Menu},
      {"game at Hard, 10 flying + 5 exploding", false, [](World& w, MainLoop&) { enterHardGame(w, false); },
       keepSkyBusy, GameState::Playing},
      {"same game, cel shading", true, [](World& w, MainLoop&) { enterHardGame(w, true); }, keepSkyBusy,
       GameState::Playing},
      {"pause menu over that game", false, [](World& w, MainLoop& l) { enterPauseMenu(w, l); }, nothing,
       GameState::Playing},
      {"tutorial, shape-matching page", false, [](World& w, MainLoop&) { enterTutorial(w); },
       [](World& w) { rulesOf(*w.game).tutorialStep = 3; }, GameState::Tutorial},
  };
}

// ---- timing ----

struct Result {
  std::string size;
  std::string name;
  bool cel = false;
  bool floorRow = false;
  Figures state, floor;
  double mainThreadMs = 0.0;  // median CPU time of this thread per state frame
  int strayFrames = 0;        // frames that left the state (focus loss, game end) and were put back
};

double timeFloorFrame() {
  const double start = monotonicSeconds();
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  SDL_GL_SwapBuffers();
  glFinish();
  return (monotonicSeconds() - start) * 1e3;
}

double timeGameFrame(MainLoop& loop, double& cpuMs) {
  const double cpuStart = threadCpuSeconds();
  const double start = monotonicSeconds();
  loop.runFrame(1.0f);
  glFinish();
  const double ms = (monotonicSeconds() - start) * 1e3;
  cpuMs = (threadCpuSeconds() - cpuStart) * 1e3;
  return ms;
}

// Puts the loop back into the measured state after anything that took it out.
bool restore(World& world, MainLoop& loop, const Scene& scene) {
  bool stray = false;
  if (loop.window().inactive || loop.window().iconified) {
    // Back as the desktop gives a window back: mapped and focused.
    SDL_Event back{};
    back.type = SDL_ACTIVEEVENT;
    back.active.gain = 1;
    back.active.state = SDL_APPACTIVE | SDL_APPINPUTFOCUS;
    loop.handleEvent(back);
    stray = true;
  }
  if (world.state != scene.expected) {
    scene.enter(world, loop);
    stray = true;
  }
  return stray;
}

Result measure(World& world, MainLoop& loop, const Scene& scene, int frames, std::vector<double>& allFloor) {
  Result result;
  result.name = scene.name;
  result.cel = scene.cel;
  scene.enter(world, loop);
  for (int i = 0; i < kWarmUpFrames; ++i) {
    restore(world, loop, scene);
    scene.eachFrame(world);
    loop.runFrame(1.0f);
  }
  const int perBlock = (frames + kBlocks - 1) / kBlocks;
  std::vector<double> stateMs, floorMs, cpuMs;
  stateMs.reserve(static_cast<size_t>(perBlock) * kBlocks);
  floorMs.reserve(static_cast<size_t>(perBlock) * kBlocks);
  for (int block = 0; block < kBlocks; ++block) {
    for (int i = 0; i < perBlock; ++i) floorMs.push_back(timeFloorFrame());
    for (int i = 0; i < perBlock; ++i) {
      if (restore(world, loop, scene)) ++result.strayFrames;
      scene.eachFrame(world);
      double cpu = 0.0;
      stateMs.push_back(timeGameFrame(loop, cpu));
      cpuMs.push_back(cpu);
    }
  }
  allFloor.insert(allFloor.end(), floorMs.begin(), floorMs.end());
  result.state = figuresOf(stateMs);
  result.mainThreadMs = figuresOf(cpuMs).median;
  result.floor = figuresOf(floorMs);
  return result;
}

// ---- start-up of the real binary ----

struct StartUp {
  double seconds = -1.0;
  long peakKb = -1;
};

StartUp launchOnce(const std::string& folder) {
  const std::string exe = folder + "/vexa";
  const std::string marker = folder + "/first-frame.txt";
  fs::remove(marker);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "LD_PRELOAD=", 11) != 0 && std::strncmp(*e, "VEXA_FIRST_FRAME_FILE=", 22) != 0)
      env.emplace_back(*e);
  env.push_back(std::string("LD_PRELOAD=") + VEXA_FIRST_FRAME_PROBE);
  env.push_back("VEXA_FIRST_FRAME_FILE=" + marker);
  std::vector<char*> envp;
  envp.reserve(env.size() + 1);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};

  StartUp result;
  const long long startedNs = monotonicNs();
  pid_t pid = 0;
  if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return result;
  const double deadline = monotonicSeconds() + 30.0;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (monotonicSeconds() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return result;
    }
    usleep(2000);
  }
  std::ifstream in(marker);
  long long swappedNs = 0;
  long peakKb = -1;
  if (!(in >> swappedNs >> peakKb)) return result;
  result.seconds = static_cast<double>(swappedNs - startedNs) * 1e-9;
  result.peakKb = peakKb;
  return result;
}

// A folder holding a copy of the game (it makes its own folder the working
// directory) and a link to the data; the first run meets no user.xml.
std::vector<StartUp> measureStartUp(int runs) {
  std::vector<StartUp> results;
  char folder[] = "/tmp/vexa-startup-XXXXXX";
  if (!mkdtemp(folder)) return results;
  std::error_code error;
  fs::copy_file(VEXA_GAME_BINARY, std::string(folder) + "/vexa", error);
  fs::create_directory_symlink(VEXA_DATA_DIR, std::string(folder) + "/data", error);
  if (!error)
    for (int i = 0; i < runs; ++i) results.push_back(launchOnce(folder));
  fs::remove_all(folder, error);
  return results;
}

// ---- memory of a bare window ----

// Run as a child (--floor-memory): a window asked with the game's own GL
// attributes, and no game in it: nothing but clear + swap at both sizes, each
// a new video mode as in the game; prints its VmHWM in kB and the monotonic
// time of its first swap in ns, the floor of the game's start-up.
int floorMemoryChild() {
  long long firstSwapNs = 0;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  const SDL_VideoInfo* info = SDL_GetVideoInfo();
  const GlAttributes want =
      chooseGlAttributes(info && info->vfmt ? info->vfmt->BitsPerPixel : 32, requestedSamples(VideoFlags{}));
  for (const auto& [width, height] : {std::pair{640, 480}, std::pair{1024, 768}}) {
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return 1;
    applyGlAttributes(want);
    if (!SDL_SetVideoMode(width, height, 0, SDL_OPENGL)) return 1;
    glViewport(0, 0, width, height);
    for (int i = 0; i < kFloorMemoryFrames; ++i) {
      timeFloorFrame();
      if (firstSwapNs == 0) firstSwapNs = monotonicNs();
    }
  }
  std::printf("%ld %lld\n", peakResidentKb(), firstSwapNs);
  std::fflush(stdout);
  SDL_Quit();
  return 0;
}

// A bare window of the game's GL stack at one size, drawing clear + swap
// until SIGTERM (SDL turns it into a quit event); samples as the game would
// ask them with antialiasing on (4) or off (0).
int bareWindow(int width, int height, int samples) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  const SDL_VideoInfo* info = SDL_GetVideoInfo();
  applyGlAttributes(chooseGlAttributes(info && info->vfmt ? info->vfmt->BitsPerPixel : 32, samples));
  if (!SDL_SetVideoMode(width, height, 0, SDL_OPENGL)) return 1;
  glViewport(0, 0, width, height);
  for (bool running = true; running;) {
    SDL_Event event;
    while (SDL_PollEvent(&event))
      if (event.type == SDL_QUIT) running = false;
    timeFloorFrame();
  }
  SDL_Quit();
  return 0;
}

struct FloorWindow {
  long peakKb = -1;            // the largest of the runs
  double startUpSeconds = -1;  // median of the runs, spawn to first swap
};

// The bare window, measured in children of its own; -1 where they failed.
FloorWindow measureFloorWindow(int runs) {
  char self[4096] = {};
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return {};
  char* argv[] = {self, const_cast<char*>("--floor-memory"), nullptr};
  FloorWindow floor;
  std::vector<double> startUps;
  for (int run = 0; run < std::max(1, runs); ++run) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) break;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    const long long startedNs = monotonicNs();
    pid_t pid = 0;
    const bool spawned = posix_spawn(&pid, self, &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    long kb = -1;
    long long swappedNs = 0;
    if (FILE* out = spawned ? fdopen(pipeEnds[0], "r") : nullptr) {
      if (std::fscanf(out, "%ld %lld", &kb, &swappedNs) != 2) kb = -1;
      std::fclose(out);
    } else {
      close(pipeEnds[0]);
    }
    int status = 1;
    if (spawned) waitpid(pid, &status, 0);
    if (!spawned || status != 0 || kb <= 0) continue;
    floor.peakKb = std::max(floor.peakKb, kb);
    startUps.push_back(static_cast<double>(swappedNs - startedNs) * 1e-9);
  }
  if (!startUps.empty()) {
    std::sort(startUps.begin(), startUps.end());
    floor.startUpSeconds = startUps[startUps.size() / 2];
  }
  return floor;
}

// ---- report ----

std::string cpuModel() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line))
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  return "unknown CPU";
}

std::string cell(double ms, double floorMs) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f (%.2f×)", ms, floorMs > 0.0 ? ms / floorMs : 0.0);
  return text;
}

std::string plain(double ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", ms);
  return text;
}

void printTable(const std::vector<Result>& results, const std::vector<StartUp>& startUps,
                const std::vector<std::pair<std::string, long>>& peaks, const FloorWindow& floor,
                double inProcessStartUp, const std::string& renderer, int frames) {
  const std::time_t now = std::time(nullptr);
  char date[64];
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
  const char* threads = std::getenv("LP_NUM_THREADS");
  const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  std::printf("\nVexa frame benchmark, %s\n", date);
  std::printf("machine: %ld CPUs, %s; GL: %s; llvmpipe threads: %s\n", cpus, cpuModel().c_str(), renderer.c_str(),
              threads ? threads : (std::to_string(cpus) + " (LP_NUM_THREADS unset: one per CPU)").c_str());
  // The SDL 1.2 loaded at run time: the classic library or sdl12-compat
  // (1.2.50 and later), which the same binary may find first on the path.
  const SDL_version* sdl = SDL_Linked_Version();
  std::printf("SDL: %d.%d.%d (%s)\n", sdl->major, sdl->minor, sdl->patch,
              sdl->patch >= 50 ? "sdl12-compat over SDL2" : "classic SDL 1.2");
  const size_t counted = results.size() > 1 ? results[1].state.frames : 0;
  std::printf(
      "%zu frames per state (asked %d), fixed 20 ms time step; figures in ms (ratio to the floor frames\n"
      "interleaved with that state)\n\n",
      counted, frames);
  std::printf("| size | state | median | p95 | p99 | game thread CPU (median) | target (median) |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  for (const Result& r : results) {
    if (r.floorRow) {
      std::printf("| %s | **floor: clear + swap** | %s | %s | %s | | |\n", r.size.c_str(),
                  plain(r.state.median).c_str(), plain(r.state.p95).c_str(), plain(r.state.p99).c_str());
      continue;
    }
    std::string target = "—";
    if (r.size == "640×480") {
      const double limit = r.cel ? kCelTarget : kPlainTarget;
      const double ratio = r.floor.median > 0.0 ? r.state.median / r.floor.median : 0.0;
      char text[48];
      std::snprintf(text, sizeof text, "≤ %.1f×: %s", limit, ratio <= limit ? "met" : "**missed**");
      target = text;
    }
    std::string name = r.name;
    if (r.strayFrames) name += " (" + std::to_string(r.strayFrames) + " frames put back)";
    std::printf("| %s | %s | %s | %s | %s | %s | %s |\n", r.size.c_str(), name.c_str(),
                cell(r.state.median, r.floor.median).c_str(), cell(r.state.p95, r.floor.p95).c_str(),
                cell(r.state.p99, r.floor.p99).c_str(), plain(r.mainThreadMs).c_str(), target.c_str());
  }

  std::vector<double> seconds;
  long startPeak = -1;
  for (const StartUp& s : startUps) {
    if (s.seconds >= 0.0) seconds.push_back(s.seconds);
    startPeak = std::max(startPeak, s.peakKb);
  }
  std::printf("\n| figure | value | target |\n|---|---|---|\n");
  if (!seconds.empty()) {
    const double first = startUps.front().seconds;
    std::vector<double> sorted = seconds;
    std::sort(sorted.begin(), sorted.end());
    const double median = percentile(sorted, 0.5);
    std::printf(
        "| start-up of vexa to its first swapped menu frame (median of %zu runs; first run, no user.xml: %.3f s; "
        "range %.3f–%.3f s) | %.3f s | < %.1f s: %s |\n",
        sorted.size(), first, sorted.front(), sorted.back(), median, kStartUpTarget,
        median < kStartUpTarget ? "met" : "**missed**");
  } else {
    std::printf("| start-up of vexa to its first swapped menu frame | not measured | < %.1f s |\n", kStartUpTarget);
  }
  if (floor.startUpSeconds >= 0.0)
    std::printf("| start-up of a bare window of the same GL stack to its first swap (median) | %.3f s | |\n",
                floor.startUpSeconds);
  if (inProcessStartUp >= 0.0)
    std::printf("| in-process MainLoop::startUp + first frame (this benchmark) | %.3f s | |\n", inProcessStartUp);
  if (startPeak > 0)
    std::printf("| peak resident memory of vexa at its first frame (VmHWM) | %.1f MB | < 150 MB: %s |\n",
                static_cast<double>(startPeak) / 1024.0, startPeak < kMemoryTargetKb ? "met" : "**missed**");
  if (floor.peakKb > 0)
    std::printf(
        "| peak resident memory of a bare window, clear + swap at 640×480 then 1024×768 (VmHWM) | %.1f MB | |\n",
        static_cast<double>(floor.peakKb) / 1024.0);
  std::string sizesSoFar;
  for (const auto& [size, kb] : peaks) {
    sizesSoFar += sizesSoFar.empty() ? size : " then " + size;
    char target[96];
    if (floor.peakKb > 0) {
      std::snprintf(target, sizeof target, "≤ bare window + 40 MB (%.1f MB): %s",
                    static_cast<double>(floor.peakKb + kMemoryOverFloorKb) / 1024.0,
                    kb <= floor.peakKb + kMemoryOverFloorKb ? "met" : "**missed**");
    } else {
      std::snprintf(target, sizeof target, "< 150 MB: %s", kb < kMemoryTargetKb ? "met" : "**missed**");
    }
    std::printf(
        "| peak resident memory of the game stack in this process, every state at %s (VmHWM) | %.1f MB | %s |\n",
        sizesSoFar.c_str(), static_cast<double>(kb) / 1024.0, target);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 2000, startUpRuns = 5;
  bool skipStartUp = false;
  std::string only;  // measure just the states whose name contains this (for profiling one)
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--frames" && i + 1 < argc) {
      frames = std::max(kBlocks, std::atoi(argv[++i]));
    } else if (arg == "--startup-runs" && i + 1 < argc) {
      startUpRuns = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--skip-startup") {
      skipStartUp = true;
    } else if (arg == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else if (arg == "--floor-memory") {
      return floorMemoryChild();
    } else if (arg == "--bare-window" && i + 2 < argc) {
      const int width = std::atoi(argv[i + 1]), height = std::atoi(argv[i + 2]);
      return bareWindow(width, height, i + 3 < argc ? std::atoi(argv[i + 3]) : 0);
    } else {
      std::fprintf(stderr, "usage: %s [--frames N] [--startup-runs N] [--skip-startup] [--only STATE]\n", argv[0]);
      return 2;
    }
  }
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "needs an X server in $DISPLAY (tools/bench.sh starts one)\n");
    return 1;
  }
  setenv("SDL_AUDIODRIVER", "dummy", 0);

  // Start-up first, while this process holds no window of its own.
  std::vector<StartUp> startUps;
  if (!skipStartUp) {
    std::fprintf(stderr, "timing %d start-ups of %s\n", startUpRuns, VEXA_GAME_BINARY);
    startUps = measureStartUp(startUpRuns);
  }
  const FloorWindow floor = measureFloorWindow(skipStartUp ? 1 : startUpRuns);

  // The in-process game runs in a scratch folder of its own with a link to the data.
  char folder[] = "/tmp/vexa-frames-XXXXXX";
  if (!mkdtemp(folder) || chdir(folder) != 0) return 1;
  std::error_code error;
  fs::create_directory_symlink(VEXA_DATA_DIR, "data", error);

  MainLoop loop;
  loop.enterExecutableFolder = false;
  const double startUpBegan = monotonicSeconds();
  if (!loop.startUp()) {
    std::fprintf(stderr, "no window: is $DISPLAY an X server with GLX?\n");
    return 1;
  }
  loop.runFrame(1.0f);
  glFinish();
  const double inProcessStartUp = monotonicSeconds() - startUpBegan;
  const char* rendererName = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const std::string renderer = rendererName ? rendererName : "unknown";

  World& world = World::instance();
  std::vector<Result> results;
  std::vector<std::pair<std::string, long>> peaks;  // VmHWM once each size is done
  const struct {
    int width, height;
    const char* label;
  } sizes[] = {{640, 480, "640×480"}, {1024, 768, "1024×768"}};
  for (const auto& size : sizes) {
    world.settings().setWindowSize(size.width, size.height);
    loop.runFrame(1.0f);  // the new video mode, its context and every rebuild
    const SDL_Surface* surface = SDL_GetVideoSurface();
    if (!surface || surface->w != size.width || surface->h != size.height) {
      std::fprintf(stderr, "the window did not become %s\n", size.label);
      continue;
    }
    std::vector<double> allFloor;
    const size_t floorIndex = results.size();
    results.push_back(Result{});
    for (const Scene& scene : scenes()) {
      if (!only.empty() && std::string(scene.name).find(only) == std::string::npos) continue;
      if (scene.cel && !world.multitextureAvailable) {
        std::fprintf(stderr, "no multitexturing: no cel mode\n");
        continue;
      }
      std::fprintf(stderr, "%s: %s\n", size.label, scene.name);
      Result result = measure(world, loop, scene, frames, allFloor);
      result.size = size.label;
      results.push_back(result);
    }
    Result& floorRow = results[floorIndex];
    floorRow.size = size.label;
    floorRow.floorRow = true;
    floorRow.state = figuresOf(allFloor);
    peaks.emplace_back(size.label, peakResidentKb());
  }

  enterMainMenu(world);
  loop.runFrame(1.0f);
  loop.shutDown();
  if (chdir("/") == 0) fs::remove_all(folder, error);

  printTable(results, startUps, peaks, floor, inProcessStartUp, renderer, frames);
  return 0;
}
