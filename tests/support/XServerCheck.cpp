// Linked into every test executable: a test that starts SDL's video without
// naming a driver draws through X. Without an X server SDL 1.2 would go on
// to a text-mode driver (libcaca in the terminal) and the test would fail
// later for reasons that hide the cause; it stops at once and says why.
// Tests that want no window name the dummy driver and pass untouched.
#include <SDL/SDL.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>

namespace {

bool drawsThroughX() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  return driver == nullptr || *driver == '\0' || strcasecmp(driver, "x11") == 0;
}

void requireXServerFor(Uint32 flags) {
  if (!(flags & SDL_INIT_VIDEO) || SDL_WasInit(SDL_INIT_VIDEO) || !drawsThroughX()) return;
  if (Display* display = XOpenDisplay(nullptr)) {
    XCloseDisplay(display);
    return;
  }
  const char* name = std::getenv("DISPLAY");
  std::fprintf(stderr,
               "This test draws with OpenGL and needs an X server, but none answers at DISPLAY=%s.\n"
               "Run it under tools/with-xvfb.sh, e.g. tools/with-xvfb.sh ctest --test-dir build -R <test>\n",
               name && *name ? name : "(unset)");
  std::fflush(stderr);
  std::_Exit(1);
}

template <typename Fn>
Fn realSdl(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int SDL_Init(Uint32 flags) {
  requireXServerFor(flags);
  return realSdl<int (*)(Uint32)>("SDL_Init")(flags);
}

extern "C" int SDL_InitSubSystem(Uint32 flags) {
  requireXServerFor(flags);
  return realSdl<int (*)(Uint32)>("SDL_InitSubSystem")(flags);
}
