// Key names for the key-binding menu and the characters typed at name entry.
#include <cstdio>

#include "input/Controls.h"

namespace {
// Pairs one SDL key code with the text keyName returns for it. The rows are searched one after
// another, so their order does not matter as long as each code occurs once.
struct KeyNameEntry {
  int32_t code;
  const char* name;
};

// Everything that is not a letter, a digit or a function key.
constexpr KeyNameEntry kKeyNames[] = {
    {SDLK_BACKSPACE, "backspace"},
    {SDLK_TAB, "tab"},
    {SDLK_CLEAR, "clear"},
    {SDLK_RETURN, "return"},
    {SDLK_PAUSE, "pause"},
    {SDLK_ESCAPE, "escape"},
    {SDLK_SPACE, "space"},
    {SDLK_EXCLAIM, "exclaim"},
    {SDLK_QUOTEDBL, "quotedbl"},
    {SDLK_HASH, "hash"},
    {SDLK_DOLLAR, "dollar"},
    {SDLK_AMPERSAND, "ampersand"},
    {SDLK_QUOTE, "quote"},
    {SDLK_LEFTPAREN, "left parenthesis"},
    {SDLK_RIGHTPAREN, "right parenthesis"},
    {SDLK_ASTERISK, "asterisk"},
    {SDLK_PLUS, "plus sign"},
    {SDLK_COMMA, "comma"},
    {SDLK_MINUS, "minus sign"},
    {SDLK_PERIOD, "period"},
    {SDLK_SLASH, "forward slash"},
    {SDLK_COLON, "colon"},
    {SDLK_SEMICOLON, "semicolon"},
    {SDLK_LESS, "less-than sign"},
    {SDLK_EQUALS, "equals sign"},
    {SDLK_GREATER, "greater-than sign"},
    {SDLK_QUESTION, "question mark"},
    {SDLK_AT, "at"},
    {SDLK_LEFTBRACKET, "left bracket"},
    {SDLK_BACKSLASH, "backslash"},
    {SDLK_RIGHTBRACKET, "right bracket"},
    {SDLK_CARET, "caret"},
    {SDLK_UNDERSCORE, "underscore"},
    {SDLK_BACKQUOTE, "grave"},
    {SDLK_DELETE, "delete"},
    {SDLK_KP_PERIOD, "keypad period"},
    {SDLK_KP_DIVIDE, "keypad divide"},
    {SDLK_KP_MULTIPLY, "keypad multiply"},
    {SDLK_KP_MINUS, "keypad minus"},
    {SDLK_KP_PLUS, "keypad plus"},
    {SDLK_KP_ENTER, "keypad enter"},
    {SDLK_KP_EQUALS, "keypad equals"},
    {SDLK_UP, "up arrow"},
    {SDLK_DOWN, "down arrow"},
    {SDLK_RIGHT, "right arrow"},
    {SDLK_LEFT, "left arrow"},
    {SDLK_INSERT, "insert"},
    {SDLK_HOME, "home"},
    {SDLK_END, "end"},
    {SDLK_PAGEUP, "page up"},
    {SDLK_PAGEDOWN, "page down"},
    {SDLK_NUMLOCK, "numlock"},
    {SDLK_CAPSLOCK, "capslock"},
    {SDLK_SCROLLOCK, "scrollock"},
    {SDLK_RSHIFT, "right shift"},
    {SDLK_LSHIFT, "left shift"},
    {SDLK_RCTRL, "right ctrl"},
    {SDLK_LCTRL, "left ctrl"},
    {SDLK_RALT, "right alt"},
    {SDLK_LALT, "left alt"},
    {SDLK_RMETA, "right meta"},
    {SDLK_LMETA, "left meta"},
    {SDLK_LSUPER, "left windows key"},
    {SDLK_RSUPER, "right windows key"},
    {SDLK_MODE, "mode shift"},
    {SDLK_HELP, "help"},
    {SDLK_PRINT, "print-screen"},
    {SDLK_SYSREQ, "SysRq"},
    {SDLK_BREAK, "break"},
    {SDLK_MENU, "menu"},
    {SDLK_POWER, "power"},
    {SDLK_EURO, "euro"},
};
}  // namespace

