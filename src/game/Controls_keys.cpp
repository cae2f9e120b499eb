// Key names for the key-binding menu and the characters typed at name entry.
#include <cstdio>

#include "game/Controls.h"

namespace {
struct KeyNameEntry {
  // An SDL 1.2 key symbol; below 128 these match ASCII, so 44 is the comma.
  int32_t code;
  const char* name;
};

// Everything that is not a letter, a digit or a function key.
constexpr KeyNameEntry kKeyNames[] = {
    {8, "backspace"},
    {9, "tab"},
    {12, "clear"},
    {13, "return"},
    {19, "pause"},
    {27, "escape"},
    {32, "space"},
    {33, "exclaim"},
    {34, "quotedbl"},
    {35, "hash"},
    {36, "dollar"},
    {38, "ampersand"},
    {39, "quote"},
    {40, "left parenthesis"},
    {41, "right parenthesis"},
    {42, "asterisk"},
    {43, "plus sign"},
    {44, "comma"},
    {45, "minus sign"},
    {46, "period"},
    {47, "forward slash"},
    {58, "colon"},
    {59, "semicolon"},
    {60, "less-than sign"},
    {61, "equals sign"},
    {62, "greater-than sign"},
    {63, "question mark"},
    {64, "at"},
    {91, "left bracket"},
    {92, "backslash"},
    {93, "right bracket"},
    {94, "caret"},
    {95, "underscore"},
    {96, "grave"},
    {127, "delete"},
    {266, "keypad period"},
    {267, "keypad divide"},
    {268, "keypad multiply"},
    {269, "keypad minus"},
    {270, "keypad plus"},
    {271, "keypad enter"},
    {272, "keypad equals"},
    {273, "up arrow"},
    {274, "down arrow"},
    {275, "right arrow"},
    {276, "left arrow"},
    {277, "insert"},
    {278, "home"},
    {279, "end"},
    {280, "page up"},
    {281, "page down"},
    {300, "numlock"},
    {301, "capslock"},
    {302, "scrollock"},
    {303, "right shift"},
    {304, "left shift"},
    {305, "right ctrl"},
    {306, "left ctrl"},
    {307, "right alt"},
    {308, "left alt"},
    {309, "right meta"},
    {310, "left meta"},
    {311, "left windows key"},
    {312, "right windows key"},
    {313, "mode shift"},
    {315, "help"},
    {316, "print-screen"},
    {317, "SysRq"},
    {318, "break"},
    {319, "menu"},
    {320, "power"},
    {321, "euro"},
};
}  // namespace

// Tries the computed names first and the table last. An empty string means the code has no name,
// whether out of range or in a gap such as 37.
std::string Controls::keyName(int32_t code) {
  if (code < 8 || code > 321) return {};
  if ((code >= '0' && code <= '9') || (code >= 'a' && code <= 'z')) return std::string(1, static_cast<char>(code));
  char numbered[16];
  // The keypad digits are contiguous from 256, so 256 gives "keypad 0" and 265 "keypad 9". The
  // longest result takes nine bytes with its terminator, well inside the buffer.
  if (code >= 256 && code <= 265) {
    std::snprintf(numbered, sizeof numbered, "keypad %d", code - 256);
    return numbered;
  }
  // Function keys count from 1, hence 281: 282 gives "F1" and 296 gives "F15".
  if (code >= 282 && code <= 296) {
    std::snprintf(numbered, sizeof numbered, "F%d", code - 281);
    return numbered;
  }
  for (const KeyNameEntry& entry : kKeyNames)
    if (entry.code == code) return entry.name;
  return {};
}

// Returns 0 when the key types nothing, so a caller must test for that before appending the result
// to a string.
char Controls::keyToChar(int32_t code, bool shift) {
  if (code < 32 || code > 122) return 0;
  if (code >= 'a' && code <= 'z') return static_cast<char>(shift ? code - 'a' + 'A' : code);
  // Keys whose character differs from their code or depends on shift; the remaining ones fall
  // through to the ranges below.
  switch (code) {
    case 39:
      return shift ? '@' : '\'';
    case 40:
      return '[';
    case 41:
      return ']';
    case 44:
      return shift ? '<' : ',';
    case 45:
      return shift ? '_' : '-';
    case 46:
      return shift ? '>' : '.';
    case 47:
      return shift ? '?' : '/';
    case 91:
      return '(';
    case 93:
      return ')';
    case 37:
    case 94:
    case 96:
      return 0;
    default:
      break;
  }
  if (code >= 65 && code <= 90) return 0;
  // These codes are their own character and ignore shift: 49 gives '1' either way.
  if ((code >= 32 && code <= 36) || code == 38 || code == 42 || code == 43 || (code >= 48 && code <= 64) ||
      code == 92 || code == 95)
    return static_cast<char>(code);
  return 0;
}

// Keeps bindings distinct by swapping: with action 0 on A and action 1 on B, binding 0 to B moves
// action 1 to A. An action out of range changes nothing; the key itself is not checked.
void Controls::bindKey(int32_t action, int32_t key) {
  if (action < 0 || action >= kActionCount) return;
  // Read before the overwrite below, since the action that loses its key receives this one.
  // Rebinding an action to the key it already has leaves everything as it was.
  const int32_t previous = bindings[action];
  for (int32_t other = 0; other < kActionCount; ++other)
    if (other != action && bindings[other] == key) bindings[other] = previous;
  bindings[action] = key;
}
