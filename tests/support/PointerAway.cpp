// Kept apart from the tests: X11's macros (None, Bool) clash with GoogleTest's.
#include <SDL/SDL.h>
#include <SDL/SDL_syswm.h>
#include <X11/Xlib.h>

#include <utility>

#include "support/TestSupport.h"

namespace testing_support {

// Tries the four screen corners in turn and warps to the first one outside the window. With a
// 640x480 window at 0,0 on a 1280x1024 screen, 0,0 is covered, so the pointer goes to 1279,0. If
// the window covers all four, the pointer stays put.
void pointerOffTheGameWindow() {
  SDL_SysWMinfo info;
  // SDL_GetWMInfo checks this version, so it must be filled in first.
  SDL_VERSION(&info.version);
  if (SDL_GetWMInfo(&info) != 1 || info.subsystem != SDL_SYSWM_X11) return;
  info.info.x11.lock_func();
  Display* display = info.info.x11.display;
  const Window root = DefaultRootWindow(display);
  int x = 0, y = 0;
  Window child;
  XTranslateCoordinates(display, info.info.x11.window, root, 0, 0, &x, &y, &child);
  const SDL_Surface* surface = SDL_GetVideoSurface();
  const int w = surface ? surface->w : 640, h = surface ? surface->h : 480;
  const int screenW = DisplayWidth(display, DefaultScreen(display));
  const int screenH = DisplayHeight(display, DefaultScreen(display));
  for (const auto& [cx, cy] : {std::pair{0, 0}, {screenW - 1, 0}, {0, screenH - 1}, {screenW - 1, screenH - 1}}) {
    if (cx < x || cx >= x + w || cy < y || cy >= y + h) {
      XWarpPointer(display, None, root, 0, 0, 0, 0, cx, cy);
      break;
    }
  }
  // Waits until the X server has handled the warp.
  XSync(display, False);
  info.info.x11.unlock_func();
}

}  // namespace testing_support
