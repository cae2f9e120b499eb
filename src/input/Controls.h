#pragma once
// All player input: the keyboard state mapped onto sixteen rebindable
// actions, the pointer, typed text for the high-score name, joysticks, the
// cursor, and key names for the key-binding menu. Polled once per frame by
// Controls::update; a game takes it as the rules' FrameInput, and the rules
// themselves turn the cube with it.
#include <SDL/SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/FrameInput.h"

// Indexes of Controls::bindings and Controls::held.
enum Action : int {
  kActionTurnXPlus = 0,   // w; menus: up
  kActionTurnXMinus = 1,  // s; menus: down
  kActionTurnYPlus = 2,   // a; menus: left
  kActionTurnYMinus = 3,  // d; menus: right
  kActionRollPlus = 4,    // q
  kActionRollMinus = 5,   // e
  kActionMagnet = 6,      // space (and the right button)
  kActionConfirm = 7,     // return
  kActionUp = 8,
  kActionDown = 9,
  kActionLeft = 10,
  kActionRight = 11,
  kActionFullscreen = 12,   // F1
  kActionPause = 13,        // pause (Escape always acts too)
  kActionConfirmAlt = 14,   // keypad enter
  kActionAltModifier = 15,  // left alt: blocks confirm while held
  kActionCount = 16,
};

// One frame's raw input; Controls::update samples it from SDL, tests build it.
struct InputSample {
  const Uint8* keys = nullptr;  // key-down flags indexed by SDL key code
  int32_t keyCount = 0;
  int32_t pointerX = 0, pointerY = 0;  // in window pixels
  uint8_t buttons = 0;                 // 1 left, 2 middle, 4 right
  uint32_t now = 0;                    // tick time in ms
  // Where the pointer is on the screen, when the platform could tell (asked
  // only while the pointer rests on a new window and its window position changed).
  bool screenKnown = false;
  int32_t screenX = 0, screenY = 0;
  // The full-screen key, Return or keypad Enter is down on the keyboard
  // itself (asked of X only while a switch waits for them to be let go).
  bool switchKeysHeld = false;
};

class Controls {
 public:
  static Controls& instance();
  static Controls* existing();
  static void destroy();

  Controls();
  ~Controls();
  Controls(const Controls&) = delete;
  Controls& operator=(const Controls&) = delete;

  // What one update asks of the main loop. The values are those the main loop
  // has always compared with, so a plain int32_t still reads them.
  enum Request : int32_t {
    kNoRequest = 0,
    kToggleFullscreen = 1,  // once per press of its key, however long it is held
    kPauseHeld = 2,         // Escape or the pause action, while its key is held
  };
  Request update();
  // The same, from a given sample.
  Request update(const InputSample& sample);
  void onKeyDown(const SDL_KeyboardEvent& event);
  void onJoystickEvent(const SDL_Event& event);
  std::string textCopy() const { return text; }
  static std::string keyName(int32_t code);
  // 0 when the key types nothing.
  static char keyToChar(int32_t code, bool shift);
  // The 24 × 24 arrow: 24 rows of 24 characters, "X" black, "." white, others transparent.
  static const char* const kCursorRows[24];
  // SDL's cursor bitmaps (3 bytes a row, most significant bit first) for such rows.
  static void buildCursorBitmaps(const char* const rows[24], Uint8 data[72], Uint8 mask[72]);
  // Binds `key` to `action`. An action that had the key takes the one `action`
  // had, so that no key ever drives two actions.
  void bindKey(int32_t action, int32_t key);
  // Starts the high-score name entry: an empty text of at most maxLength characters.
  void startTextEntry(int32_t maxLength);
  // The frame's input for the rules: the held actions, the pointer and the
  // joystick's turns. The turns and the key press are taken: the next frame
  // starts without them.
  FrameInput takeFrameInput();
  // The player's cube is in play (set by the game each frame): the joystick
  // turns it instead of moving through the menus.
  bool cubeInPlay = false;

