/*
 * Loads three images, opens a frameless window sized to fit them and redraws it as start-up
 * advances. The constructor draws the bar at zero and each later step() moves it on. splashStep()
 * forwards to the object splashScreen points to, if any. Without a window, step() does nothing.
 */
#include "app/Splash.h"

#include "platform/Folders.h"
#include "platform/Log.h"
#include "render/ImageLoader.h"

Splash* splashScreen = nullptr;

void splashStep() {
  if (splashScreen) splashScreen->step();
}

namespace {
// Converts a picture to the window's format, releasing the original.
SDL_Surface* toDisplayFormat(SDL_Surface* original) {
  // A failed conversion also gives null, and step() then draws without that image.
  if (!original) return nullptr;
  SDL_Surface* converted = SDL_DisplayFormat(original);
  SDL_FreeSurface(original);
  return converted;
}
}  // namespace

Splash::Splash(int32_t stepCount, bool enterOwnFolder)
    : steps(stepCount), pixelsPerStep(320.0f / static_cast<float>(stepCount)) {
  if (enterOwnFolder) platform::enterDataFolder();
  // Loaded before the window opens, since their sizes decide its own.
  picture = loadImage("data/splash/splash.jpg", kImageIgnoreAlpha | kImageNoColourKey);
  barFull = loadImage("data/splash/barfull.png", kImageIgnoreAlpha | kImageNoColourKey);
  barEmpty = loadImage("data/splash/barempty.png", kImageIgnoreAlpha | kImageNoColourKey);

  const int width = picture ? picture->w : 320;
  const int height = (picture ? picture->h : 0) + (barFull ? barFull->h : 16);
  const SDL_VideoInfo* info = SDL_GetVideoInfo();
  const int bpp = info && info->vfmt ? info->vfmt->BitsPerPixel : 0;
  SDL_putenv(const_cast<char*>("SDL_VIDEO_CENTERED=1"));
  screen = SDL_SetVideoMode(width, height, bpp, SDL_NOFRAME | SDL_HWSURFACE | SDL_DOUBLEBUF);
  if (!screen) {
    logMessage(3, "Initialising screen in hardware failed, switching to software mode");
    screen = SDL_SetVideoMode(width, height, bpp, SDL_NOFRAME | SDL_SWSURFACE);
  }
  if (!screen) {
    logError("Initialisation", "Couldn't set %d by %d Splash screen: %s\n", width, height, SDL_GetError());
    return;
  }
  // SDL_DisplayFormat needs a video mode, so this must follow SDL_SetVideoMode.
  picture = toDisplayFormat(picture);
  barFull = toDisplayFormat(barFull);
  barEmpty = toDisplayFormat(barEmpty);
  step();
}

Splash::~Splash() {
  // The window surface belongs to SDL's video mode; the game's first mode replaces it.
  SDL_FreeSurface(picture);
  SDL_FreeSurface(barFull);
  SDL_FreeSurface(barEmpty);
  screen = nullptr;
}

void Splash::step() {
  if (!screen) return;
  SDL_Event event;
  // Empties the queue, so input made during loading is dropped.
  while (SDL_PollEvent(&event)) {
  }
  SDL_FillRect(screen, nullptr, 0);
  if (picture) SDL_BlitSurface(picture, nullptr, screen, nullptr);
  current += 1;
  const int pictureHeight = picture ? picture->h : 0;
  // With 40 steps each is 8 pixels wide: at current 5, px is 40, so the full bar fills columns 0
  // to 39 and the empty bar the rest.
  int px = static_cast<int>(static_cast<float>(current) * pixelsPerStep);
  if (barFull) {
    SDL_Rect source{0, 0, static_cast<Uint16>(px), static_cast<Uint16>(barFull->h)};
    SDL_Rect target{0, static_cast<Sint16>(pictureHeight), 0, 0};
    SDL_BlitSurface(barFull, &source, screen, &target);
  }
  // Once px reaches the bar's width nothing is left to draw, and a negative width would wrap in
  // Uint16.
  if (barEmpty && barEmpty->w > px) {
    SDL_Rect source{static_cast<Sint16>(px), 0, static_cast<Uint16>(barEmpty->w - px),
                    static_cast<Uint16>(barEmpty->h)};
    SDL_Rect target{static_cast<Sint16>(px), static_cast<Sint16>(pictureHeight), 0, 0};
    SDL_BlitSurface(barEmpty, &source, screen, &target);
  }
  SDL_Flip(screen);
}
