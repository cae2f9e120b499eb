#pragma once
// A recorded game: how it started, every frame's time and input, a hash of
// the rule state every few hundred ticks, and what the game claims it
// reached. The format is written down in docs/replay-format.md.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/FrameInput.h"

struct ReplayFrame {
  uint16_t ms = 0;  // the frame's time step in whole milliseconds
  FrameInput input;
};

// New settings in force from frame `frame` on (before it is played).
struct ReplaySettingsChange {
  uint32_t frame = 0;
  RulesSettings settings;
};

// The rule state's hash after frame `frame` was played.
struct ReplayCheckpoint {
  uint32_t frame = 0;
  uint64_t stateHash = 0;
};

enum class ReplayStart : uint8_t { kNewGame = 0, kTutorial = 1 };

struct Replay {
  static constexpr size_t kMaxSeedTokenBytes = 1024;

  uint32_t rulesVersion = 0;
  uint64_t dataHash = 0;  // of every data file the rules read
  uint64_t seed = 0;
  uint8_t difficulty = 0;  // 0..2
  ReplayStart start = ReplayStart::kNewGame;
  RulesSettings settings;  // in force at the start
  // Where the seed came from: empty for one of the game's own, else the
  // score server's signed token, kept as it was received.
  std::string seedToken;  // at most kMaxSeedTokenBytes
  std::vector<ReplayFrame> frames;
  // In frame order (several at one frame are taken in turn), frame at most
  // frames.size().
  std::vector<ReplaySettingsChange> settingsChanges;
  // In frame order, at most one a frame, frame below frames.size().
  std::vector<ReplayCheckpoint> checkpoints;
  // The claim: what the game reached when it ended.
  int32_t score = 0;
  int32_t level = 0;
  uint32_t ticks = 0;  // whole time units of the game
};

// Bounds a reader holds a file to; the defaults fit any game a player can play.
struct ReplayLimits {
  size_t maxFileBytes = 8u << 20;
  size_t maxFrames = 8u << 20;
  // The frames' data once inflated: the file stores it compressed.
  size_t maxInflatedBytes = 64u << 20;
};
