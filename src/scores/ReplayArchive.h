#pragma once
// The folder of kept replays (platform::replaysFolder): every game the player
// plays is written there, and the folder is pruned at once. The replays of
// the games in the high-score table stay; of the other games the newest
// kReplaysKeptBesideTheTable. A replay that cannot be written costs the
// replay only: one line in the log, and the game goes on.
//
// A replay's name tells the game apart at a glance and orders the folder:
// "20270104-031522-hard-1568693.vexareplay" (the end of the game in UTC, the
// difficulty, the score), with "-2", "-3" ... after the score for the second
// and later game ending in the same second.
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "game/Replay.h"

class HighScoreTable;

constexpr size_t kReplaysKeptBesideTheTable = 20;

// One place of the high-score table: its game's replay is kept.
struct KeptScore {
  int32_t difficulty = 0;
  int32_t score = 0;
};

// The ten places of each difficulty.
std::vector<KeptScore> tableScores(const HighScoreTable& table);

// Writes `replay` atomically into `folder` (made, with its parents, if
// missing) under a new name for a game ended at `now`, then prunes the
// folder, keeping the replays of `table`'s places. True when the replay is
// in the folder (a replay that could not be pruned away is only logged).
// Never throws.
bool saveReplay(const std::string& folder, const Replay& replay, std::time_t now, const std::vector<KeptScore>& table);
