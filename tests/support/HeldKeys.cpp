/*
 * Reads and writes SDL's own key array in place, so no key event is queued.
 */
#include "TestSupport.h"

namespace testing_support {

void setHeld(const SDLKey key, const bool down, const bool leftAlt) {
  Uint8* keys = SDL_GetKeyState(nullptr);
  keys[key] = down ? 1 : 0;
  if (leftAlt) {
    keys[SDLK_LALT] = down ? 1 : 0;
    // Letting go clears every modifier, not just left Alt.
    SDL_SetModState(down ? KMOD_LALT : KMOD_NONE);
  }
}

bool held(const SDLKey key) { return SDL_GetKeyState(nullptr)[key] != 0; }

}  // namespace testing_support
