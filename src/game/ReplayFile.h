#pragma once
// The replay file: a recorded game as bytes and back. The layout is written
// down in docs/replay-format.md. The reader takes any bytes at all (a damaged
// download, a hostile upload) and either gives the replay or says in one line
// why not; it never allocates more than the limits allow.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "game/Replay.h"

constexpr uint16_t kReplayFormatVersion = 1;
// A file name ending the game gives its replays.
constexpr const char* kReplayFileExtension = ".vexareplay";

struct ReplayReadResult {
  std::optional<Replay> replay;  // set when the file was read
  std::string error;             // else why not, one line

  bool ok() const { return replay.has_value(); }
};

// Why `replay` breaks a rule every reader holds a file to (a difficulty out of
// range, a frame of 0 ms, unknown held bits, checkpoints out of order ...);
// empty when it breaks none.
std::string replayFault(const Replay& replay, const ReplayLimits& limits = {});

// The file's bytes; empty when replayFault finds a fault (such a file would be
// refused by every reader, so none is written).
std::string encodeReplay(const Replay& replay);

ReplayReadResult decodeReplay(std::string_view bytes, const ReplayLimits& limits = {});
