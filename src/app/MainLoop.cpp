#include "app/MainLoop.h"

#include <SDL/SDL_opengl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/Display.h"
#include "app/ScreenChoice.h"
#include "app/Splash.h"
#include "hud/Sidebar.h"
#include "input/Controls.h"
#include "menu/MenuDefinition.h"
#include "menu/Screen.h"
#include "menu/World.h"
#include "platform/FramePacing.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "render/BackgroundGrid.h"
#include "render/TextureStore.h"

namespace {
VideoFlags videoFlags(int32_t fullscreen, int32_t antialias) {
  VideoFlags flags;
  flags.fullscreen = fullscreen != 0;
  flags.antialias = antialias != 0;
  return flags;
}

// Where the window-size item lists that size, or -1.
int32_t windowSizeIndex(World& world, int32_t width, int32_t height) {
  const MenuDefinition& menu = world.menuDefinition();
  for (int32_t page = 0; page < menu.pageCount(); ++page) {
    for (const MenuItem& item : menu.page(page).items) {
      if (item.stat != resolutionOption) continue;
      for (size_t i = 0; i < item.sizes.size(); ++i)
        if (item.sizes[i].width == width && item.sizes[i].height == height) return static_cast<int32_t>(i);
    }
  }
  return -1;
}

// How long an inactive frame waits for an event at most: the loop still
// comes round a few times a second (the mixer's music hand-over, the time
// step), and an event ends the wait at once.
constexpr int64_t kInactiveWaitUs = 50000;
// Input on the window's X connection ends a wait at once; what comes by
// other ways (a joystick, a quit from a signal) is looked for this often.
constexpr int64_t kEventSliceUs = 10000;
// What ends the wait for the display's pace: everything but the pointer's
// and the sticks' motion, which the next frame reads as it is (waking for
// each would draw a frame per motion event).
constexpr Uint32 kWakingEvents =
    SDL_ALLEVENTS & ~static_cast<Uint32>(SDL_MOUSEMOTIONMASK | SDL_JOYAXISMOTIONMASK | SDL_JOYBALLMOTIONMASK);
// Frames a second where X tells no refresh rate.
constexpr double kDefaultRefreshRate = 60.0;
// A new window's own focus loss comes while it is made or in its first
// frames, if at all (with a window manager it often does not): past both of
// these a loss is the player's.
constexpr int32_t kNewWindowFrames = 5;
constexpr uint32_t kNewWindowMs = 250;

bool frameCapWanted = true;

// Returns once an event of `wanted` is queued or timeoutUs have passed.
void waitForEvents(int64_t timeoutUs, Uint32 wanted) {
  const int64_t deadline = platform::steadyMicroseconds() + timeoutUs;
  for (;;) {
    SDL_PumpEvents();
    SDL_Event event;
    if (SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, wanted) > 0) return;
    const int64_t left = deadline - platform::steadyMicroseconds();
    if (left <= 0) return;
    platform::waitForWindowInput(std::min(left, kEventSliceUs));
  }
}

void reportOnStandardError(const char* line) {
  const size_t length = std::strlen(line);
  std::fprintf(stderr, "vexa: %s%s", line, length > 0 && line[length - 1] == '\n' ? "" : "\n");
}

bool leftAltHeld() {
  const Uint8* keys = SDL_GetKeyState(nullptr);
  return keys && keys[SDLK_LALT];
}
}  // namespace

void chooseFrameCap(bool on) { frameCapWanted = on; }
bool frameCapChosen() { return frameCapWanted; }

float timeStepFor(uint32_t previousTicks, uint32_t nowTicks) {
  return static_cast<float>(nowTicks - previousTicks) * 0.05f;
}

