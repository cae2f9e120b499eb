#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "input/Controls.h"

namespace {

// A keyboard with some keys down and nothing else, as Controls::update reads it.
struct Keyboard {
  std::array<Uint8, SDLK_LAST> keys{};
  InputSample sample(uint8_t buttons = 0, uint32_t now = 1000) const {
    InputSample s;
    s.keys = keys.data();
    s.keyCount = static_cast<int32_t>(keys.size());
    s.buttons = buttons;
    s.now = now;
    return s;
  }
};

SDL_KeyboardEvent keyEvent(int32_t code, SDLMod mod = KMOD_NONE) {
  SDL_KeyboardEvent event{};
  event.type = SDL_KEYDOWN;
  event.keysym.sym = static_cast<SDLKey>(code);
  event.keysym.mod = mod;
  return event;
}

SDL_Event axisEvent(int axis, int16_t value) {
  SDL_Event event{};
  event.type = SDL_JOYAXISMOTION;
  event.jaxis.which = 0;
  event.jaxis.axis = static_cast<Uint8>(axis);
  event.jaxis.value = value;
  return event;
}

void type(Controls& controls, const std::string& keys, SDLMod mod = KMOD_NONE) {
  for (char c : keys) controls.onKeyDown(keyEvent(static_cast<unsigned char>(c), mod));
}

TEST(Controls, KeyNamesAsTabled) {
  const std::pair<int32_t, const char*> cases[] = {
      {7, ""},
      {8, "backspace"},
      {13, "return"},
      {32, "space"},
      {37, ""},
      {40, "left parenthesis"},
      {47, "forward slash"},
      {48, "0"},
      {57, "9"},
      {60, "less-than sign"},
      {64, "at"},
      {65, ""},
      {91, "left bracket"},
      {96, "grave"},
      {97, "a"},
      {122, "z"},
      {123, ""},
      {127, "delete"},
      {256, "keypad 0"},
      {265, "keypad 9"},
      {266, "keypad period"},
      {271, "keypad enter"},
      {273, "up arrow"},
      {276, "left arrow"},
      {282, "F1"},
      {296, "F15"},
      {297, ""},
      {302, "scrollock"},
      {308, "left alt"},
      {311, "left windows key"},
      {314, ""},
      {316, "print-screen"},
      {317, "SysRq"},
      {321, "euro"},
      {322, ""},
      {-1, ""},
  };
  for (const auto& [code, name] : cases) EXPECT_EQ(Controls::keyName(code), name) << code;
}

TEST(Controls, KeyToCharAsTabled) {
  struct Case {
    int32_t code;
    char plain, shifted;
  } cases[] = {
      {31, 0, 0},     {32, ' ', ' '},   {36, '$', '$'},  {37, 0, 0},     {38, '&', '&'}, {39, '\'', '@'},
      {40, '[', '['}, {41, ']', ']'},   {42, '*', '*'},  {44, ',', '<'}, {45, '-', '_'}, {46, '.', '>'},
      {47, '/', '?'}, {48, '0', '0'},   {59, ';', ';'},  {64, '@', '@'}, {65, 0, 0},     {90, 0, 0},
      {91, '(', '('}, {92, '\\', '\\'}, {93, ')', ')'},  {94, 0, 0},     {95, '_', '_'}, {96, 0, 0},
      {97, 'a', 'A'}, {120, 'x', 'X'},  {122, 'z', 'Z'}, {123, 0, 0},    {273, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Controls::keyToChar(c.code, false), c.plain) << c.code;
    EXPECT_EQ(Controls::keyToChar(c.code, true), c.shifted) << c.code;
  }
}

TEST(Controls, NameEntryTypesDeletesAndConfirmsOnlyANonEmptyName) {
  Controls controls;
  controls.startTextEntry(10);

  controls.onKeyDown(keyEvent(SDLK_RETURN));
  EXPECT_TRUE(controls.textEntryActive) << "an empty name keeps the entry open";
  controls.onKeyDown(keyEvent(SDLK_KP_ENTER));
  EXPECT_TRUE(controls.textEntryActive);

  type(controls, "ab");
  type(controls, "x", KMOD_LSHIFT);
  controls.onKeyDown(keyEvent(SDLK_BACKSPACE));
  type(controls, "c", KMOD_RSHIFT);
  type(controls, "\x7f");  // delete
  type(controls, "1");
  EXPECT_EQ(controls.textCopy(), "ab1");

  // Left Alt held: Return belongs to the full-screen switch, not to the name.
  controls.onKeyDown(keyEvent(SDLK_RETURN, KMOD_LALT));
  controls.onKeyDown(keyEvent(SDLK_KP_ENTER, KMOD_LALT));
  EXPECT_TRUE(controls.textEntryActive);
  EXPECT_EQ(controls.textCopy(), "ab1");

  controls.onKeyDown(keyEvent(SDLK_KP_ENTER));
  EXPECT_FALSE(controls.textEntryActive);
  EXPECT_EQ(controls.lastKey, SDLK_KP_ENTER);
  EXPECT_TRUE(controls.keyPressed);

  // Keys after the entry ended no longer type.
  type(controls, "z");
  EXPECT_EQ(controls.textCopy(), "ab1");
}

TEST(Controls, ANewWindowMovedUnderAPointerAtRestIsNoMove) {
  struct Step {
    int32_t x, y;      // in the window
    bool screenKnown;  // the screen position below is known
    int32_t screenX, screenY;
    bool moved;  // previousPointer differs from pointer after the update
  };
  struct Case {
    const char* what;
    bool restKnown;  // where the pointer lay on the screen when the window came up
    std::vector<Step> steps;
  } cases[] = {
      {"the window placed and moved, the pointer still, then moved",
       true,
       {{100, 80, true, 500, 400, false},
        {180, 140, true, 500, 400, false},
        {180, 140, false, 0, 0, false},
        {182, 140, true, 502, 400, true},
        {190, 141, false, 0, 0, true},
        {190, 141, false, 0, 0, false}}},
      {"a real move straight away", true, {{120, 80, true, 520, 400, true}, {121, 80, false, 0, 0, true}}},
      {"no screen position: only the first change is the window's",
       false,
       {{100, 80, false, 0, 0, false}, {101, 80, false, 0, 0, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Controls controls;
    Keyboard keyboard;
    controls.update(keyboard.sample());  // the old window's place
    controls.restoreCursor();            // a new window
    controls.restKnown = c.restKnown;
    controls.restScreenX = 500;
    controls.restScreenY = 400;
    for (const Step& s : c.steps) {
      InputSample sample = keyboard.sample();
      sample.pointerX = s.x;
      sample.pointerY = s.y;
      sample.screenKnown = s.screenKnown;
      sample.screenX = s.screenX;
      sample.screenY = s.screenY;
      controls.update(sample);
      EXPECT_EQ(controls.pointerX, s.x);
      EXPECT_EQ(controls.pointerY, s.y);
      EXPECT_EQ(controls.previousPointerX != s.x || controls.previousPointerY != s.y, s.moved)
          << "at " << s.x << "," << s.y;
    }
  }
}

TEST(Controls, NameEntryConfirmsOnlyANameWithAVisibleCharacter) {
  // Typed as keys; Return after each must leave the entry open exactly when nothing shows.
  const struct {
    const char* typed;
    bool confirms;
  } cases[] = {{" ", false}, {"   ", false}, {"          ", false}, {" a", true}, {"b  ", true}, {"  .  ", true}};
  for (const auto& c : cases) {
    Controls controls;
    controls.startTextEntry(10);
    type(controls, c.typed);
    EXPECT_EQ(controls.textCopy(), c.typed);
    controls.onKeyDown(keyEvent(SDLK_RETURN));
    EXPECT_EQ(controls.textEntryActive == 0, c.confirms) << '"' << c.typed << '"';
    if (!c.confirms) {
      // Still open: a character in place of the last blank makes the name, and then it confirms.
      controls.onKeyDown(keyEvent(SDLK_BACKSPACE));
      type(controls, "z");
      controls.onKeyDown(keyEvent(SDLK_KP_ENTER));
      EXPECT_FALSE(controls.textEntryActive) << '"' << c.typed << "\" then z";
    }
  }
}

TEST(Controls, NameEntryStopsAtItsLengthAndRefusesTheMarkupBrackets) {
  Controls controls;
  controls.startTextEntry(10);
  type(controls, ",", KMOD_LSHIFT);  // '<'
  type(controls, ".", KMOD_LSHIFT);  // '>'
  EXPECT_EQ(controls.textCopy(), "");
  type(controls, "abcdefghijkl");
  EXPECT_EQ(controls.textCopy(), "abcdefghij");
  controls.onKeyDown(keyEvent(SDLK_BACKSPACE));
  type(controls, "'", KMOD_LSHIFT);
  EXPECT_EQ(controls.textCopy(), "abcdefghi@");
  controls.onKeyDown(keyEvent(SDLK_RETURN));
  EXPECT_FALSE(controls.textEntryActive);
}

TEST(Controls, HeldActionsFollowTheBindingsAndTheFixedKeys) {
  Controls controls;
  controls.bindings[kActionMagnet] = 'm';
  controls.bindings[kActionConfirmAlt] = 'k';
  controls.bindings[kActionAltModifier] = 'j';
  Keyboard keyboard;

  keyboard.keys[' '] = 1;
  controls.update(keyboard.sample());
  EXPECT_FALSE(controls.held[kActionMagnet]) << "the old magnet key no longer acts";

  keyboard.keys[' '] = 0;
  controls.update(keyboard.sample(4));
  EXPECT_TRUE(controls.held[kActionMagnet]) << "the right button stays a magnet";
  controls.update(keyboard.sample());
  EXPECT_FALSE(controls.held[kActionMagnet]);
  keyboard.keys['m'] = 1;
  controls.update(keyboard.sample());
  EXPECT_TRUE(controls.held[kActionMagnet]);

  // Keypad Enter and left Alt count whatever 14 and 15 are bound to.
  keyboard.keys[SDLK_KP_ENTER] = 1;
  keyboard.keys[SDLK_LALT] = 1;
  controls.update(keyboard.sample());
  EXPECT_TRUE(controls.held[kActionConfirmAlt]);
  EXPECT_TRUE(controls.held[kActionAltModifier]);
}

TEST(Controls, FullScreenOncePerPressHoweverLongHeldAndPauseWhileHeld) {
  Controls controls;
  Keyboard keyboard;
  EXPECT_EQ(controls.update(keyboard.sample()), 0);

  // F1 held over many frames, as the window made by the mode change sees it
  // (X hands it the held keys without a press): one switch.
  controls.onKeyDown(keyEvent(SDLK_F1));
  keyboard.keys[SDLK_F1] = 1;
  EXPECT_EQ(controls.update(keyboard.sample()), 1);
  for (int frame = 0; frame < 5; ++frame) EXPECT_EQ(controls.update(keyboard.sample()), 0) << frame;
  // The next press switches again, also one that was over before the frame.
  keyboard.keys = {};
  controls.onKeyDown(keyEvent(SDLK_F1));
  EXPECT_EQ(controls.update(keyboard.sample()), 1);
  EXPECT_EQ(controls.update(keyboard.sample()), 0);

  // The pause action stands while its key is held; the menus pace it.
  keyboard.keys[SDLK_ESCAPE] = 1;
  EXPECT_EQ(controls.update(keyboard.sample()), 2);
  EXPECT_EQ(controls.update(keyboard.sample()), 2);
  keyboard.keys = {};
  keyboard.keys[SDLK_PAUSE] = 1;
  EXPECT_EQ(controls.update(keyboard.sample()), 2);
  keyboard.keys = {};

  // Only the bound key switches.
  controls.bindings[kActionFullscreen] = SDLK_F5;
  controls.onKeyDown(keyEvent(SDLK_F1));
  EXPECT_EQ(controls.update(keyboard.sample()), 0);
  controls.onKeyDown(keyEvent(SDLK_F5));
  EXPECT_EQ(controls.update(keyboard.sample()), 1);
}

// A key held across a switch may come to the new window as a new press
// (SDL2 takes its first repeat for one); the next switch waits until the
// keys of both switches have been let go, as SDL or the keyboard itself has
// them, so each is let go once between two switches.
TEST(Controls, AfterASwitchThePressOfAKeyStillHeldSwitchesNothing) {
  struct Case {
    const char* name;
    int32_t heldKey;         // held across the switch by SDL's reckoning (0: none)
    bool heldOnTheKeyboard;  // and on the keyboard itself
  };
  const Case cases[] = {
      {"F1 held, as the classic SDL tells the new window", SDLK_F1, true},
      {"F1 held, of which SDL2 has not told the new window", 0, true},
      {"Return held after left Alt+Return", SDLK_RETURN, false},
      {"keypad Enter held on the keyboard", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Controls controls;
    Keyboard keyboard;
    controls.onKeyDown(keyEvent(SDLK_F1));
    EXPECT_EQ(controls.update(keyboard.sample()), 1) << "the first press switches";
    if (c.heldKey) keyboard.keys[static_cast<size_t>(c.heldKey)] = 1;
    for (int frame = 0; frame < 3; ++frame) {
      InputSample sample = keyboard.sample();
      sample.switchKeysHeld = c.heldOnTheKeyboard;
      controls.onKeyDown(keyEvent(SDLK_F1));  // the key's repeat, taken for a press
      EXPECT_EQ(controls.update(sample), 0) << frame;
      EXPECT_FALSE(controls.takeFullScreenSwitch()) << "nor does left Alt+Return";
    }
    keyboard.keys = {};
    EXPECT_EQ(controls.update(keyboard.sample()), 0) << "let go";
    controls.onKeyDown(keyEvent(SDLK_F1));
    EXPECT_EQ(controls.update(keyboard.sample()), 1) << "a new press switches again";
    EXPECT_FALSE(controls.takeFullScreenSwitch()) << "and only once";
  }
}

TEST(Controls, LeftReleasedOnlyOnTheFrameTheButtonGoesUpAndNeverOnTheFirst) {
  Controls controls;
  Keyboard keyboard;
  controls.buttons = 1;  // as if the button had been down before the program started
  controls.update(keyboard.sample(0));
  EXPECT_FALSE(controls.leftReleased);
  controls.update(keyboard.sample(1));
  EXPECT_FALSE(controls.leftReleased);
  controls.update(keyboard.sample(0));
  EXPECT_TRUE(controls.leftReleased);
  controls.update(keyboard.sample(0));
  EXPECT_FALSE(controls.leftReleased);
}

TEST(Controls, JoystickAxesHaveADeadZoneAndDriveTheMenuKeysOutsideAGame) {
  Controls controls;
  Keyboard keyboard;
  controls.onJoystickEvent(axisEvent(0, -499));
  controls.update(keyboard.sample());
  EXPECT_FALSE(controls.held[kActionLeft]);
  controls.onJoystickEvent(axisEvent(0, -500));
  controls.update(keyboard.sample());
  EXPECT_TRUE(controls.held[kActionLeft]);
  controls.update(keyboard.sample());
  EXPECT_FALSE(controls.held[kActionLeft]) << "a request is cleared once read";

  controls.onJoystickEvent(axisEvent(5, 500));
  controls.update(keyboard.sample());
  EXPECT_TRUE(controls.held[kActionUp]);
  controls.onJoystickEvent(axisEvent(1, 20000));
  controls.update(keyboard.sample());
  EXPECT_TRUE(controls.held[kActionDown]);

  // Buttons below 6 select outside a game; any release ends a magnet.
  SDL_Event button{};
  button.type = SDL_JOYBUTTONDOWN;
  button.jbutton.button = 2;
  controls.onJoystickEvent(button);
  controls.update(keyboard.sample());
  EXPECT_TRUE(controls.held[kActionConfirm]);
  EXPECT_FALSE(controls.held[kActionMagnet]);
  button.jbutton.button = 11;  // pause acts only in a game
  controls.onJoystickEvent(button);
  EXPECT_EQ(controls.update(keyboard.sample()), 0);
}

TEST(Controls, CursorBitmapsMarkBlackWhiteAndTransparentPixels) {
  Uint8 data[72], mask[72];
  Controls::buildCursorBitmaps(Controls::kCursorRows, data, mask);
  auto pixel = [&](int row, int column) {
    const Uint8 bit = static_cast<Uint8>(0x80 >> (column % 8));
    const int byte = row * 3 + column / 8;
    return std::string((mask[byte] & bit) ? ((data[byte] & bit) ? "black" : "white") : "clear");
  };
  EXPECT_EQ(pixel(0, 0), "black");  // the hot spot is the arrow's tip
  EXPECT_EQ(pixel(0, 1), "clear");
  EXPECT_EQ(pixel(2, 1), "white");
  EXPECT_EQ(pixel(10, 10), "black");  // "X.....XXXXX" reaches into the second byte
  EXPECT_EQ(pixel(12, 3), "clear");   // the blank inside "X.X X..X"
  EXPECT_EQ(pixel(18, 8), "black");
  EXPECT_EQ(pixel(23, 0), "clear");
  int black = 0, white = 0;
  for (int row = 0; row < 24; ++row)
    for (int column = 0; column < 24; ++column) {
      black += pixel(row, column) == "black";
      white += pixel(row, column) == "white";
    }
  EXPECT_EQ(black, 47);
  EXPECT_EQ(white, 58);
}

}  // namespace
