// The rules of a game: its start, the levels and their pictures, sending
// shapes, hits, misses and combos, the level end and the pace.
#include <SDL/SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <utility>

#include "app/Log.h"
#include "game/BackgroundGrid.h"
#include "game/Controls.h"
#include "game/CubeOrientation.h"
#include "game/FlyingShape.h"
#include "game/GameOver.h"
#include "game/GameRules.h"
#include "game/TimeUnits.h"
#include "menu/World.h"
#include "render/ShapeLibrary.h"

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
constexpr uint32_t kCursorIdleMs = 3000;

// The pace grows with the square root of the level: the shapes' speed (distance
// per time unit), and how many share the sky at once (kShapesPerRootLevel x
// root + kShapesAtOnceBase, truncated).
constexpr float kSpeedPerRootLevel = 0.007f;
constexpr float kShapesPerRootLevel = 0.75f;
constexpr float kShapesAtOnceBase = 1.0f;
// The distance a shape flies on an outer path. The interval is the time a
// shape takes to fly 1/n of it, so about n shapes are on their way at once.
constexpr float kPathLength = 8.0f;
// The first level sends its shapes three times as often.
constexpr float kFirstLevelIntervalShare = 0.33333334f;
// A hit gives the next this share of the interval (1 / 2.3) to count in a row.
constexpr float kComboWindowShare = 0.43478262f;

// Multiplier signs: a sign lives this many time units, at a random place of a
// grid of kSignColumns x kSignRows steps, kSignLeftMargin steps in from the left.
constexpr float kSignLife = 50.0f;
constexpr int kSignColumns = 62;
constexpr int kSignRows = 61;
constexpr float kSignLeftMargin = 3.5f;
constexpr float kSignStep = 0.1f;

void explodeAll(World& world) {
  for (IncomingShape& incoming : world.flyingShapes) incoming.shape->explode();
}