bool MainLoop::startUp() {
  platform::preferX11Video();
  SDL_Init(SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK);
  splashScreen = new Splash(11, enterExecutableFolder);
  logThreshold = 4;
  logMessage(3, "Vexa starting");

  TextureStore::instance();
  splashStep();
  Controls::instance();
  splashStep();
  World::instance();
  splashStep();
  Sidebar::instance();
  splashStep();

  delete splashScreen;
  splashScreen = nullptr;

  World& world = World::instance();
  platform::desktopSize(world.desktopWidth, world.desktopHeight);
  const bool failed = !openFirstWindow();

  const Settings& settings = world.settings();
  state_.appliedWidth = settings.width();
  state_.appliedHeight = settings.height();
  state_.appliedFullscreen = settings.fullscreen();
  state_.appliedAntialias = settings.antialias();
  state_.appliedResolutionOption = settings.option(resolutionOption);
  if (failed) {
    // Whoever started the game sees why it did not come up, not only the log.
    reportOnStandardError(lastErrorLine().c_str());
    shutDown();
    state_.quit = true;
    return false;
  }
  if (hasGlExtension("GL_ARB_multisample")) world.multisampleAvailable = 1;
  setUpFrameCap();
  state_.lastTicks = SDL_GetTicks();
  // Keys and clicks made while the game loaded are dropped; a close of the
  // window is not (its first frame is already on the screen).
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (event.type == SDL_QUIT) world.quitRequested = 1;
  }
  return true;
}

std::vector<VideoModeChoice> startUpModes(const VideoModeChoice& saved, int32_t desktopWidth, int32_t desktopHeight) {
  std::vector<VideoModeChoice> modes;
  auto add = [&](const VideoModeChoice& mode, bool always) {
    if (std::find(modes.begin(), modes.end(), mode) != modes.end()) return;
    if (always || windowFitsDesktop(mode.width, mode.height, desktopWidth, desktopHeight)) modes.push_back(mode);
  };
  add(saved, false);
  add({saved.width, saved.height, 0, saved.antialias}, false);
  add({640, 480, 0, saved.antialias}, true);
  add({640, 480, 0, 0}, true);
  return modes;
}

// A saved mode this display cannot have (a full-screen size beyond its modes,
// a window larger than the screen) would stop every later start, since it
// stays saved. Another mode opens instead, and the settings follow the mode
// in force, so that is what the next save writes.
bool MainLoop::openFirstWindow() {
  World& world = World::instance();
  Settings& settings = world.settings();
  const VideoModeChoice saved{settings.width(), settings.height(), settings.fullscreen(), settings.antialias()};
  for (const VideoModeChoice& mode : startUpModes(saved, world.desktopWidth, world.desktopHeight)) {
    if (setVideoMode(state_.screen, mode.width, mode.height, videoFlags(mode.fullscreen, mode.antialias)) != 0)
      continue;
    if (mode == saved) return true;
    logError("Sizing Window", "The saved %d by %d%s mode cannot be had on this display; %d by %d in a window instead",
             saved.width, saved.height, saved.fullscreen ? " full-screen" : "", mode.width, mode.height);
    if (mode.width != saved.width || mode.height != saved.height) {
      settings.setWindowSize(mode.width, mode.height);
      const int32_t index = windowSizeIndex(world, mode.width, mode.height);
      if (index >= 0) settings.setOption(resolutionOption, index);
    }
    settings.setOption(fullscreenOption, 0);
    if (!mode.antialias) settings.setOption(antialiasOption, 0);
    return true;
  }
  return false;
}

// Drivers that wait for the display in the swap pace the loop themselves;
// where the swap interval asked for is not in force (software GL, virtual
// machines, vblank_mode=0) the loop waits instead, so that a menu does not
// take a core. Such a frame then has a period of its own to wait out; one
// whose swap waited for the display has none left.
void MainLoop::setUpFrameCap() {
  if (!capFrameRate) {
    logMessage(1, "Frame cap: off");
    return;
  }
  const double refresh = platform::displayRefreshRate();
  pacer_.setRate(refresh > 0.0 ? refresh : kDefaultRefreshRate);
  logMessage(1, "Frame cap: %.2f frames a second (%s)", pacer_.rate(),
             refresh > 0.0 ? "the display's refresh rate" : "the display tells none");
}

// The time step is measured after the wait, so play keeps its pace.
void MainLoop::waitForNextFrame() {
  if (!capFrameRate) return;
  const int64_t wait = pacer_.waitBeforeNextFrame(platform::steadyMicroseconds());
  if (wait > 0) waitForEvents(wait, kWakingEvents);
  pacer_.frameStarts(platform::steadyMicroseconds());
}

