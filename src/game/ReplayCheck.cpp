/*
 * Plays a record through a fresh Game and compares what comes out with what the record says.
 * Records of other rules or other data are turned away before a Game is built. The frames then run
 * in order, each after the settings changes due by then, and the state is hashed wherever a
 * checkpoint stands. The first difference ends the run and becomes the verdict's reason;
 * reproduced turns true only after the final figures agree too.
 */
#include "game/ReplayCheck.h"

#include <cinttypes>
#include <cstdio>

#include "game/Game.h"

namespace {
std::string printed(const char* format, auto... values) {
  char line[256];
  std::snprintf(line, sizeof line, format, values...);
  return line;
}
}  // namespace

ReplayVerdict verifyReplay(const Replay& replay, std::shared_ptr<const std::vector<ShapeGeometry>> shapes,
                           uint64_t dataHash) {
  ReplayVerdict verdict;
  if (replay.rulesVersion != kRulesVersion) {
    verdict.reason = printed("recorded with rules version %" PRIu32 ", these are version %" PRIu32, replay.rulesVersion,
                             kRulesVersion);
    return verdict;
  }
  if (replay.dataHash != dataHash) {
    verdict.reason = "recorded with other shapes (data/objects.dat differs)";
    return verdict;
  }
  // A null pointer counts as no shapes, so it ends in the verdict below and never reaches the
  // Game.
  const size_t shapeCount = shapes ? shapes->size() : 0;
  if (shapeCount < static_cast<size_t>(kMinimumShapes)) {
    verdict.reason = "fewer than six shapes to play with";
    return verdict;
  }
  GameSetup setup;
  setup.seed = replay.seed;
  setup.difficulty = replay.difficulty;
  setup.start = replay.start;
  setup.settings = replay.settings;
  setup.shapes = std::move(shapes);
  setup.dataHash = dataHash;
  setup.record = false;
  Game game(setup);

  size_t nextChange = 0;
  size_t nextCheckpoint = 0;
  const std::vector<ReplayCheckpoint>& checkpoints = replay.checkpoints;
  const size_t frames = replay.frames.size();
  for (size_t i = 0; i < frames; ++i) {
    // Several changes at one frame go in by list order, so the last one wins. A change at
    // frames.size() has no frame left to act on and is not applied.
    while (nextChange < replay.settingsChanges.size() && replay.settingsChanges[nextChange].frame <= i)
      game.changeSettings(replay.settingsChanges[nextChange++].settings);
    // Tested before the frame is played, so a game that ends in its last frame passes: over in
    // frame 99 of 100 is fine, over in frame 98 is refused at i = 99.
    if (game.phase() == GamePhase::kGameOver) {
      verdict.reason = printed("the game was over at frame %zu, but the record goes on to frame %zu", i, frames);
      return verdict;
    }
    const ReplayFrame& frame = replay.frames[i];
    game.advance(frame.ms, frame.input);
    // Only an exact match moves nextCheckpoint on. A checkpoint that no frame matches holds it in
    // place, and the test after the loop reports it.
    while (nextCheckpoint < checkpoints.size() && checkpoints[nextCheckpoint].frame == i) {
      const uint64_t hash = game.stateHash();
      if (hash != checkpoints[nextCheckpoint].stateHash) {
        verdict.reason =
            printed("diverged by frame %zu (checkpoint %zu, game tick %d)", i, nextCheckpoint + 1, game.gameTicks());
        verdict.score = game.score();
        verdict.level = game.level();
        return verdict;
      }
      ++nextCheckpoint;
    }
  }
  const Replay reached = game.finishedRecord();
  verdict.score = reached.score;
  verdict.level = reached.level;
  verdict.ticks = reached.ticks;
  verdict.finalHash = game.phase() == GamePhase::kGameOver ? game.endStateHash() : game.stateHash();
  if (nextCheckpoint < checkpoints.size()) {
    verdict.reason = printed("checkpoint %zu lies past the last frame", nextCheckpoint + 1);
    return verdict;
  }
  if (verdict.score != replay.score || verdict.level != replay.level || verdict.ticks != replay.ticks) {
    verdict.reason = printed("claims score %d, level %d, %" PRIu32 " ticks; the re-play reached %d, %d, %" PRIu32,
                             replay.score, replay.level, replay.ticks, verdict.score, verdict.level, verdict.ticks);
    return verdict;
  }
  verdict.reproduced = true;
  return verdict;
}
