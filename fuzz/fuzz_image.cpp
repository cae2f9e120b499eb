// The image loader on arbitrary bytes, through the PNG and the JPEG path
// (chosen by the file's own signature, as the game does). The loader flags
// come from the input's length, so every combination gets its share. A
// surface that comes back must be whole: its pixels writable to the last row.
#include <cstdlib>
#include <cstring>

#include "FuzzInput.h"
#include "render/ImageLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzzing::writeInput(data, size, "input.img");
  const int flags = static_cast<int>(size % 8);
  SDL_Surface* surface = loadImage(path.c_str(), flags);
  if (surface) {
    if (surface->w <= 0 || surface->h <= 0 || !surface->pixels || surface->pitch % 4 != 0) std::abort();
    // Touch the first and last byte of the pixel block.
    volatile Uint8* pixels = static_cast<Uint8*>(surface->pixels);
    pixels[0] = pixels[0];
    const size_t last = static_cast<size_t>(surface->h) * static_cast<size_t>(surface->pitch) - 1;
    pixels[last] = pixels[last];
    SDL_FreeSurface(surface);
  }
  return 0;
}
