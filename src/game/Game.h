#pragma once
// One running game, from its start to its end, as a value: the cube, the
// shapes in flight, the multiplier signs, score, level, life, the combo, the
// tutorial's scripted game and the game over. It is advanced one frame at a
// time with the frame's milliseconds and the player's actions, reports what
// the rest of the game must do as events, and records itself, so that the
// same seed and the same frames give the same game, bit for bit, anywhere.
// Nothing here draws, plays, reads a file or asks the system for anything.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/CubeOrientation.h"
#include "game/FlyingShape.h"
#include "game/FrameInput.h"
#include "game/GameEvents.h"
#include "game/GameRules.h"
#include "game/Random.h"
#include "game/Replay.h"
#include "game/ShapeGeometry.h"

// Changes whenever a change to the rules would play a recorded game otherwise.
constexpr uint32_t kRulesVersion = 1;

// A game needs six different pictures for the sides of its cube.
constexpr int32_t kMinimumShapes = 6;
constexpr int32_t kMaximumShapes = 20;

enum class GamePhase : uint8_t {
  kPlaying,        // a level is running
  kLevelComplete,  // its threshold was passed; the shapes still in flight clear first
  kGameOver,       // life ran out: the shapes blow apart, the sign shows
  kTutorial,       // the tutorial's scripted pages, then an ordinary game
};

struct GameSetup {
  uint64_t seed = 0;
  int32_t difficulty = 0;  // 0..2; others are brought into that range
  ReplayStart start = ReplayStart::kNewGame;
  RulesSettings settings;
  // The shapes of data/objects.dat, kMinimumShapes to kMaximumShapes of them,
  // and the hash of that file (recorded, so a replay names the data it needs).
  std::shared_ptr<const std::vector<ShapeGeometry>> shapes;
  uint64_t dataHash = 0;
  std::string seedToken;
  bool record = true;  // keep every frame in record()
};

class Game {
 public:
  // The setup must hold at least kMinimumShapes shapes (the caller checks).
  explicit Game(const GameSetup& setup);
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  // One frame of `ms` milliseconds (at least 1) with its input. The events
  // it raised are in events() until the next call.
  void advance(uint16_t ms, const FrameInput& input);
  const GameEvents& events() const { return events_; }
  // New settings from the next frame on (a new window, the pause menu).
  void changeSettings(const RulesSettings& settings);

  // The record so far: every frame since the start, up to the game over.
  // The claim (score, level, ticks) and a last checkpoint are filled in.
  Replay finishedRecord() const;
  const Replay& record() const { return record_; }
  // A hash of everything the rules will read again.
  uint64_t stateHash() const;
  // The hash as the game ended (after the frame that lost it); the state
  // hash itself while the game runs.
  uint64_t endStateHash() const { return phase_ == GamePhase::kGameOver ? endHash_ : stateHash(); }
  // Frames advanced so far.
  uint32_t frameCount() const { return frames_; }

  GamePhase phase() const { return phase_; }
  bool cubeInPlay() const { return phase_ != GamePhase::kGameOver; }
  int32_t difficulty() const { return difficulty_; }
  int32_t score() const { return score_; }
  int32_t level() const { return level_; }
  int32_t life() const { return life_; }
  int32_t gameTicks() const { return gameTicks_; }
  int32_t comboCount() const { return comboCount_; }
  int32_t nextLevelScore() const { return nextLevelScore_; }
  float gameOverTimer() const { return gameOverTimer_; }
  const std::string& scoreText() const { return scoreText_; }
  const CubeOrientation& cube() const { return cube_; }
  const std::deque<IncomingShape>& flyingShapes() const { return flyingShapes_; }
  const std::deque<MultiplierSign>& multiplierSigns() const { return multiplierSigns_; }
  const std::optional<IncomingShape>& nextShape() const { return nextShape_; }
  // The picture (shape index) on each cube side at this level.
  const int32_t* facePicks() const { return facePicks_; }
  // Counts the levels' picture changes: the drawing rebuilds the cube when it moved.
  uint32_t picturesVersion() const { return picturesVersion_; }
  int32_t tutorialStep() const { return tutorialStep_; }
  bool tutorialStepDone() const { return tutorialStepDone_; }
  uint32_t clockMs() const { return clockMs_; }
  const RulesSettings& settings() const { return settings_; }