// Names that can be computed from the code are tried first, then the table. An empty string means
// the key has no name here.
std::string Controls::keyName(int32_t code) {
  if (code < SDLK_BACKSPACE || code > SDLK_EURO) return {};
  // SDL gives digits and letters their ASCII codes, so the code itself is the name: 97 becomes
  // "a", always in lower case.
  if ((code >= SDLK_0 && code <= SDLK_9) || (code >= SDLK_a && code <= SDLK_z))
    return std::string(1, static_cast<char>(code));
  char numbered[16];
  // This and the function-key test rely on SDL numbering each of the two runs without gaps. The
  // longest result, "keypad 9", takes nine bytes with its terminator, so it fits the buffer.
  if (code >= SDLK_KP0 && code <= SDLK_KP9) {
    std::snprintf(numbered, sizeof numbered, "keypad %d", code - SDLK_KP0);
    return numbered;
  }
  if (code >= SDLK_F1 && code <= SDLK_F15) {
    // Function keys count from 1, hence the + 1: SDLK_F1 + 4 gives "F5".
    std::snprintf(numbered, sizeof numbered, "F%d", code - SDLK_F1 + 1);
    return numbered;
  }
  for (const KeyNameEntry& entry : kKeyNames)
    if (entry.code == code) return entry.name;
  return {};
}

// Returns the character a key press adds to a name, or 0 when it types nothing. Delete and the
// keypad lie above SDLK_z and so give 0.
char Controls::keyToChar(int32_t code, bool shift) {
  if (code < SDLK_SPACE || code > SDLK_z) return 0;
  // With shift, code 99 ('c') becomes 99 - 97 + 65 = 67, which is 'C'.
  if (code >= SDLK_a && code <= SDLK_z) return static_cast<char>(shift ? code - SDLK_a + 'A' : code);
  switch (code) {
    case SDLK_QUOTE:
      return shift ? '@' : '\'';
    // The parenthesis keys type square brackets and the bracket keys type parentheses, whatever
    // the state of shift.
    case SDLK_LEFTPAREN:
      return '[';
    case SDLK_RIGHTPAREN:
      return ']';
    case SDLK_COMMA:
      return shift ? '<' : ',';
    case SDLK_MINUS:
      return shift ? '_' : '-';
    case SDLK_PERIOD:
      return shift ? '>' : '.';
    case SDLK_SLASH:
      return shift ? '?' : '/';
    case SDLK_LEFTBRACKET:
      return '(';
    case SDLK_RIGHTBRACKET:
      return ')';
    case '%':  // no key of SDL's has this code
    case SDLK_CARET:
    case SDLK_BACKQUOTE:
      return 0;
    default:
      break;
  }
  if (code >= 'A' && code <= 'Z') return 0;  // no key has these codes either
  // Shift is ignored for these keys: the 2 key types '2' either way. The run from SDLK_0 to
  // SDLK_AT takes in the digits and : ; < = > ? @ as well.
  if ((code >= SDLK_SPACE && code <= SDLK_DOLLAR) || code == SDLK_AMPERSAND || code == SDLK_ASTERISK ||
      code == SDLK_PLUS || (code >= SDLK_0 && code <= SDLK_AT) || code == SDLK_BACKSLASH || code == SDLK_UNDERSCORE)
    return static_cast<char>(code);
  return 0;
}

// Swaps rather than overwrites, so bindings that were all different stay different. An action out
// of range changes nothing; the key itself is not checked.
void Controls::bindKey(int32_t action, int32_t key) {
  if (action < 0 || action >= kActionCount) return;
  // Read before anything is written, because the action that loses the key receives this one. If
  // action 2 has 'a' and action 5 has 'b', binding 2 to 'b' leaves 5 with 'a'.
  const int32_t previous = bindings[action];
  for (int32_t other = 0; other < kActionCount; ++other)
    if (other != action && bindings[other] == key) bindings[other] = previous;
  bindings[action] = key;
}