void MainLoop::runFrame(float fixedTimeStep) {
  World& world = World::instance();
  Controls& controls = Controls::instance();

  // 1. Time step, after the display's pace (a fixed step, as tests and the benchmark run, is never held up).
  if (fixedTimeStep < 0.0f) waitForNextFrame();
  const uint32_t now = SDL_GetTicks();
  state_.timeStep = fixedTimeStep >= 0.0f ? fixedTimeStep : timeStepFor(state_.lastTicks, now);
  state_.lastTicks = now;
  if (state_.ignoreNextFocusLoss && ++state_.framesSinceModeChange > kNewWindowFrames &&
      now - state_.modeChangeTicks >= kNewWindowMs)
    state_.ignoreNextFocusLoss = false;

  // 2. Events.
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    // Dropped here, not with SDL_EventState: sdl12-compat enables every
    // event again whenever the video subsystem restarts for a new mode.
    if (event.type == SDL_ACTIVEEVENT && !followWindowFocus) continue;
    handleEvent(event);
  }

  // 3. Input, with the full-screen and pause keys.
  const Controls::Request request = controls.update();
  if (request == Controls::kToggleFullscreen) {
    if (changeVideoMode(state_.appliedWidth, state_.appliedHeight, state_.appliedFullscreen ? 0 : 1,
                        state_.appliedAntialias)) {
      world.settings().setOption(fullscreenOption, state_.appliedFullscreen);
    }
    state_.window = WindowActivity{};  // a new window is shown, and has the focus
  } else if (request == Controls::kPauseHeld && (!state_.window.inactive || world.watching())) {
    // An inactive window has no menu to open or close; a watched replay still ends.
    world.menuKey();
  }

  // 4. Logic (none while the window is inactive), then the music hand-over from the mixer's thread.
  if (world.updateFrame(state_.timeStep, !state_.window.inactive)) state_.quit = true;
  world.audio().takeMusicFinished(world.inMenus());

  // 5. Video settings changed by the menus or Alt+Enter.
  applyVideoSettings();

  // 6. The screen the frame ends on, unless the window is inactive: its side
  // panel's frame (the preview's turn, the frame count), then its picture.
  const screens::Screen* shown = state_.window.inactive ? nullptr : screenFor(world);
  if (shown && !state_.window.iconified) Sidebar::instance().update(shown->panel(), state_.timeStep);
  draw(shown);
}

void MainLoop::applyVideoSettings() {
  const Settings& settings = World::instance().settings();
  if (settings.width() == state_.appliedWidth && settings.height() == state_.appliedHeight &&
      settings.fullscreen() == state_.appliedFullscreen && settings.antialias() == state_.appliedAntialias)
    return;
  changeVideoMode(settings.width(), settings.height(), settings.fullscreen(), settings.antialias());
  state_.window = WindowActivity{};  // a new window is shown, and has the focus
  state_.ignoreNextFocusLoss = true;
  state_.framesSinceModeChange = 0;
  state_.modeChangeTicks = SDL_GetTicks();
}

// A mode the display cannot give (a full-screen size beyond its largest
// mode, say) would leave the game running with no window at all, and a
// user.xml that never opens one again. The mode in force is set again
// instead and the settings go back to it; when not even that opens, the loop
// ends. False when the requested mode was not set.
bool MainLoop::changeVideoMode(int32_t width, int32_t height, int32_t fullscreen, int32_t antialias) {
  Settings& settings = World::instance().settings();
  const FrameState before = state_;
  state_.appliedWidth = width;
  state_.appliedHeight = height;
  state_.appliedFullscreen = fullscreen;
  state_.appliedAntialias = antialias;
  if (setVideoMode(state_.screen, width, height, videoFlags(fullscreen, antialias)) == 0) {
    state_.appliedResolutionOption = settings.option(resolutionOption);
    return true;
  }
  state_.appliedWidth = before.appliedWidth;
  state_.appliedHeight = before.appliedHeight;
  state_.appliedFullscreen = before.appliedFullscreen;
  state_.appliedAntialias = before.appliedAntialias;
  settings.setWindowSize(before.appliedWidth, before.appliedHeight);
  settings.setOption(fullscreenOption, before.appliedFullscreen);
  settings.setOption(antialiasOption, before.appliedAntialias);
  settings.setOption(resolutionOption, before.appliedResolutionOption);
  if (setVideoMode(state_.screen, before.appliedWidth, before.appliedHeight,
                   videoFlags(before.appliedFullscreen, before.appliedAntialias)) != 0)
    state_.quit = true;
  return false;
}

