#pragma once
// What the rules of a game are told about one frame: the player's actions,
// never key codes or device state, so that a recorded game re-plays the same
// anywhere. The input devices fill it in; a replay stores it.
#include <cstdint>

// Bits of FrameInput::held.
enum HeldAction : uint16_t {
  kHeldTurnXPlus = 1u << 0,  // quarter turns while held, one axis at a time
  kHeldTurnXMinus = 1u << 1,
  kHeldTurnYPlus = 1u << 2,
  kHeldTurnYMinus = 1u << 3,
  kHeldRollPlus = 1u << 4,
  kHeldRollMinus = 1u << 5,
  kHeldMagnet = 1u << 6,      // pulls an aligned shape in
  kHeldConfirm = 1u << 7,     // ends the game-over sign early
  kHeldLeftButton = 1u << 8,  // drags the cube while held
  kHeldKeyPressed = 1u << 9,  // a key went down this frame (the tutorial's "any key")
  kHeldAll = (1u << 10) - 1,
};

struct FrameInput {
  static constexpr int32_t kMaxJoystickTurns = 4;

  uint16_t held = 0;                   // HeldAction bits
  int16_t pointerX = 0, pointerY = 0;  // in picture pixels from its top-left corner
  // Quarter turns a joystick asked for this frame, in order: axis 0 (x),
  // 1 (y) or 2 (roll) times 2, plus 1 for the negative direction.
  uint8_t joystickTurnCount = 0;  // 0..kMaxJoystickTurns
  uint8_t joystickTurns[kMaxJoystickTurns] = {};

  bool operator==(const FrameInput& other) const;
};

// The settings the rules read, fixed at a game's start and changed only
// between frames (the pause menu, a new window).
struct RulesSettings {
  float sensitivity = 3.0f;     // trackball gain
  int32_t snapPause = 250;      // ms a held pointer rests before the cube snaps
  int32_t pictureHeight = 480;  // pixels; the trackball is centred on the square play area

  bool operator==(const RulesSettings& other) const = default;
};

inline bool FrameInput::operator==(const FrameInput& other) const {
  if (held != other.held || pointerX != other.pointerX || pointerY != other.pointerY ||
      joystickTurnCount != other.joystickTurnCount)
    return false;
  for (int32_t i = 0; i < joystickTurnCount && i < kMaxJoystickTurns; ++i)
    if (joystickTurns[i] != other.joystickTurns[i]) return false;
  return true;
}
