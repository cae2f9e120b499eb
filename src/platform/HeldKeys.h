#pragma once
// Whether keys are down on the keyboard itself, as the X server has them,
// whatever SDL has been told: a window made while a key was held is not
// always told (SDL2 under sdl12-compat learns of a held key from its first
// repeat, which it takes for a new press).
#include <initializer_list>

namespace platform {

// True when one of the keys (SDL 1.2 key codes) is held on the game window's
// X display; false for codes X has no key for, and without an X11 window.
bool anyKeyPhysicallyDown(std::initializer_list<int> keyCodes);

}  // namespace platform
