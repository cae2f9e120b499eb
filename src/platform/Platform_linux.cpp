#include "platform/Platform.h"

#include <SDL/SDL.h>
#include <SDL/SDL_syswm.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <dirent.h>
#include <fnmatch.h>
#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace platform {

std::string executableFolder() {
  // The path may be of any length the system allows: grow the buffer until
  // readlink leaves room to spare (it cuts silently at the buffer's end).
  std::string path(256, '\0');
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0) return {};
    if (static_cast<size_t>(length) < path.size()) {
      path.resize(static_cast<size_t>(length));
      break;
    }
    path.resize(path.size() * 2);
  }
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool enterExecutableFolder() {
  const std::string folder = executableFolder();
  return !folder.empty() && chdir(folder.c_str()) == 0;
}

std::mutex& logLock() {
  static std::mutex lock;
  return lock;
}

void sleepMs(unsigned milliseconds) {
  timespec remaining{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

void releaseFreedMemory() { malloc_trim(0); }

void preferX11Video() { setenv("SDL_VIDEODRIVER", "x11", 0); }

bool restartVideo() {
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    sleepMs(20);
  }
  return false;
}

namespace {
// The X11 side of the SDL window, or false when SDL runs on another driver.
bool gameWindowInfo(SDL_SysWMinfo& info) {
  SDL_VERSION(&info.version);
  return SDL_GetWMInfo(&info) == 1 && info.subsystem == SDL_SYSWM_X11 && info.info.x11.display;
}

// Xlib's default error handler ends the process, and SDL2 (under
// sdl12-compat) installs one that ends up there too. A request of ours that
// the server refuses (a window gone or never there) only costs that request:
// while a trap is set, errors are noted instead, and the previous handler is
// back once the server has answered everything sent meanwhile.
int trappedErrors = 0;
int noteXError(Display*, XErrorEvent*) {
  ++trappedErrors;
  return 0;
}

class XErrorTrap {
 public:
  explicit XErrorTrap(Display* display)
      : display_(display), before_(trappedErrors), previous_(XSetErrorHandler(noteXError)) {}
  ~XErrorTrap() {
    XSync(display_, False);
    XSetErrorHandler(previous_);
  }
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;
  // Whether the server refused a request since the trap was set (waits for its answers).
  bool failed() {
    XSync(display_, False);
    return trappedErrors != before_;
  }

 private:
  Display* display_;
  int before_;
  int (*previous_)(Display*, XErrorEvent*);
};

// The window the window manager frames. Classic SDL 1.2 draws into a child
// of it; sdl12-compat has one window and, before 1.2.68, gives 0 for it.
unsigned long topLevelWindow(const SDL_SysWMinfo& info) {
  return info.info.x11.wmwindow ? info.info.x11.wmwindow : info.info.x11.window;
}
}  // namespace

bool desktopSize(int& width, int& height) {
  SDL_SysWMinfo info;
  if (gameWindowInfo(info)) {
    info.info.x11.lock_func();
    Display* display = info.info.x11.display;
    const int screen = DefaultScreen(display);
    width = DisplayWidth(display, screen);
    height = DisplayHeight(display, screen);
    info.info.x11.unlock_func();
    return true;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  const int screen = DefaultScreen(display);
  width = DisplayWidth(display, screen);
  height = DisplayHeight(display, screen);
  XCloseDisplay(display);
  return true;
}

bool moveWindow(unsigned long window, int x, int y, int width, int height) {
  if (window == 0 || width < 1 || height < 1) return false;
  SDL_SysWMinfo info;
  if (!gameWindowInfo(info)) return false;
  info.info.x11.lock_func();
  bool moved = false;
  {
    XErrorTrap trap(info.info.x11.display);
    XMoveResizeWindow(info.info.x11.display, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
    moved = !trap.failed();
  }
  info.info.x11.unlock_func();
  return moved;
}

bool moveGameWindow(int x, int y, int width, int height) {
  SDL_SysWMinfo info;
  if (!gameWindowInfo(info)) return false;
  return moveWindow(topLevelWindow(info), x, y, width, height);
}

void setIconTitle(const char* title) {
  SDL_SysWMinfo info;
  if (!gameWindowInfo(info)) return;
  const unsigned long window = topLevelWindow(info);
  if (window == 0) return;
  info.info.x11.lock_func();
  {
    XErrorTrap trap(info.info.x11.display);
    XSetIconName(info.info.x11.display, window, title);
  }
  info.info.x11.unlock_func();
}

bool pointerOnScreen(int& x, int& y) {
  SDL_SysWMinfo info;
  if (!gameWindowInfo(info)) return false;
  info.info.x11.lock_func();
  Display* display = info.info.x11.display;
  Window root = 0, child = 0;
  int windowX = 0, windowY = 0;
  unsigned int mask = 0;
  const Bool onScreen =
      XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &windowX, &windowY, &mask);
  info.info.x11.unlock_func();
  return onScreen == True;
}

void reportHeldKeysOnce() {
  SDL_SysWMinfo info;
  if (!gameWindowInfo(info)) return;
  info.info.x11.lock_func();
  {
    XErrorTrap trap(info.info.x11.display);
    Bool supported = False;
    XkbSetDetectableAutoRepeat(info.info.x11.display, True, &supported);
  }
  info.info.x11.unlock_func();
}

std::vector<std::string> listDirectory(const std::string& folder, const std::string& pattern) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return names;
  while (const dirent* entry = readdir(dir)) {
    if (fnmatch(pattern.c_str(), entry->d_name, 0) == 0) names.emplace_back(entry->d_name);
  }
  closedir(dir);
  // readdir's order depends on the file system; name order is what a
  // directory listing shows elsewhere and keeps the track list stable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace platform