// Takes off the signs whose life has run out.
void fadeMultiplierSigns(std::deque<MultiplierSign>& signs, float timeStep) {
  for (size_t i = 0; i < signs.size();) {
    MultiplierSign& sign = signs[i];
    sign.life -= timeStep;
    if (sign.life < 0.0f) {
      signs.erase(signs.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

// The sign of `multiplier` (kFirstMultiplier … kMaxMultiplier) at a random place of the sign area.
void addMultiplierSign(World& world, int32_t multiplier) {
  MultiplierSign sign;
  sign.x = (static_cast<float>(std::rand() % kSignColumns) + kSignLeftMargin) * kSignStep;
  sign.y = static_cast<float>(std::rand() % kSignRows) * kSignStep;
  sign.life = kSignLife;
  sign.list = (world.shapeLibrary ? world.shapeLibrary->multiplierListBase : 0) +
              static_cast<uint32_t>(multiplier - kFirstMultiplier);
  world.multiplierSigns.push_back(sign);
}

// The system pointer hides after resting for 3 s of play and shows again on
// movement. Movement restarts the rest, so only a real rest hides it.
void updatePointerHiding(World& world) {
  const Controls* controls = Controls::existing();
  if (!controls) return;
  const bool moved =
      controls->pointerX != controls->previousPointerX || controls->pointerY != controls->previousPointerY;
  const bool video = SDL_WasInit(SDL_INIT_VIDEO) != 0;
  if (!moved) {
    if (!world.cursorShown) return;
    const uint32_t now = controls->sampleTime;
    if (world.cursorIdleSince == 0) {
      world.cursorIdleSince = now == 0 ? 1 : now;
    } else if (now - world.cursorIdleSince > kCursorIdleMs) {
      if (video) SDL_ShowCursor(SDL_DISABLE);
      world.cursorShown = 0;
      world.cursorIdleSince = 0;
    }
    return;
  }
  world.cursorIdleSince = 0;
  if (!world.cursorShown) {
    if (video) SDL_ShowCursor(SDL_ENABLE);
    world.cursorShown = 1;
  }
}
}  // namespace

const ShapeModel* shapeModelFor(const World& world, int32_t picture) {
  if (!world.shapeLibrary || picture < 0 || picture >= world.shapeLibrary->shapeCount) return nullptr;
  return &world.shapeLibrary->shapes[static_cast<size_t>(picture)];
}

int32_t levelScore(int32_t n) {
  // Levels start at 0; far past the 32-bit limit (level 74) n^5 would not even fit 64 bits.
  if (n <= 0) return 0;
  if (n > 1000) return kMaxScore;
  const int64_t n64 = n;
  const int64_t n3 = n64 * n64 * n64;
  const int64_t n4 = n3 * n64;
  const int64_t n5 = n4 * n64;
  const double sum = static_cast<double>(n5) + 2.5 * static_cast<double>(n4) +
                     static_cast<double>(1.66f) * static_cast<double>(n3) +
                     static_cast<double>(0.166f) * static_cast<double>(n64);
  if (sum >= static_cast<double>(kMaxScore)) return kMaxScore;
  return static_cast<int32_t>(sum);
}

int32_t addScore32(int32_t a, int64_t b) {
  const int64_t sum = static_cast<int64_t>(a) + b;
  if (sum > kMaxScore) return kMaxScore;
  if (sum < -static_cast<int64_t>(kMaxScore) - 1) return -kMaxScore - 1;
  return static_cast<int32_t>(sum);
}

LevelPace levelPace(int32_t level) {
  LevelPace pace;
  const float s = std::sqrt(static_cast<float>(level < 1 ? 1 : level));
  pace.speed = kSpeedPerRootLevel * s;
  const int32_t n = static_cast<int32_t>(kShapesPerRootLevel * s + kShapesAtOnceBase);
  // The first level is three times as busy, so a new player meets shapes at once.
  const float k = level == 1 ? kFirstLevelIntervalShare : 1.0f;
  pace.interval = static_cast<int32_t>((kPathLength / static_cast<float>(n)) / pace.speed * k);
  pace.comboWindow = static_cast<float>(pace.interval) * kComboWindowShare;
  return pace;
}

bool World::startGame(int32_t newDifficulty) {
  // Six different pictures are drawn for the sides; with fewer shapes that draw would divide by zero.
  const int32_t shapes = shapeLibrary ? shapeLibrary->shapeCount : 0;
  if (shapes < kSides) {
    logError("World::startGame", "Only %d shapes loaded, a game needs at least %d", shapes, kSides);
    return false;
  }
  // Menus define the difficulty; only the three the game knows are played.
  difficulty = newDifficulty < 0 ? 0 : (newDifficulty > kHardestDifficulty ? kHardestDifficulty : newDifficulty);
  std::srand(SDL_GetTicks());
  state = GameState::Starting;
  endGame();

  cube = std::make_unique<CubeOrientation>();
  level = difficulty * kLevelsPerDifficulty;
  score = 0;
  life = kStartLife;
  formatScore();  // "0"
  firstLevel = 1;
  levelScoreBase = levelScore(difficulty * kLevelsPerDifficulty);
  levelEnding = 0;
  nameEntry = 0;
  gameOverTimer = 0.0f;
  // Neither an unfinished name entry nor a drag held into the menus carries
  // over into the new game.
  if (Controls* controls = Controls::existing()) {
    controls->textEntryActive = 0;
    controls->dragging = 0;
  }
  multiplierSigns.clear();
  nextLevel();
  spawnShape(true);

  if (musicOn) playMusic(gameMusicTrack != -1 ? gameMusicTrack : difficulty);
  gameTicks = 0;
  tickFraction = 0.0f;
  tickFlag = 0;
  if (backgroundEffect) {
    std::memset(backgroundEffect->cellState, 0, sizeof backgroundEffect->cellState);
    std::memset(backgroundEffect->cellTurn, 0, sizeof backgroundEffect->cellTurn);
    backgroundEffect->startRandomPattern();
  }
  comboTimer = 0.0f;
  comboCount = 0;
  return true;
}

void World::nextLevel() {
  haltSample(kSampleLevelUp);

  // Six different pictures: the r-th of those not yet taken.
  const int32_t available = shapeLibrary ? shapeLibrary->shapeCount : 0;
  if (available >= kSides) {
    bool taken[ShapeLibrary::kMaxShapes] = {};
    for (int32_t side = 0; side < kSides; ++side) {
      int32_t r = std::rand() % (available - side);
      int32_t picture = 0;
      for (; picture < available; ++picture) {
        if (taken[picture]) continue;
        if (r == 0) break;
        --r;
      }
      taken[picture] = true;
      facePicks[side] = picture;
      faceLists[side] = shapeLibrary->faceListBase + static_cast<uint32_t>(picture);
    }
  }
  // The drawing compiles the cube with the new side pictures before it next shows it.
  if (cube) cube->displayListStale = 1;

  if (life < kStartLife) life += difficulty + 1;
  ++level;
  if (!firstLevel) {
    playSample(kSampleLevelUp);
    if (backgroundEffect) backgroundEffect->startPattern(BackgroundGrid::kNextLevel);
  }
  spawnTimer = 0.0f;
  firstLevel = 0;
  nextLevelScore = addScore32(levelScore(level), -static_cast<int64_t>(levelScoreBase));
  comboTimer = 0.0f;
  comboCount = 0;
}

void World::spawnShape(bool first) {
  int32_t face = std::rand() % kSides;
  if (!first && nextShape)
    while (face == nextShape->face) face = std::rand() % kSides;
  const int32_t path = std::rand() % kPaths;

  IncomingShape incoming;
  incoming.face = face;
  incoming.path = path;
  incoming.shape = std::make_unique<FlyingShape>(shapeModelFor(*this, facePicks[face]), face, path);

  if (!first && nextShape) flyingShapes.push_back(std::move(*nextShape));
  nextShape = std::move(incoming);
}

void World::updateGame(float timeStep) {
  // A game that could not be built (see startGame) hands back to the menus.
  if (!cube || !nextShape) {
    state = GameState::Menu;
    return;
  }
  const LevelPace pace = levelPace(level);
  const int32_t ticks = advanceGameClock(timeStep);
  runDownCombo(timeStep);
  updatePointerHiding(*this);
  fadeMultiplierSigns(multiplierSigns, timeStep);
  turnCube(timeStep);

  const Controls* controls = Controls::existing();
  const bool magnet = controls && controls->held[kActionMagnet];
  const bool alignedInFlight = moveFlyingShapes(timeStep, ticks, magnet, pace);
  if (!updateGameStage(timeStep)) return;

  if (!(alignedInFlight && magnet)) haltSample(kSampleDrop);

  // The tutorial's pages stay up to their end: a level end (and below, a game
  // over) waits until the last page is confirmed and the game goes on as an ordinary one.
  const bool tutorial = state == GameState::Tutorial;
  if (!tutorial) endLevelWhenPassed();
  sendShapeWhenDue(timeStep, pace);
  if (life <= 0 && !tutorial) beginGameOver(*this);
}

int32_t World::advanceGameClock(float timeStep) {
  const int32_t ticks = takeWholeUnits(tickFraction, timeStep);
  if (ticks > 0) {
    gameTicks = addUnits(gameTicks, ticks);
    tickFlag = 0;
  }
  return ticks;
}

void World::runDownCombo(float timeStep) {
  if (comboTimer <= 0.0f) return;
  comboTimer -= timeStep;
  if (comboTimer <= 0.0f) {
    comboTimer = 0.0f;
    comboCount = 0;
  }
}

void World::turnCube(float timeStep) {
  const bool wasMoving = cube->isMoving();
  cube->update(timeStep);
  if (wasMoving && !cube->isMoving()) {
    playSample(kSampleClick);
    haltSample(kSampleAligned);
  }
}

bool World::moveFlyingShapes(float timeStep, int32_t ticks, bool magnet, const LevelPace& pace) {
  FlightContext context;
  context.magnet = magnet;
  context.gameTicks = gameTicks;
  context.ticksThisFrame = ticks;
  context.world = this;

  bool alignedInFlight = false;
  for (size_t i = 0; i < flyingShapes.size();) {
    FlyingShape& shape = *flyingShapes[i].shape;
    context.levelEnding = levelEnding != 0;
    int32_t result = shape.update(*cube, context, timeStep, pace.speed);
    while (result == FlyingShape::kMissed) {
      countMiss();
      // It is exploding now: its pieces move a second time this frame.
      context.levelEnding = false;
      result = shape.update(*cube, context, timeStep, pace.speed);
    }
    if (result == FlyingShape::kHit) {
      countHit(pace.comboWindow);
      result = FlyingShape::kFinished;
    }
    if (result == FlyingShape::kFinished) {
      flyingShapes.erase(flyingShapes.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    if (shape.aligned && !shape.exploding) alignedInFlight = true;
    ++i;
  }
  return alignedInFlight;
}

void World::countMiss() {
  levelEnding = 0;
  playSample(kSampleMiss);
  life = addScore32(life, -(1 + static_cast<int64_t>(difficulty)));
}

void World::countHit(float comboWindow) {
  comboTimer += comboWindow;
  ++comboCount;
  levelEnding = 0;
  if (comboCount == kFirstMultiplier) {
    if (backgroundEffect) backgroundEffect->startPattern(BackgroundGrid::kMultiScore);
    playSample(kSampleMultihit);
  } else {
    playSample(kSampleHit);
  }
  const int32_t m = comboCount < kMaxMultiplier ? comboCount : kMaxMultiplier;
  if (m >= kFirstMultiplier) addMultiplierSign(*this, m);
  const int64_t cubed = static_cast<int64_t>(level) * level * level;
  score = addScore32(score, cubed * m);
  formatScore();
}

bool World::updateGameStage(float timeStep) {
  switch (state) {
    case GameState::LevelComplete:
      // The next level's first shape waits for the sky to clear; the preview
      // is made again with the new level's pictures.
      if (flyingShapes.empty()) {
        nextShape.reset();
        spawnShape(true);
        state = GameState::Playing;
      }
      return false;
    case GameState::GameOver:
      updateGameOver(*this, timeStep);
      return false;
    case GameState::Tutorial:
      updateTutorial(timeStep);
      // The tutorial sends its shapes itself.
      tickFlag = 1;
      spawnTimer = 0.0f;
      return true;
    default:
      return true;
  }
}

void World::endLevelWhenPassed() {
  // A saturated threshold (beyond level 73) can no longer be passed: the game stays on that level.
  if (score >= nextLevelScore && nextLevelScore < kMaxScore) {
    levelEnding = 1;
    explodeAll(*this);
    nextLevel();
    state = GameState::LevelComplete;
  }
}

void World::sendShapeWhenDue(float timeStep, const LevelPace& pace) {
  spawnTimer += timeStep;
  const bool timed = !tickFlag && spawnTimer > static_cast<float>(pace.interval);
  const bool emptySky = flyingShapes.empty() && state == GameState::Playing;
  if (timed || emptySky) {
    spawnTimer -= static_cast<float>(pace.interval);
    spawnShape(false);
    tickFlag = 1;
  }
}

void World::formatScore() {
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
  scoreText = std::move(text);
}
