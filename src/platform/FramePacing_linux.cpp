/*
 * Finds the display's refresh rate, waits for window input and works out when the next frame may
 * start. The rate comes from RandR, or from the video mode's timings when RandR gives none.
 * FramePacer reads no clock itself: its caller passes in microseconds, which must come from one
 * clock throughout, such as steadyMicroseconds. After setRate, frameStarts books the next start
 * and waitBeforeNextFrame tells the time left, a length that waitForWindowInput accepts as its
 * timeout.
 */
#include <SDL/SDL.h>
#include <SDL/SDL_syswm.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>

#include "platform/FramePacing.h"

namespace platform {

namespace {

bool sdlX11Window(SDL_SysWMinfo& info) {
  // SDL checks the version in the struct, so it must be filled in before the call.
  SDL_VERSION(&info.version);
  return SDL_GetWMInfo(&info) == 1 && info.subsystem == SDL_SYSWM_X11 && info.info.x11.display;
}

// Both extensions' libraries are opened when asked for, not linked: the
// game still runs (at 60 frames a second) on a system without them, and
// builds without their headers.
template <typename Fn>
Fn symbol(void* library, const char* name) {
  // A missing library and a missing function both come out as null, so callers need only test the
  // function pointers.
  return library ? reinterpret_cast<Fn>(dlsym(library, name)) : nullptr;
}

bool hasExtension(Display* display, const char* name) {
  int opcode = 0, event = 0, error = 0;
  return XQueryExtension(display, name, &opcode, &event, &error) == True;
}

// The rate of the screen's current configuration (RandR 1.0's view, which
// every RandR server answers).
double randrRate(Display* display, Window root) {
  if (!hasExtension(display, "RANDR")) return 0.0;
  // Opened once and kept for the life of the process; a failed open is remembered too and not
  // retried.
  static void* const library = dlopen("libXrandr.so.2", RTLD_NOW | RTLD_LOCAL);
  using GetInfo = void* (*)(Display*, Window);
  using CurrentRate = short (*)(void*);
  using FreeInfo = void (*)(void*);
  const auto getInfo = symbol<GetInfo>(library, "XRRGetScreenInfo");
  const auto currentRate = symbol<CurrentRate>(library, "XRRConfigCurrentRate");
  const auto freeInfo = symbol<FreeInfo>(library, "XRRFreeScreenConfigInfo");
  if (!getInfo || !currentRate || !freeInfo) return 0.0;
  void* const config = getInfo(display, root);
  if (!config) return 0.0;
  const short rate = currentRate(config);
  freeInfo(config);
  // The rate is a whole number of hertz; 0 sends displayRefreshRate on to the mode line.
  return rate > 0 ? rate : 0.0;
}

// XF86VidModeModeLine of <X11/extensions/xf86vmode.h>.
struct VidModeLine {
  // Order and types must match the library's struct, because the library writes straight into this
  // one.
  unsigned short hdisplay, hsyncstart, hsyncend, htotal, hskew;
  unsigned short vdisplay, vsyncstart, vsyncend, vtotal;
  unsigned int flags;
  int privsize;
  void* privateData;
};
constexpr unsigned int kVidModeInterlace = 0x010, kVidModeDoubleScan = 0x020;

// The rate of the screen's mode line: pixel clock over the pixels a frame scans.
double vidModeRate(Display* display, int screen) {
  if (!hasExtension(display, "XFree86-VidModeExtension")) return 0.0;
  static void* const library = dlopen("libXxf86vm.so.1", RTLD_NOW | RTLD_LOCAL);
  using GetModeLine = Bool (*)(Display*, int, int*, VidModeLine*);
  const auto getModeLine = symbol<GetModeLine>(library, "XF86VidModeGetModeLine");
  if (!getModeLine) return 0.0;
  int dotClockKHz = 0;
  VidModeLine line{};
  if (!getModeLine(display, screen, &dotClockKHz, &line)) return 0.0;
  // The library allocates this block and leaves it to the caller to free.
  if (line.privsize > 0 && line.privateData) XFree(line.privateData);
  if (dotClockKHz <= 0 || line.htotal == 0 || line.vtotal == 0) return 0.0;
  // With a 148500 kHz clock and totals of 2200 by 1125 this gives 148500000 / 2475000 = 60. The
  // cast keeps the product out of int, which two large totals could overflow.
  double rate = dotClockKHz * 1000.0 / (static_cast<double>(line.htotal) * line.vtotal);
  if (line.flags & kVidModeInterlace) rate *= 2.0;
  if (line.flags & kVidModeDoubleScan) rate /= 2.0;
  return rate;
}

void sleepMicroseconds(int64_t us) {
  timespec remaining{static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000L};
  // An interrupted nanosleep stores the time left in remaining, so the loop sleeps only the rest.
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

}  // namespace

double displayRefreshRate() {
  SDL_SysWMinfo info;
  if (!sdlX11Window(info)) return 0.0;
  // SDL shares this connection, so the Xlib calls stay between its lock and unlock functions.
  info.info.x11.lock_func();
  Display* display = info.info.x11.display;
  const int screen = DefaultScreen(display);
  double rate = randrRate(display, RootWindow(display, screen));
  if (rate <= 0.0) rate = vidModeRate(display, screen);
  info.info.x11.unlock_func();
  return rate;
}

int64_t steadyMicroseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool waitForWindowInput(int64_t timeoutUs) {
  // ppoll refuses a negative timeout with an error, which would be returned below as input.
  timeoutUs = std::max<int64_t>(timeoutUs, 0);
  SDL_SysWMinfo info;
  if (!sdlX11Window(info)) {
    sleepMicroseconds(timeoutUs);
    return false;
  }
  Display* display = info.info.x11.display;
  // Events Xlib has already read (while the driver talked to the server,
  // say) would never make the connection readable again.
  info.info.x11.lock_func();
  // Sends buffered requests first, since the server cannot answer what it has not received.
  XFlush(display);
  const int queued = XEventsQueued(display, QueuedAlready);
  info.info.x11.unlock_func();
  if (queued > 0) return true;
  pollfd connection{ConnectionNumber(display), POLLIN, 0};
  const timespec timeout{static_cast<time_t>(timeoutUs / 1000000), static_cast<long>(timeoutUs % 1000000) * 1000L};
  const int ready = ppoll(&connection, 1, &timeout, nullptr);
  // Readable is 1 and a signal or other error is -1, both true; only a timeout gives 0.
  return ready != 0;
}

void FramePacer::setRate(double framesPerSecond) {
  rate_ = framesPerSecond > 0.0 ? framesPerSecond : 0.0;
  // 60 frames a second gives 16667 microseconds. Clearing started_ lets the next frame begin a
  // fresh cadence.
  periodUs_ = rate_ > 0.0 ? std::llround(1e6 / rate_) : 0;
  started_ = false;
}

void FramePacer::frameStarts(int64_t nowUs) {
  if (periodUs_ <= 0) return;
  // With a period of 16667 and a start due at 100000, a frame at 100300 keeps the cadence and the
  // next is due at 116667. One at 90000 is early and moves it to 106667; one at 120000 is over a
  // period late and moves it to 136667.
  const bool keepCadence = started_ && nowUs >= nextStartUs_ && nowUs - nextStartUs_ < periodUs_;
  nextStartUs_ = (keepCadence ? nextStartUs_ : nowUs) + periodUs_;
  started_ = true;
}

int64_t FramePacer::waitBeforeNextFrame(int64_t nowUs) const {
  if (periodUs_ <= 0 || !started_) return 0;
  return std::max<int64_t>(0, nextStartUs_ - nowUs);
}

}  // namespace platform
