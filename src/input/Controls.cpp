#include "input/Controls.h"

#include <cmath>
#include <cstring>

#include "game/PlayerName.h"
#include "platform/HeldKeys.h"
#include "platform/Platform.h"

namespace {
Controls* controls = nullptr;

constexpr int32_t kJoystickDeadZone = 500;
// Buttons 0 to 5 are the magnet in a game and select in the menus, 6 to 9 roll
// the cube (even ones one way, odd ones the other), 10 and on pause the game.
constexpr int kFirstRollButton = 6;
constexpr int kFirstPauseButton = 10;

constexpr uint8_t kButtonLeft = 1;
constexpr uint8_t kButtonRight = 4;

}  // namespace

void Controls::queueTurn(int axis, float direction) {
  if (queuedTurnCount_ >= FrameInput::kMaxJoystickTurns) return;  // more in one frame than a turn queue takes
  queuedTurns_[queuedTurnCount_++] = static_cast<uint8_t>(axis * 2 + (direction < 0.0f ? 1 : 0));
}

FrameInput Controls::takeFrameInput() {
  FrameInput input;
  for (int32_t i = 0; i < 6; ++i)
    if (held[kActionTurnXPlus + i]) input.held = static_cast<uint16_t>(input.held | (1u << i));
  if (held[kActionMagnet]) input.held |= kHeldMagnet;
  if (held[kActionConfirm]) input.held |= kHeldConfirm;
  if (buttons & kButtonLeft) input.held |= kHeldLeftButton;
  if (keyPressed) input.held |= kHeldKeyPressed;
  auto toPixel = [](int32_t v) { return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v)); };
  input.pointerX = toPixel(pointerX);
  input.pointerY = toPixel(pointerY);
  input.joystickTurnCount = queuedTurnCount_;
  for (int32_t i = 0; i < queuedTurnCount_; ++i) input.joystickTurns[i] = queuedTurns_[i];
  queuedTurnCount_ = 0;
  keyPressed = 0;
  return input;
}

// One row of the pointer picture per line.
// clang-format off
const char* const Controls::kCursorRows[24] = {
    "X",
    "XX",
    "X.X",
    "X..X",
    "X...X",
    "X....X",
    "X.....X",
    "X......X",
    "X.......X",
    "X........X",
    "X.....XXXXX",
    "X..X..X",
    "X.X X..X",
    "XX  X..X",
    "X    X..X",
    "     X..X",
    "      X..X",
    "      X..X",
    "       XX",
    "",
    "",
    "",
    "",
    "",
};
// clang-format on

void Controls::buildCursorBitmaps(const char* const rows[24], Uint8 data[72], Uint8 mask[72]) {
  // Black pixels are data 1 with mask 1, white ones data 0 with mask 1.
  std::memset(data, 0, 72);
  std::memset(mask, 0, 72);
  for (int row = 0; row < 24; ++row) {
    const char* text = rows[row];
    for (int column = 0; column < 24 && text[column] != '\0'; ++column) {
      const int byte = row * 3 + column / 8;
      const Uint8 bit = static_cast<Uint8>(0x80 >> (column % 8));
      if (text[column] == 'X') {
        data[byte] |= bit;
        mask[byte] |= bit;
      } else if (text[column] == '.') {
        mask[byte] |= bit;
      }
    }
  }
}

namespace {
SDL_Cursor* makeArrowCursor() {
  Uint8 data[72], mask[72];
  Controls::buildCursorBitmaps(Controls::kCursorRows, data, mask);
  return SDL_CreateCursor(data, mask, 24, 24, 0, 0);
}
}  // namespace

Controls& Controls::instance() {
  if (!controls) controls = new Controls();
  return *controls;
}

Controls* Controls::existing() { return controls; }

void Controls::destroy() {
  delete controls;
  controls = nullptr;
}

void Controls::setPicture(int32_t left, int32_t top, int32_t height) {
  pictureLeft = left;
  pictureTop = top;
  pictureHeight = height;
}

bool Controls::takeFullScreenSwitch() {
  if (!fullScreenKeysLetGo) return false;
  fullScreenKeysLetGo = false;
  return true;
}

void Controls::forgetCursor() {
  cursor = nullptr;
  shownCursor = nullptr;
}

void Controls::restoreCursor() {
  pointerResting = 1;
  int x = 0, y = 0;
  restKnown = platform::pointerOnScreen(x, y);
  restScreenX = x;
  restScreenY = y;
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  if (!cursor) cursor = makeArrowCursor();
  if (cursor) {
    SDL_SetCursor(cursor);
    shownCursor = cursor;
  }
}

