// The rules of a game: its start, the levels and their pictures, sending
// shapes, hits, misses and combos, the level end and the pace.
#include "game/Game.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "game/GameRules.h"
#include "game/TimeUnits.h"

namespace {
constexpr int32_t kStartLife = 15;
constexpr int32_t kSides = 6;
constexpr int32_t kPaths = 5;
constexpr int32_t kHardestDifficulty = 2;
// Each difficulty starts this many levels further on.
constexpr int32_t kLevelsPerDifficulty = 10;
// The second hit in a row is the first to multiply (and to show a sign); from the fifth on it stays at five.
constexpr int32_t kFirstMultiplier = 2;
constexpr int32_t kMaxMultiplier = 5;
// A frame's milliseconds in the game's time units of 20 ms.
constexpr float kUnitsPerMs = 0.05f;

// Multiplier signs: a sign lives this many time units, at a random place of a
// grid of kSignColumns x kSignRows steps, kSignLeftMargin steps in from the left.
constexpr float kSignLife = 50.0f;
constexpr int kSignColumns = 62;
constexpr int kSignRows = 61;
constexpr float kSignLeftMargin = 3.5f;
constexpr float kSignStep = 0.1f;

// The two streams of one game seed.
constexpr uint64_t kRulesStream = 1;
constexpr uint64_t kCosmeticStream = 2;
}  // namespace

Game::Game(const GameSetup& setup)
    : shapes_(setup.shapes),
      random_(setup.seed, kRulesStream),
      cosmetic_(setup.seed, kCosmeticStream),
      settings_(setup.settings),
      recording_(setup.record) {
  // Menus define the difficulty; only the three the game knows are played.
  difficulty_ =
      setup.difficulty < 0 ? 0 : (setup.difficulty > kHardestDifficulty ? kHardestDifficulty : setup.difficulty);
  record_.rulesVersion = kRulesVersion;
  record_.dataHash = setup.dataHash;
  record_.seed = setup.seed;
  record_.difficulty = static_cast<uint8_t>(difficulty_);
  record_.start = setup.start;
  record_.settings = setup.settings;
  record_.seedToken = setup.seedToken;

  level_ = difficulty_ * kLevelsPerDifficulty;
  life_ = kStartLife;
  scoreText_ = formatScore(score_);
  levelScoreBase_ = levelScore(difficulty_ * kLevelsPerDifficulty);
  nextLevel();
  spawnShape(true);
  if (setup.start == ReplayStart::kTutorial) phase_ = GamePhase::kTutorial;
}

const ShapeGeometry* Game::geometryOf(int32_t picture) const {
  if (!shapes_ || picture < 0 || picture >= static_cast<int32_t>(shapes_->size())) return nullptr;
  return &(*shapes_)[static_cast<size_t>(picture)];
}

void Game::changeSettings(const RulesSettings& settings) {
  if (settings == settings_) return;
  settings_ = settings;
  // The record ends with the game: a change in the game-over phase is not part of it.
  if (!recording_ || phase_ == GamePhase::kGameOver) return;
  // Of two changes between the same frames the later one holds.
  if (!record_.settingsChanges.empty() && record_.settingsChanges.back().frame == frames_)
    record_.settingsChanges.back().settings = settings;
  else
    record_.settingsChanges.push_back({frames_, settings});
}

