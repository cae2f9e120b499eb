#pragma once
// Keeping the frame loop to the display's pace where the driver does not:
// how fast the display refreshes, a wait that ends as soon as the window's
// connection has something to read, and the pacer that says how long a
// frame may wait.
#include <cstdint>

namespace platform {

// Frames a second the display shows, as X tells it (XRandR, else
// XF86VidMode) for the screen of SDL's window; 0 when it does not (Xvfb,
// another video driver, neither extension).
double displayRefreshRate();

// Microseconds of a steady clock (never set back), for pacing.
int64_t steadyMicroseconds();

// Blocks until the X connection of SDL's window has something to read, or
// timeoutUs have passed; true when it has (or a signal came, which may have
// queued a quit). Without an X11 window it sleeps the whole time.
bool waitForWindowInput(int64_t timeoutUs);

// When the next frame may start, so that no more frames are drawn than the
// display shows. A frame that took a period of its own (a driver that waits
// for the display in the swap, a slow frame) is left no wait; one that
// starts early (woken by input) moves the cadence rather than adding a
// frame to it; a frame far behind starts a new cadence rather than
// hurrying to catch up.
class FramePacer {
 public:
  // Frames a second at most; 0 or less paces nothing.
  void setRate(double framesPerSecond);
  double rate() const { return rate_; }
  // A frame starts at nowUs.
  void frameStarts(int64_t nowUs);
  // How long to wait from nowUs before the next frame starts; 0 when it may start at once.
  int64_t waitBeforeNextFrame(int64_t nowUs) const;

 private:
  double rate_ = 0.0;
  int64_t periodUs_ = 0;
  int64_t nextStartUs_ = 0;
  bool started_ = false;
};

}  // namespace platform
