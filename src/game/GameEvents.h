#pragma once
// What a frame of the rules asks of the rest of the game: sounds and the
// moments the background and the music answer. The rules never play or draw
// anything themselves; the game turns these into audio and pictures.
#include <cstdint>
#include <vector>

enum class GameSound : uint8_t { kMultihit, kClick, kHit, kMiss, kAligned, kDrop, kLevelUp, kGameOverMan };

struct GameEvent {
  enum class Kind : uint8_t {
    kPlay,        // sound: may overlap itself
    kPlayIfFree,  // sound: only while it is not playing already
    kLoopIfFree,  // sound: looped until halted, only while not playing already
    kHalt,        // sound: cut
    kLevelUp,     // a level after the first began
    kMultiplier,  // the second hit in a row: the multiplier starts
    kGameOver,    // life ran out; the game-over phase begins
  };
  Kind kind = Kind::kPlay;
  GameSound sound = GameSound::kClick;  // for the sound kinds

  bool operator==(const GameEvent&) const = default;
};

using GameEvents = std::vector<GameEvent>;
