#pragma once
#include <SDL/SDL.h>

// Loader flags (PNG only).
enum ImageFlags : int {
  kImageIgnoreAlpha = 1,   // no per-pixel alpha, no premultiplication
  kImageNoColourKey = 2,   // no colour key
  kImageSystemMemory = 4,  // a system-memory surface
};

// Decodes a PNG or JPEG file into a new surface (caller owns it), or null.
SDL_Surface* loadImage(const char* path, int flags);