Controls::Controls() {
  firstFrame = 1;
  // Without video (logic tests) there is neither cursor nor pointer to read.
  if (SDL_WasInit(SDL_INIT_VIDEO)) {
    cursor = makeArrowCursor();
    if (cursor) {
      SDL_SetCursor(cursor);
      shownCursor = cursor;
    }
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    pointerX = x;
    pointerY = y;
    SDL_GetRelativeMouseState(nullptr, nullptr);
  }
  std::memcpy(bindings, kDefaultBindings, sizeof bindings);
  joystickCount = SDL_WasInit(SDL_INIT_JOYSTICK) ? SDL_NumJoysticks() : 0;
  if (joystickCount > 0) {
    joysticks.resize(static_cast<size_t>(joystickCount));
    for (int32_t i = 0; i < joystickCount; ++i) {
      Joystick& joystick = joysticks[static_cast<size_t>(i)];
      joystick.handle = SDL_JoystickOpen(i);
      joystick.axisCount = joystick.handle ? SDL_JoystickNumAxes(joystick.handle) : 0;
    }
    SDL_JoystickEventState(SDL_ENABLE);
  }
}

Controls::~Controls() {
  if (!joysticks.empty()) {
    SDL_JoystickEventState(SDL_IGNORE);
    for (const Joystick& joystick : joysticks)
      if (joystick.handle) SDL_JoystickClose(joystick.handle);
    joysticks.clear();
  }
  if (cursor && SDL_WasInit(SDL_INIT_VIDEO)) SDL_FreeCursor(cursor);
  cursor = nullptr;
  text.clear();
}

bool Controls::down(const InputSample& sample, int32_t code) {
  return sample.keys && code >= 0 && code < sample.keyCount && sample.keys[code] != 0;
}

Controls::Request Controls::update() {
  InputSample sample;
  int keyCount = 0;
  sample.keys = SDL_GetKeyState(&keyCount);
  sample.keyCount = keyCount;
  int x = pointerX + pictureLeft, y = pointerY + pictureTop;
  uint8_t mask = 0;
  if (SDL_WasInit(SDL_INIT_VIDEO)) mask = static_cast<uint8_t>(SDL_GetMouseState(&x, &y));
  sample.pointerX = x;
  sample.pointerY = y;
  if (pointerResting && (x - pictureLeft != pointerX || y - pictureTop != pointerY)) {
    int screenX = 0, screenY = 0;
    sample.screenKnown = platform::pointerOnScreen(screenX, screenY);
    sample.screenX = screenX;
    sample.screenY = screenY;
  }
  sample.buttons = mask;
  sample.now = SDL_GetTicks();
  if (!fullScreenKeysLetGo)
    sample.switchKeysHeld = platform::anyKeyPhysicallyDown({bindings[kActionFullscreen], SDLK_RETURN, SDLK_KP_ENTER});
  return update(sample);
}

Controls::Request Controls::update(const InputSample& sample) {
  Request result = kNoRequest;
  sampleTime = sample.now;
  for (int32_t i = 0; i < kActionCount; ++i) held[i] = down(sample, bindings[i]) ? 1 : 0;
  if (down(sample, SDLK_KP_ENTER)) held[kActionConfirmAlt] = 1;
  if (down(sample, SDLK_LALT)) held[kActionAltModifier] = 1;

  if (down(sample, SDLK_ESCAPE) || down(sample, bindings[kActionPause]) || joyPause) {
    result = kPauseHeld;
    joyPause = 0;
  }
  // A press, not the held state: the new window of the mode change finds the
  // key still down (X reports the held keys to it, without a press event), and
  // the held state would switch straight back for as long as it is held.
  if (!sample.switchKeysHeld && !down(sample, bindings[kActionFullscreen]) && !down(sample, SDLK_RETURN) &&
      !down(sample, SDLK_KP_ENTER))
    fullScreenKeysLetGo = true;
  if (fullscreenPressed) {
    if (takeFullScreenSwitch()) result = kToggleFullscreen;
    fullscreenPressed = 0;
  }

  previousPointerX = pointerX;
  previousPointerY = pointerY;
  pointerX = sample.pointerX - pictureLeft;
  pointerY = sample.pointerY - pictureTop;
  if (pointerResting && (pointerX != previousPointerX || pointerY != previousPointerY)) {
    // Moved on the screen: a real move, seen as one. Otherwise the window
    // moved (or SDL learnt where the pointer lies in it): no move at all.
    // Without a screen position to compare, only the first change is the window's.
    const bool moved =
        sample.screenKnown && restKnown && (sample.screenX != restScreenX || sample.screenY != restScreenY);
    if (!moved) {
      previousPointerX = pointerX;
      previousPointerY = pointerY;
    }
    if (moved || !restKnown || !sample.screenKnown) pointerResting = 0;
  }
  leftReleased = (buttons & kButtonLeft) && !(sample.buttons & kButtonLeft) && !firstFrame ? 1 : 0;

  if ((sample.buttons & kButtonRight) || joyMagnet) held[kActionMagnet] = 1;
  uint8_t* const requests[5] = {&joySelect, &joyUp, &joyDown, &joyLeft, &joyRight};
  for (int i = 0; i < 5; ++i) {
    if (*requests[i]) {
      held[kActionConfirm + i] = 1;
      *requests[i] = 0;
    }
  }
  buttons = sample.buttons;

  if (cubeInPlay) {
    if (cursor != shownCursor && cursor && SDL_WasInit(SDL_INIT_VIDEO)) {
      SDL_SetCursor(cursor);
      shownCursor = cursor;
    }
  }
  firstFrame = 0;
  return result;
}