  // Scores with a comma before every group of three digits from the right.
  static std::string formatScore(int32_t score);

  // For tests that set up a situation the rules would take long to reach.
  struct TestAccess;

 private:
  // Input rules: the trackball drag and its snap, the key and joystick turns.
  void applyInput(const FrameInput& input);
  void dragCube(const FrameInput& input);
  void turnCubeByKeys(const FrameInput& input);
  // Steps of a frame, in the order they are taken.
  int32_t advanceClock(float timeStep);
  void runDownCombo(float timeStep);
  void fadeSigns(float timeStep);
  void turnCube(float timeStep);
  // The pace is the level's as the frame began: a level that ends in it changes the next frame's.
  bool moveFlyingShapes(float timeStep, int32_t ticks, bool magnet, const LevelPace& pace);
  void countMiss();
  void countHit(float comboWindow);
  bool updateStage(float timeStep, const FrameInput& input);
  void updateTutorial(float timeStep, bool magnet);
  void endLevelWhenPassed();
  void sendShapeWhenDue(float timeStep, const LevelPace& pace);
  void beginGameOver();
  void nextLevel();
  void spawnShape(bool first);
  void sendDemonstrationShape();
  void addMultiplierSign(int32_t multiplier);
  void explodeAll();
  void raise(GameEvent::Kind kind, GameSound sound = GameSound::kClick) { events_.push_back({kind, sound}); }
  void recordFrame(uint16_t ms, const FrameInput& input);
  const ShapeGeometry* geometryOf(int32_t picture) const;

  std::shared_ptr<const std::vector<ShapeGeometry>> shapes_;
  Random random_;    // every draw that decides the game
  Random cosmetic_;  // where the signs show: never changes the game
  RulesSettings settings_;
  GameEvents events_;
  Replay record_;
  bool recording_ = true;
  uint32_t frames_ = 0;
  uint32_t clockMs_ = 0;  // the sum of the frames' milliseconds

  GamePhase phase_ = GamePhase::kPlaying;
  CubeOrientation cube_;
  int32_t difficulty_ = 0;
  int32_t life_ = 0;
  int32_t score_ = 0;
  int32_t level_ = 0;
  std::string scoreText_;
  std::deque<IncomingShape> flyingShapes_;  // in flight or exploding, oldest first
  std::deque<MultiplierSign> multiplierSigns_;
  std::optional<IncomingShape> nextShape_;  // shown in the side panel's preview
  int32_t gameTicks_ = 0;                   // whole time units of the game
  float tickFraction_ = 0.0f;               // the part of a unit carried to the next frame
  bool tickFlag_ = false;                   // a shape was sent in the current whole unit: no timed one until the next
  float spawnTimer_ = 0.0f;                 // time units since the last timed shape
  int32_t facePicks_[6] = {};
  uint32_t picturesVersion_ = 0;
  bool firstLevel_ = true;    // the first level begins: no level-up sound or banner
  bool levelEnding_ = false;  // the threshold was passed and the sky blown up; cleared by a hit or miss
  int32_t nextLevelScore_ = 0;
  int32_t levelScoreBase_ = 0;  // threshold of the starting level, taken off the later ones
  float comboTimer_ = 0.0f;     // time units left for the next hit to count in a row
  int32_t comboCount_ = 0;      // hits in a row
  float gameOverTimer_ = 0.0f;  // time units since the game was lost
  int32_t tutorialStep_ = 0;
  float tutorialTimer_ = 0.0f;
  bool tutorialStepDone_ = false;
  bool keyLatch_ = false;  // a key went down and no tutorial page has taken it yet
  // The trackball drag (pointer in picture pixels, times in the game's ms).
  bool dragging_ = false;
  int32_t anchorX_ = 0, anchorY_ = 0;
  uint32_t dragTime_ = 0;
  bool leftHeld_ = false;
  // The state as the game ended: the game-over phase goes on moving the pieces.
  uint64_t endHash_ = 0;
  int32_t endTicks_ = 0;
};
