/*
 * Asks the X server for the state of the whole keyboard and looks up the given SDL keys in it.
 * Each code goes from SDL key to X key symbol, through keySymbol, and from there to the key code
 * of the current keyboard mapping, which picks one bit of the server's answer. Nothing is
 * remembered between calls.
 */
#include "platform/HeldKeys.h"

#include <SDL/SDL.h>
#include <SDL/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace platform {
namespace {

// The X key symbol of an SDL 1.2 key code, or 0 (NoSymbol).
KeySym keySymbol(int code) {
  // Printable keys carry their Latin-1 code in both.
  if (code >= 32 && code < 127) return static_cast<KeySym>(code);
  // Both sets number these keys in sequence, so the distance from the first carries over: SDLK_KP3
  // becomes XK_KP_0 + 3. The function keys below work the same way.
  if (code >= SDLK_KP0 && code <= SDLK_KP9) return XK_KP_0 + static_cast<KeySym>(code - SDLK_KP0);
  if (code >= SDLK_F1 && code <= SDLK_F15) return XK_F1 + static_cast<KeySym>(code - SDLK_F1);
  struct Pair {
    int code;
    KeySym symbol;
  };
  static const Pair pairs[] = {
      {SDLK_BACKSPACE, XK_BackSpace},
      {SDLK_TAB, XK_Tab},
      {SDLK_CLEAR, XK_Clear},
      {SDLK_RETURN, XK_Return},
      {SDLK_PAUSE, XK_Pause},
      {SDLK_ESCAPE, XK_Escape},
      {SDLK_DELETE, XK_Delete},
      {SDLK_KP_PERIOD, XK_KP_Decimal},
      {SDLK_KP_DIVIDE, XK_KP_Divide},
      {SDLK_KP_MULTIPLY, XK_KP_Multiply},
      {SDLK_KP_MINUS, XK_KP_Subtract},
      {SDLK_KP_PLUS, XK_KP_Add},
      {SDLK_KP_ENTER, XK_KP_Enter},
      {SDLK_KP_EQUALS, XK_KP_Equal},
      {SDLK_UP, XK_Up},
      {SDLK_DOWN, XK_Down},
      {SDLK_RIGHT, XK_Right},
      {SDLK_LEFT, XK_Left},
      {SDLK_INSERT, XK_Insert},
      {SDLK_HOME, XK_Home},
      {SDLK_END, XK_End},
      {SDLK_PAGEUP, XK_Prior},
      {SDLK_PAGEDOWN, XK_Next},
      {SDLK_NUMLOCK, XK_Num_Lock},
      {SDLK_CAPSLOCK, XK_Caps_Lock},
      {SDLK_SCROLLOCK, XK_Scroll_Lock},
      {SDLK_RSHIFT, XK_Shift_R},
      {SDLK_LSHIFT, XK_Shift_L},
      {SDLK_RCTRL, XK_Control_R},
      {SDLK_LCTRL, XK_Control_L},
      {SDLK_RALT, XK_Alt_R},
      {SDLK_LALT, XK_Alt_L},
      {SDLK_RMETA, XK_Meta_R},
      {SDLK_LMETA, XK_Meta_L},
      {SDLK_LSUPER, XK_Super_L},
      {SDLK_RSUPER, XK_Super_R},
      {SDLK_MODE, XK_Mode_switch},
      {SDLK_HELP, XK_Help},
      {SDLK_PRINT, XK_Print},
      {SDLK_SYSREQ, XK_Sys_Req},
      {SDLK_BREAK, XK_Break},
      {SDLK_MENU, XK_Menu},
  };
  for (const Pair& pair : pairs)
    if (pair.code == code) return pair.symbol;
  return NoSymbol;
}

}  // namespace

bool anyKeyPhysicallyDown(std::initializer_list<int> keyCodes) {
  SDL_SysWMinfo info;
  // SDL_GetWMInfo reads the version to learn which layout the caller expects, so it must be filled
  // in first.
  SDL_VERSION(&info.version);
  if (!SDL_WasInit(SDL_INIT_VIDEO) || SDL_GetWMInfo(&info) != 1 || info.subsystem != SDL_SYSWM_X11 ||
      !info.info.x11.display)
    return false;
  // SDL's own lock on the display is held around the X calls; each path from here must reach
  // unlock_func, so the loop below does not return early.
  info.info.x11.lock_func();
  ::Display* display = info.info.x11.display;
  // 256 bits, one for each possible key code.
  char keys[32] = {};
  XQueryKeymap(display, keys);
  bool found = false;
  for (const int code : keyCodes) {
    const KeySym symbol = keySymbol(code);
    if (symbol == NoSymbol) continue;
    const KeyCode key = XKeysymToKeycode(display, symbol);
    // Key code 38 is bit 6 of byte 4. Code 0 means that no key produces the symbol.
    if (key != 0 && (keys[key / 8] & (1 << (key % 8))) != 0) found = true;
  }
  info.info.x11.unlock_func();
  return found;
}

}  // namespace platform
