// Placeholder until this module lands: keeps the game linking and running.
#include "render/ImageLoader.h"

SDL_Surface* loadImage(const char*, int) { return nullptr; }
