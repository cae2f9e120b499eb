#pragma once
// The replay checker's work on one upload, apart from its process: the
// bytes read under limits fit for the largest body the server takes, the
// facts of the file, and a re-play through the rules library the game uses.
// vexa-replay-check runs it on its stdin; the fuzz target runs it in-process.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "CheckerAnswer.h"
#include "game/Replay.h"
#include "game/ShapeGeometry.h"

namespace scores_server {

// The largest replay the server takes.
inline constexpr size_t kMaxReplayUploadBytes = 262144;

// What the reader holds an upload to: a 256 KB file, its frames' data
// inflated to at most 16 MiB, at most 8 Mi frames (more than two hours at
// 1,000 frames a second), so that one replay in memory stays well inside
// the checker's 256 MB.
ReplayLimits uploadLimits();

// The shapes this checker re-plays with, and the hash of their file.
struct CheckerData {
  std::shared_ptr<const std::vector<ShapeGeometry>> shapes;
  uint64_t dataHash = 0;
};

// The outcome for one upload. `frameBudget` re-plays only that many frames
// (the fuzz target's bound on a run; the checker re-plays them all).
CheckOutcome checkReplayBytes(std::string_view bytes, const CheckerData& data,
                              size_t frameBudget = std::numeric_limits<size_t>::max());

}  // namespace scores_server