void Controls::onKeyDown(const SDL_KeyboardEvent& event) {
  const int32_t key = event.keysym.sym;
  lastKey = key;
  keyPressed = 1;
  if (key == bindings[kActionFullscreen]) fullscreenPressed = 1;
  if (!textEntryActive) return;
  if (key == SDLK_DELETE || key == SDLK_BACKSPACE) {
    if (!text.empty()) text.pop_back();
    return;
  }
  const bool leftAlt = (event.keysym.mod & KMOD_LALT) != 0 || held[kActionAltModifier];
  if ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && !leftAlt) {
    // A name of blanks would stand in the table as no name at all.
    if (PlayerName::hasVisibleCharacter(text)) textEntryActive = 0;
    return;
  }
  if (static_cast<int32_t>(text.size()) >= textMaxLength) return;
  const char c = keyToChar(key, (event.keysym.mod & KMOD_SHIFT) != 0);
  if (PlayerName::isTypeable(c)) text.push_back(c);
}

void Controls::startTextEntry(int32_t maxLength) {
  text.clear();
  textMaxLength = maxLength;
  textEntryActive = 1;
}

void Controls::onJoystickEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_JOYBUTTONUP:
      joyMagnet = 0;
      break;
    case SDL_JOYBUTTONDOWN:
      onJoystickButton(event.jbutton.button);
      break;
    case SDL_JOYAXISMOTION:
      onJoystickAxis(event.jaxis);
      break;
    default:  // balls and hats do nothing
      break;
  }
}

void Controls::onJoystickButton(int button) {
  const bool inGame = cubeInPlay;
  if (button >= kFirstPauseButton) {
    if (inGame) joyPause = 1;
  } else if (button >= kFirstRollButton) {
    if (inGame) queueTurn(2, button % 2 == 0 ? 1.0f : -1.0f);
  } else if (inGame) {
    joyMagnet = 1;
  } else {
    joySelect = 1;
  }
}

void Controls::onJoystickAxis(const SDL_JoyAxisEvent& motion) {
  const int32_t value = motion.value;
  const int axis = motion.axis;
  const int which = motion.which;
  if (which >= 0 && which < joystickCount && axis < kJoystickAxesKept)
    joysticks[static_cast<size_t>(which)].axes[axis] = value;
  if (std::abs(value) < kJoystickDeadZone) return;
  if (cubeInPlay) {
    // The first stick turns about y and x, the second the other way round; axis 3 rolls.
    const float d = value > 0 ? 1.0f : -1.0f;
    switch (axis) {
      case 0:
        queueTurn(1, -d);
        break;
      case 1:
        queueTurn(0, -d);
        break;
      case 3:
        queueTurn(2, -d);
        break;
      case 4:
        queueTurn(1, d);
        break;
      case 5:
        queueTurn(0, d);
        break;
      default:
        break;
    }
  } else {
    moveInMenuByAxis(axis, value);
  }
}

void Controls::moveInMenuByAxis(int axis, int32_t value) {
  // The second stick's axes (4 and 5) point the other way.
  switch (axis) {
    case 0:
      joyLeft = value < 0;
      joyRight = value > 0;
      break;
    case 1:
      joyUp = value < 0;
      joyDown = value > 0;
      break;
    case 4:
      joyLeft = value > 0;
      joyRight = value < 0;
      break;
    case 5:
      joyUp = value > 0;
      joyDown = value < 0;
      break;
    default:
      break;
  }
}
