// The game's record of itself and the hash of its state.
#include <cstring>

#include "game/Game.h"

namespace {
// FNV-1a, 64 bits: small, well known, and the same on every machine.
class StateHash {
 public:
  // The bytes go in as they lie in memory, so T must have no padding, whose contents are not
  // fixed. Values that compare equal can still hash apart: 0.0f and -0.0f differ in their sign
  // bit.
  template <typename T>
  void add(const T& value) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    for (unsigned char b : bytes) hash_ = (hash_ ^ b) * 0x100000001b3ull;
  }
  void add(const Vec3& v) {
    add(v.x);
    add(v.y);
    add(v.z);
  }
  void add(const Quaternion& q) {
    add(q.w);
    add(q.x);
    add(q.y);
    add(q.z);
  }
  uint64_t value() const { return hash_; }

 private:
  uint64_t hash_ = 0xcbf29ce484222325ull;
};

// Precondition: incoming.shape points to a shape, and the other four fragment lists are at least
// as long as fragmentPositions, whose size drives the loop.
void addShape(StateHash& h, const IncomingShape& incoming) {
  h.add(incoming.face);
  h.add(incoming.path);
  const FlyingShape& s = *incoming.shape;
  h.add(s.distance);
  h.add(s.picture);
  h.add(s.orientation);
  h.add(s.position);
  h.add(s.aligned);
  h.add(s.locked);
  h.add(s.exploding);
  h.add(s.checkFrames);
  for (size_t i = 0; i < s.fragmentPositions.size(); ++i) {
    h.add(s.fragmentPositions[i]);
    h.add(s.fragmentVelocities[i]);
    h.add(s.fragmentOrientations[i]);
    h.add(s.fragmentSpins[i]);
    h.add(s.fragmentDone[i]);
  }
}
}  // namespace

void Game::recordFrame(uint16_t ms, const FrameInput& input) {
  // The record ends with the game: what follows the game over decides nothing.
  if (!recording_ || phase_ == GamePhase::kGameOver) return;
  record_.frames.push_back({ms, input});
}

// FNV-1a depends on order, so adding, dropping or moving a field here changes the hashes, and
// checkpoints recorded before then no longer match.
uint64_t Game::stateHash() const {
  StateHash h;
  h.add(static_cast<uint8_t>(phase_));
  h.add(random_.state());
  h.add(cosmetic_.state());
  h.add(clockMs_);
  h.add(frames_);
  h.add(score_);
  h.add(level_);
  h.add(life_);
  h.add(gameTicks_);
  h.add(tickFraction_);
  h.add(tickFlag_);
  h.add(spawnTimer_);
  for (int32_t pick : facePicks_) h.add(pick);
  h.add(levelEnding_);
  h.add(nextLevelScore_);
  h.add(comboTimer_);
  h.add(comboCount_);
  h.add(gameOverTimer_);
  h.add(tutorialStep_);
  h.add(tutorialTimer_);
  h.add(tutorialStepDone_);
  h.add(keyLatch_);
  h.add(dragging_);
  h.add(anchorX_);
  h.add(anchorY_);
  h.add(dragTime_);
  h.add(cube_.current);
  h.add(cube_.dragBase);
  h.add(cube_.animStart);
  h.add(cube_.animTarget);
  for (float pending : cube_.stepQueue) h.add(pending);
  h.add(cube_.progress);
  h.add(cube_.dragging);
  h.add(cube_.animating);
  // The count goes in ahead of the shapes, so the hash also tells where the list ends. The flag
  // before nextShape_ does the same for a shape that may be absent.
  h.add(flyingShapes_.size());
  for (const IncomingShape& incoming : flyingShapes_) addShape(h, incoming);
  h.add(nextShape_.has_value());
  if (nextShape_) addShape(h, *nextShape_);
  for (const MultiplierSign& sign : multiplierSigns_) {
    h.add(sign.x);
    h.add(sign.y);
    h.add(sign.life);
  }
  return h.value();
}

// Works on a copy, so record_ keeps its own checkpoints. With 500 frames and the last checkpoint
// at 400, one at frame 499 is added; if 499 has one already, 499 + 1 < 500 fails and none is.
Replay Game::finishedRecord() const {
  Replay replay = record_;
  replay.score = score_;
  replay.level = level_;
  const bool over = phase_ == GamePhase::kGameOver;
  // After the game over the ticks come from endTicks_ and the hash from endHash_, so the claim
  // does not hang on what the live fields hold by then.
  const int32_t ticks = over ? endTicks_ : gameTicks_;
  replay.ticks = static_cast<uint32_t>(ticks < 0 ? 0 : ticks);
  // The state at the end, so that a re-play that reaches the claim by another way is still told apart.
  if (!replay.frames.empty() &&
      (replay.checkpoints.empty() || replay.checkpoints.back().frame + 1 < replay.frames.size()))
    replay.checkpoints.push_back({static_cast<uint32_t>(replay.frames.size() - 1), over ? endHash_ : stateHash()});
  return replay;
}