void MainLoop::handleEvent(const SDL_Event& event) {
  World& world = World::instance();
  switch (event.type) {
    case SDL_ACTIVEEVENT: {
      // The pointer leaving or entering alone (dragging the cube past the
      // window's edge) is no loss of focus. X11 reports a minimised window
      // as the loss of both APPACTIVE and APPINPUTFOCUS at once.
      const Uint8 mask = event.active.state;
      if ((mask & (SDL_APPINPUTFOCUS | SDL_APPACTIVE)) == 0) break;
      if (event.active.gain == 0) {
        if (state_.ignoreNextFocusLoss) {
          state_.ignoreNextFocusLoss = false;
          break;
        }
        state_.window.inactive = true;
        world.audio().setAway(true);
        if (mask & SDL_APPACTIVE) state_.window.iconified = true;
      } else {
        state_.window.inactive = false;
        world.audio().setAway(false);
        if (mask & SDL_APPACTIVE) state_.window.iconified = false;
      }
      break;
    }
    case SDL_KEYDOWN: {
      const SDLKey key = event.key.keysym.sym;
      const bool leftAlt = (event.key.keysym.mod & KMOD_LALT) != 0 || leftAltHeld();
      if (key == SDLK_F4 && leftAlt) {
        world.quitRequested = 1;
      } else if ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && leftAlt) {
        if (!Controls::instance().takeFullScreenSwitch()) break;  // still held from the last switch
        logMessage(1, "alt-enter");
        world.settings().setOption(fullscreenOption, state_.appliedFullscreen ? 0 : 1);
        // No minimise and restore around the switch on X11: the window
        // manager already focuses the window of the new mode, and its
        // asynchronous iconify could land after the restore and leave the
        // game minimised.
        state_.window.inactive = false;
        world.audio().setAway(false);
      } else if (key == SDLK_F3) {
        if (world.backgroundEffect) world.backgroundEffect->startRandomPattern();
      } else if (key == SDLK_F2) {
        state_.frameRateShown = !state_.frameRateShown;
        Sidebar& sidebar = Sidebar::instance();
        sidebar.flags = state_.frameRateShown ? (sidebar.flags | 1u) : (sidebar.flags & ~1u);
      } else {
        Controls::instance().onKeyDown(event.key);
      }
      break;
    }
    case SDL_JOYAXISMOTION:
    case SDL_JOYBALLMOTION:
    case SDL_JOYHATMOTION:
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
      Controls::instance().onJoystickEvent(event);
      break;
    case SDL_QUIT:
      world.quitRequested = 1;
      break;
    default:
      break;
  }
}

void MainLoop::draw(const screens::Screen* shown) {
  if (state_.window.iconified) {
    if (!state_.quit) waitForEvents(kInactiveWaitUs, SDL_ALLEVENTS);
    return;
  }
  const bool inactive = state_.window.inactive;
  if (!inactive) glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  World& world = World::instance();
  glPushMatrix();
  glTranslatef(-1.8f, 0.8f, -15.0f);
  if (shown) shown->draw(world);
  glPopMatrix();
  glPushMatrix();
  glTranslatef(0.0f, 0.0f, -1.83f);
  Sidebar& sidebar = Sidebar::instance();
  if (shown) sidebar.draw(shown->panel());
  sidebar.flushText();
  glPopMatrix();
  if (inactive) {
    // Nothing is drawn while another window has the focus: wait for the
    // event that brings it back rather than going round at full speed.
    if (!state_.quit) waitForEvents(kInactiveWaitUs, SDL_ALLEVENTS);
    return;
  }
  SDL_GL_SwapBuffers();
  SDL_Delay(0);
}

void MainLoop::shutDown() {
  Sidebar::destroy();
  World::destroy();
  Controls::destroy();
  TextureStore::destroy();
  state_.screen = nullptr;
  SDL_Quit();
}

int runMainLoop(const Replay* playback) {
  MainLoop loop;
  if (!loop.startUp()) return 1;
  if (playback && !World::instance().startPlayback(*playback)) {
    reportOnStandardError(lastErrorLine().c_str());
    loop.shutDown();
    return 1;
  }
  while (!loop.finished()) loop.runFrame();
  loop.shutDown();
  return 0;
}
