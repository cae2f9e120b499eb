#pragma once
// The one OpenGL window. Every successful mode is a new context, so each is
// followed by the GL state set-up and a rebuild of all textures and lists.
#include <SDL/SDL.h>

#include <cstdint>

struct VideoFlags {
  bool fullscreen = false;
  bool antialias = false;       // 4 samples per pixel
  bool reducedSamples = false;  // 2 samples: the multisample fall-back only
};

// Attributes asked of SDL for a desktop depth and a sample count.
struct GlAttributes {
  int red, green, blue, alpha, depth;
  int samples, sampleBuffers;
};

int requestedSamples(const VideoFlags& flags);
GlAttributes chooseGlAttributes(int desktopBpp, int samples);
// Asks SDL for them, with double buffering and the swap interval, before a mode is set.
void applyGlAttributes(const GlAttributes& want);
// Window position that centres width x height (negative when larger than the desktop).
void centredPosition(int desktopWidth, int desktopHeight, int width, int height, int& x, int& y);

// Where the game's picture lies in its window, in window pixels from the top-left corner.
struct Viewport {
  int32_t x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Viewport&) const = default;
};
// The largest rectangle of the picture's proportions that fits the window,
// centred: the whole of a window of the picture's own size; on a full screen
// of other proportions, bars beside it (or above and below it).
Viewport centredPicture(int32_t windowWidth, int32_t windowHeight, int32_t pictureWidth, int32_t pictureHeight);
// The window's size for a mode: full screen takes the desktop's own size (the
// monitor's mode is never changed), a window the size asked for. An unknown
// desktop (0) leaves the size asked for.
void modeSize(int32_t width, int32_t height, bool fullscreen, int32_t desktopWidth, int32_t desktopHeight,
              int32_t& modeWidth, int32_t& modeHeight);

// Swap interval asked of the driver with every context: wait for one vertical blank per frame.
constexpr int kSwapInterval = 1;

// Widest and tallest window asked of the window system (8K displays fit).
constexpr int32_t kLargestWindowSide = 8192;

// 0 on success, 1 when no mode could be set. `screen` holds the window surface.
// width x height is the picture's size: the window's in a window; in full
// screen the window is the desktop's size and the picture is scaled up into
// it, keeping its proportions (centredPicture), the bars left black.
int setVideoMode(SDL_Surface*& screen, int32_t width, int32_t height, VideoFlags flags);
void setUpGlState(const Viewport& picture, int32_t windowHeight);
// The same for a picture that is the whole window.
void setUpGlState(int32_t width, int32_t height);
// The picture's place as the viewport, the game's perspective for its
// proportions, an identity model view.
void setUpView(const Viewport& picture, int32_t windowHeight);
// The same for a picture that is the whole window.
void setUpView(int32_t width, int32_t height);
// The fixed-function state the game draws in (depth, texturing, lighting along
// +z, back faces culled, blending), without the viewport, the projection or
// anything of the World; the GL tests draw in it too.
void applyDrawingState();
// Whether `name` is exactly one of the space-separated tokens of the driver's list.
bool hasGlExtension(const char* name);
bool extensionListContains(const char* extensions, const char* name);
bool loadMultitextureEntryPoints();
