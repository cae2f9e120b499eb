#pragma once
// Re-plays a recorded game through the rules and tells whether it reaches
// what it claims: the same hash at every checkpoint, the same score, level
// and ticks at its end.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/Replay.h"
#include "game/ShapeGeometry.h"

struct ReplayVerdict {
  bool reproduced = false;
  // What the re-play reached.
  int32_t score = 0;
  int32_t level = 0;
  uint32_t ticks = 0;
  uint64_t finalHash = 0;  // the state after the last frame
  // Why not, when not: the first checkpoint that differs, or the claim.
  std::string reason;
};

// `shapes` must be the shapes of the data the replay names (its dataHash);
// a replay of other rules or other data is not re-played at all.
ReplayVerdict verifyReplay(const Replay& replay, std::shared_ptr<const std::vector<ShapeGeometry>> shapes,
                           uint64_t dataHash);
