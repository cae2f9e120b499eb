#pragma once
// The borderless start-up window with a picture and a 320-pixel progress bar,
// shown while the singletons load. Constructing it also makes the game's
// data folder (beside the executable, or the installed one) the working
// directory for every data/ path.
#include <SDL/SDL.h>

#include <cstdint>

class Splash {
 public:
  // enterOwnFolder is false only for in-process tests that keep their own working directory.
  explicit Splash(int32_t steps, bool enterOwnFolder = true);
  ~Splash();  // frees the window surface and the three pictures
  Splash(const Splash&) = delete;
  Splash& operator=(const Splash&) = delete;

  // Redraws the picture and one more step of the bar; nothing without a window.
  void step();

  int32_t steps;
  int32_t current = -1;
  float pixelsPerStep;
  SDL_Surface* screen = nullptr;
  SDL_Surface* picture = nullptr;
  SDL_Surface* barFull = nullptr;
  SDL_Surface* barEmpty = nullptr;
};

// The splash of this run, or null when there is none.
extern Splash* splashScreen;
// One step of the splash, when there is one.
void splashStep();