  // In Action order.
  static constexpr int32_t kDefaultBindings[kActionCount] = {
      SDLK_w,  SDLK_s,    SDLK_a,    SDLK_d,     SDLK_q,  SDLK_e,     SDLK_SPACE,    SDLK_RETURN,
      SDLK_UP, SDLK_DOWN, SDLK_LEFT, SDLK_RIGHT, SDLK_F1, SDLK_PAUSE, SDLK_KP_ENTER, SDLK_LALT};

  int32_t lastKey = 0;
  uint8_t textEntryActive = 0;
  int32_t textMaxLength = 0;
  std::string text;
  uint8_t keyPressed = 0;
  uint8_t fullscreenPressed = 0;  // the full-screen key went down since the last update
  // One switch of the full-screen mode per press: after a switch the next
  // waits until the full-screen key, Return and keypad Enter have all been
  // seen up, by SDL and on the keyboard itself. The new mode's window finds a
  // held key still down; SDL2 (under sdl12-compat) is not told of it and
  // takes its first repeat for a new press.
  // True, and the wait begins, when a switch may be made now.
  bool takeFullScreenSwitch();
  SDL_Cursor* cursor = nullptr;
  int32_t pointerX = 0, pointerY = 0;
  uint8_t buttons = 0;  // 1 left, 2 middle, 4 right
  int32_t previousPointerX = 0, previousPointerY = 0;
  uint8_t leftReleased = 0;
  static constexpr int32_t kDefaultSnapPause = 250;  // ms
  int32_t snapPause = kDefaultSnapPause;
  static constexpr float kDefaultSensitivity = 3.0f;
  float sensitivity = kDefaultSensitivity;  // trackball gain
  // Where the game's picture lies in the window: all of a window, and in full
  // screen a centred part with bars beside it. The pointer is kept in the
  // picture's pixels, from its top-left corner, so that the menus and the
  // trackball find what is drawn under it whatever the window.
  int32_t pictureLeft = 0, pictureTop = 0;
  int32_t pictureHeight = 480;
  // The picture the pointer is measured in (the rules centre the trackball
  // on the square play area at its left).
  void setPicture(int32_t left, int32_t top, int32_t height);
  uint8_t joyMagnet = 0, joyPause = 0, joySelect = 0, joyUp = 0, joyDown = 0, joyLeft = 0, joyRight = 0;
  static constexpr int32_t kJoystickAxesKept = 10;  // the axes whose last values are kept
  struct Joystick {
    SDL_Joystick* handle = nullptr;
    int32_t axisCount = 0;
    int32_t axes[kJoystickAxesKept] = {};
  };
  int32_t joystickCount = 0;
  std::vector<Joystick> joysticks;      // one per joystick SDL reported at start
  int32_t bindings[kActionCount] = {};  // SDL key codes; kDefaultBindings until user.xml or the menu rebinds
  uint8_t held[kActionCount] = {};
  uint8_t firstFrame = 1;
  uint32_t sampleTime = 0;  // tick time (ms) of the last update's input sample

  // SDL frees the current cursor with its video subsystem, so a mode change
  // forgets ours first and makes it again on the new window.
  void forgetCursor();
  // Called once a new window is up. Besides the cursor, the pointer is taken
  // as resting: the window moved under it, so its position in the window
  // changes though the player did not move it. Until it leaves its place on
  // the screen, previousPointerX/Y follow pointerX/Y and nothing sees a move.
  void restoreCursor();
  uint8_t pointerResting = 0;
  bool restKnown = false;  // the screen position below was known when the window came up
  int32_t restScreenX = 0, restScreenY = 0;

 private:
  // Steps of onJoystickEvent.
  void onJoystickButton(int button);
  void onJoystickAxis(const SDL_JoyAxisEvent& motion);
  // A quarter turn of the cube for the next frame's input.
  void queueTurn(int axis, float direction);
  void moveInMenuByAxis(int axis, int32_t value);
  static bool down(const InputSample& sample, int32_t code);
  SDL_Cursor* shownCursor = nullptr;  // the cursor last handed to SDL
  bool fullScreenKeysLetGo = true;
  uint8_t queuedTurns_[FrameInput::kMaxJoystickTurns] = {};
  uint8_t queuedTurnCount_ = 0;
};