void Game::advance(uint16_t ms, const FrameInput& input) {
  events_.clear();
  recordFrame(ms, input);
  clockMs_ += ms;
  ++frames_;
  const float timeStep = static_cast<float>(ms) * kUnitsPerMs;
  if (cubeInPlay()) applyInput(input);

  const LevelPace pace = levelPace(level_);
  const int32_t before = gameTicks_;
  const int32_t ticks = advanceClock(timeStep);
  runDownCombo(timeStep);
  fadeSigns(timeStep);
  turnCube(timeStep);

  const bool magnet = (input.held & kHeldMagnet) != 0;
  const bool alignedInFlight = moveFlyingShapes(timeStep, ticks, magnet, pace);
  if (updateStage(timeStep, input)) {
    if (!(alignedInFlight && magnet)) raise(GameEvent::Kind::kHalt, GameSound::kDrop);
    // The tutorial's pages stay up to their end: a level end (and below, a game
    // over) waits until the last page is confirmed and the game goes on as an ordinary one.
    const bool tutorial = phase_ == GamePhase::kTutorial;
    if (!tutorial) endLevelWhenPassed();
    sendShapeWhenDue(timeStep, pace);
    if (life_ <= 0 && !tutorial) {
      beginGameOver();
      endTicks_ = gameTicks_;
      endHash_ = stateHash();
    }
  }
  // A hash of the state every 256 whole units, so a re-play can say where it parted.
  if (recording_ && phase_ != GamePhase::kGameOver && (gameTicks_ >> 8) != (before >> 8))
    record_.checkpoints.push_back({frames_ - 1, stateHash()});
}

void Game::applyInput(const FrameInput& input) {
  // Joystick turns came first, as their events arrive before the frame's sample.
  const int32_t turns =
      input.joystickTurnCount < FrameInput::kMaxJoystickTurns ? input.joystickTurnCount : FrameInput::kMaxJoystickTurns;
  for (int32_t i = 0; i < turns; ++i) {
    const uint8_t turn = input.joystickTurns[i];
    cube_.step(turn >> 1, (turn & 1) != 0 ? -1.0f : 1.0f);
  }
  dragCube(input);
  turnCubeByKeys(input);
  if (input.held & kHeldKeyPressed) keyLatch_ = true;
}

void Game::dragCube(const FrameInput& input) {
  const bool left = (input.held & kHeldLeftButton) != 0;
  leftHeld_ = left;
  if (left) {
    if (input.pointerX == anchorX_ && input.pointerY == anchorY_) {
      // A held pointer that rests snaps the cube; the next movement only re-anchors.
      if (dragging_ && clockMs_ > dragTime_ + static_cast<uint32_t>(settings_.snapPause)) {
        cube_.snap();
        dragging_ = false;
      }
    } else {
      if (dragging_) {
        const float centre = static_cast<float>(settings_.pictureHeight) * 0.5f;
        const float scale = centre / settings_.sensitivity;
        cube_.drag((static_cast<float>(anchorX_) - centre) / scale, (centre - static_cast<float>(anchorY_)) / scale,
                   (static_cast<float>(input.pointerX) - centre) / scale,
                   (centre - static_cast<float>(input.pointerY)) / scale);
      }
      anchorX_ = input.pointerX;
      anchorY_ = input.pointerY;
      dragging_ = true;
      dragTime_ = clockMs_;
    }
  } else if (dragging_) {
    dragging_ = false;
    cube_.snap();
  }
}

void Game::turnCubeByKeys(const FrameInput& input) {
  for (int32_t axis = 0; axis < 3; ++axis) {
    const auto forward = static_cast<uint16_t>(kHeldTurnXPlus << (2 * axis));
    const auto back = static_cast<uint16_t>(kHeldTurnXMinus << (2 * axis));
    if (input.held & forward)
      cube_.step(axis, 1.0f);
    else if (input.held & back)
      cube_.step(axis, -1.0f);
  }
}

int32_t Game::advanceClock(float timeStep) {
  const int32_t ticks = takeWholeUnits(tickFraction_, timeStep);
  if (ticks > 0) {
    gameTicks_ = addUnits(gameTicks_, ticks);
    tickFlag_ = false;
  }
  return ticks;
}

void Game::runDownCombo(float timeStep) {
  if (comboTimer_ <= 0.0f) return;
  comboTimer_ -= timeStep;
  if (comboTimer_ <= 0.0f) {
    comboTimer_ = 0.0f;
    comboCount_ = 0;
  }
}

