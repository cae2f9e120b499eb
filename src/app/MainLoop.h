#pragma once
// The program's spine: start-up, one frame, shut-down. runMainLoop strings
// them together; tests drive the same three steps with injected SDL events
// and a fixed time step.
#include <SDL/SDL.h>

#include "platform/FramePacing.h"

#include <cstdint>
#include <vector>

struct Replay;
namespace screens {
class Screen;
}

// The window as the desktop has it, kept apart from the game's state.
struct WindowActivity {
  // Another window has the keyboard focus, or this one is minimised: the game
  // stands still, the volume is lowered and no frame is drawn.
  bool inactive = false;
  // Minimised: the loop only waits for the event that brings it back.
  bool iconified = false;
};

// What the loop keeps between frames.
struct FrameState {
  SDL_Surface* screen = nullptr;
  uint32_t lastTicks = 0;
  float timeStep = 0.0f;
  int32_t appliedWidth = 0, appliedHeight = 0;
  int32_t appliedFullscreen = 0;
  int32_t appliedAntialias = 0;
  int32_t appliedResolutionOption = 0;  // the menu's size entry of the mode in force
  WindowActivity window;
  bool frameRateShown = false;
  bool ignoreNextFocusLoss = false;  // set after a video-mode change, for its first frames
  int32_t framesSinceModeChange = 0;
  uint32_t modeChangeTicks = 0;
  bool quit = false;
};

// A video mode as the settings hold it.
struct VideoModeChoice {
  int32_t width = 0, height = 0;
  int32_t fullscreen = 0, antialias = 0;
  bool operator==(const VideoModeChoice&) const = default;
};

// The modes start-up tries in turn until one opens: the saved one, the same
// size in a window, then 640 x 480 in a window (and that without
// multisampling). A size larger than the desktop (0 x 0: unknown) is left
// out, but 640 x 480 is always tried: the game must come up.
std::vector<VideoModeChoice> startUpModes(const VideoModeChoice& saved, int32_t desktopWidth, int32_t desktopHeight);

// Whether the loops made from now on keep to the display's pace; the command line's choice.
void chooseFrameCap(bool on);
bool frameCapChosen();

class MainLoop {
 public:
  // SDL, the splash, the singletons and the first video mode. False when no window was made
  // (the loop is then already shut down).
  bool startUp();
  // One frame. A negative fixedTimeStep measures the step from the tick counter.
  void runFrame(float fixedTimeStep = -1.0f);
  bool finished() const { return state_.quit; }
  // Destroys the singletons, closes SDL.
  void shutDown();

  FrameState& state() { return state_; }
  const WindowActivity& window() const { return state_.window; }
  // One SDL event as the frame dispatches it (public so tests can feed events
  // without the X server's own focus changes getting in between).
  void handleEvent(const SDL_Event& event);

  // Tests run the loop in a folder of their own instead of the game's data folder.
  bool enterExecutableFolder = true;
  // Tests sharing one X server turn this off: other tests' windows would move
  // the focus, and a game that loses it stops (as it should for a player).
  bool followWindowFocus = true;
  // No more frames than the display shows (--no-frame-cap turns it off).
  // Frames of a fixed time step are never held up.
  bool capFrameRate = frameCapChosen();
  platform::FramePacer& pacer() { return pacer_; }

 private:
  bool openFirstWindow();
  void setUpFrameCap();
  void waitForNextFrame();
  void applyVideoSettings();
  bool changeVideoMode(int32_t width, int32_t height, int32_t fullscreen, int32_t antialias);
  // The picture of `shown` (null: none) and its side panel, then the swap;
  // while the window is inactive nothing is drawn and the loop waits instead.
  void draw(const screens::Screen* shown);

  FrameState state_;
  platform::FramePacer pacer_;
};

// Time step in 20 ms units for the ticks elapsed (an unsigned difference, so a wrap still counts right).
float timeStepFor(uint32_t previousTicks, uint32_t nowTicks);

// The whole program: 0, or 1 when no window could be made (the reason on
// standard error). With a replay, the window shows that game instead of the menus.
int runMainLoop(const Replay* playback = nullptr);
