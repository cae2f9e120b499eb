// Placeholder until this module lands: keeps the game linking and running.
#include "game/Controls.h"

namespace {
Controls* controls = nullptr;
}
// Creates the object on the first call. A reference kept across destroy() dangles, and the next
// call builds a fresh object.
Controls& Controls::instance() {
  if (!controls) controls = new Controls();
  return *controls;
}
// Never creates the object: null before the first instance() and after destroy().
Controls* Controls::existing() { return controls; }
void Controls::destroy() {
  delete controls;
  controls = nullptr;
}
Controls::Controls() = default;
Controls::~Controls() = default;
// Polls held state, so 2 repeats on every call while Escape stays down.
int32_t Controls::update() {
  const Uint8* keys = SDL_GetKeyState(nullptr);
  return keys && keys[SDLK_ESCAPE] ? 2 : 0;
}
void Controls::onKeyDown(const SDL_KeyboardEvent& event) {
  lastKey = event.keysym.sym;
  keyPressed = 1;
}
void Controls::onJoystickEvent(const SDL_Event&) {}
std::string Controls::keyName(int32_t) { return {}; }
char Controls::keyToChar(int32_t, bool) { return 0; }