void Game::fadeSigns(float timeStep) {
  for (size_t i = 0; i < multiplierSigns_.size();) {
    MultiplierSign& sign = multiplierSigns_[i];
    sign.life -= timeStep;
    if (sign.life < 0.0f) {
      multiplierSigns_.erase(multiplierSigns_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

void Game::turnCube(float timeStep) {
  const bool wasMoving = cube_.isMoving();
  cube_.update(timeStep);
  if (wasMoving && !cube_.isMoving()) {
    raise(GameEvent::Kind::kPlay, GameSound::kClick);
    raise(GameEvent::Kind::kHalt, GameSound::kAligned);
  }
}

bool Game::moveFlyingShapes(float timeStep, int32_t ticks, bool magnet, const LevelPace& pace) {
  FlightContext context;
  context.magnet = magnet;
  context.gameTicks = gameTicks_;
  context.ticksThisFrame = ticks;
  context.events = &events_;
  context.random = &random_;

  bool alignedInFlight = false;
  for (size_t i = 0; i < flyingShapes_.size();) {
    FlyingShape& shape = *flyingShapes_[i].shape;
    context.levelEnding = levelEnding_;
    int32_t result = shape.update(cube_, context, timeStep, pace.speed);
    while (result == FlyingShape::kMissed) {
      countMiss();
      // It is exploding now: its pieces move a second time this frame.
      context.levelEnding = false;
      result = shape.update(cube_, context, timeStep, pace.speed);
    }
    if (result == FlyingShape::kHit) {
      countHit(pace.comboWindow);
      result = FlyingShape::kFinished;
    }
    if (result == FlyingShape::kFinished) {
      flyingShapes_.erase(flyingShapes_.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    if (shape.aligned && !shape.exploding) alignedInFlight = true;
    ++i;
  }
  return alignedInFlight;
}

void Game::countMiss() {
  levelEnding_ = false;
  raise(GameEvent::Kind::kPlay, GameSound::kMiss);
  life_ = addScore32(life_, -(1 + static_cast<int64_t>(difficulty_)));
}

void Game::countHit(float comboWindow) {
  comboTimer_ += comboWindow;
  ++comboCount_;
  levelEnding_ = false;
  if (comboCount_ == kFirstMultiplier) {
    raise(GameEvent::Kind::kMultiplier);
    raise(GameEvent::Kind::kPlay, GameSound::kMultihit);
  } else {
    raise(GameEvent::Kind::kPlay, GameSound::kHit);
  }
  const int32_t m = comboCount_ < kMaxMultiplier ? comboCount_ : kMaxMultiplier;
  if (m >= kFirstMultiplier) addMultiplierSign(m);
  const int64_t cubed = static_cast<int64_t>(level_) * level_ * level_;
  score_ = addScore32(score_, cubed * m);
  scoreText_ = formatScore(score_);
}

void Game::addMultiplierSign(int32_t multiplier) {
  MultiplierSign sign;
  sign.x = (static_cast<float>(cosmetic_.below(kSignColumns)) + kSignLeftMargin) * kSignStep;
  sign.y = static_cast<float>(cosmetic_.below(kSignRows)) * kSignStep;
  sign.life = kSignLife;
  sign.multiplier = multiplier;
  multiplierSigns_.push_back(sign);
}

bool Game::updateStage(float timeStep, const FrameInput& input) {
  switch (phase_) {
    case GamePhase::kLevelComplete:
      // The next level's first shape waits for the sky to clear; the preview
      // is made again with the new level's pictures.
      if (flyingShapes_.empty()) {
        nextShape_.reset();
        spawnShape(true);
        phase_ = GamePhase::kPlaying;
      }
      return false;
    case GamePhase::kGameOver:
      gameOverTimer_ += timeStep;
      return false;
    case GamePhase::kTutorial:
      updateTutorial(timeStep, (input.held & kHeldMagnet) != 0);
      // The tutorial sends its shapes itself.
      tickFlag_ = true;
      spawnTimer_ = 0.0f;
      return true;
    default:
      return true;
  }
}

void Game::explodeAll() {
  for (IncomingShape& incoming : flyingShapes_) incoming.shape->explode(random_);
}

void Game::endLevelWhenPassed() {
  // A saturated threshold (beyond level 73) can no longer be passed: the game stays on that level.
  if (score_ >= nextLevelScore_ && nextLevelScore_ < kMaxScore) {
    levelEnding_ = true;
    explodeAll();
    nextLevel();
    phase_ = GamePhase::kLevelComplete;
  }
}

void Game::sendShapeWhenDue(float timeStep, const LevelPace& pace) {
  spawnTimer_ += timeStep;
  const bool timed = !tickFlag_ && spawnTimer_ > static_cast<float>(pace.interval);
  const bool emptySky = flyingShapes_.empty() && phase_ == GamePhase::kPlaying;
  if (timed || emptySky) {
    spawnTimer_ -= static_cast<float>(pace.interval);
    spawnShape(false);
    tickFlag_ = true;
  }
}

void Game::beginGameOver() {
  explodeAll();
  phase_ = GamePhase::kGameOver;
  gameOverTimer_ = 0.0f;
  raise(GameEvent::Kind::kGameOver);
  raise(GameEvent::Kind::kHalt, GameSound::kDrop);
  raise(GameEvent::Kind::kPlay, GameSound::kGameOverMan);
}

void Game::nextLevel() {
  raise(GameEvent::Kind::kHalt, GameSound::kLevelUp);
  // Six different pictures: the r-th of those not yet taken.
  const int32_t available = shapes_ ? static_cast<int32_t>(shapes_->size()) : 0;
  if (available >= kSides) {
    bool taken[kMaximumShapes] = {};
    for (int32_t side = 0; side < kSides; ++side) {
      int32_t r = random_.below(available - side);
      int32_t picture = 0;
      for (; picture < available && picture < kMaximumShapes; ++picture) {
        if (taken[picture]) continue;
        if (r == 0) break;
        --r;
      }
      if (picture >= kMaximumShapes) picture = kMaximumShapes - 1;
      taken[picture] = true;
      facePicks_[side] = picture;
    }
  }
  ++picturesVersion_;

  if (life_ < kStartLife) life_ += difficulty_ + 1;
  ++level_;
  if (!firstLevel_) {
    raise(GameEvent::Kind::kPlay, GameSound::kLevelUp);
    raise(GameEvent::Kind::kLevelUp);
  }
  spawnTimer_ = 0.0f;
  firstLevel_ = false;
  nextLevelScore_ = addScore32(levelScore(level_), -static_cast<int64_t>(levelScoreBase_));
  comboTimer_ = 0.0f;
  comboCount_ = 0;
}

void Game::spawnShape(bool first) {
  int32_t face = random_.below(kSides);
  if (!first && nextShape_)
    while (face == nextShape_->face) face = random_.below(kSides);
  const int32_t path = random_.below(kPaths);

  IncomingShape incoming;
  incoming.face = face;
  incoming.path = path;
  const int32_t picture = facePicks_[face];
  incoming.shape = std::make_unique<FlyingShape>(geometryOf(picture), face, path);
  incoming.shape->picture = picture;

  if (!first && nextShape_) flyingShapes_.push_back(std::move(*nextShape_));
  nextShape_ = std::move(incoming);
}

std::string Game::formatScore(int32_t score) {
  // Digits with a comma before every group of three from the right.
  char digits[16];
  const int64_t value = score;
  const bool negative = value < 0;
  std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(negative ? -value : value));
  const size_t count = std::strlen(digits);
  const size_t length = (negative ? 1 : 0) + count + (count - 1) / 3;
  std::string text;
  text.reserve(length);
  if (negative) text += '-';
  for (size_t i = 0; i < count; ++i) {
    if (i > 0 && (count - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}
