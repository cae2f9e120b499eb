#pragma once
// Decodes the game's PNG and JPEG files into SDL surfaces.
//   PNG : 32 bits, bytes R, G, B, A in memory, top row first.
//   JPEG: 24 bits, bytes R, G, B in memory, top row first.
// Pitches are multiples of 4 bytes, OpenGL's default unpack alignment.
#include <SDL/SDL.h>

#include <cstddef>

// Loader flags (PNG only); bits combine. The texture store loads with all
// three, the splash with 3, the window icon with 0.
enum ImageFlags : int {
  kImageIgnoreAlpha = 1,   // no per-pixel alpha, no premultiplication
  kImageNoColourKey = 2,   // no colour key
  kImageSystemMemory = 4,  // a system-memory surface
};

// Decodes a PNG or JPEG file into a new surface (caller owns it), or null
// when the file is missing, of another kind, or cannot be decoded.
SDL_Surface* loadImage(const char* path, int flags);
// The same from a file's bytes already in memory (the bytes are only read).
SDL_Surface* loadImageFromMemory(const void* bytes, std::size_t size, int flags);
