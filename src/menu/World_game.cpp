// The running game as the rest of the program sees it: the rules' Game built
// at a start, fed one frame of input at a time, its events turned into sound
// and background pictures, the game over's name entry and the way back to
// the menus, and the record of every game handed to the replay folder.
#include <SDL/SDL.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <string>

#include "game/Game.h"
#include "game/PlayerName.h"
#include "game/ReplayFile.h"
#include "input/Controls.h"
#include "menu/World.h"
#include "platform/Folders.h"
#include "platform/Log.h"
#include "render/BackgroundGrid.h"
#include "render/ShapeLibrary.h"
#include "scores/HighScoreTable.h"
#include "scores/ReplayArchive.h"
#include "scores/SeedSupply.h"

namespace {
constexpr uint32_t kCursorIdleMs = 3000;
constexpr float kGameOverWait = 500.0f;  // 10 s without a high score, then back to the menus
// The longest frame the rules take at once; a longer one (the machine slept) is taken in parts.
constexpr uint32_t kLongestRulesFrame = 65535;

int sampleOf(GameSound sound) {
  switch (sound) {
    case GameSound::kMultihit:
      return kSampleMultihit;
    case GameSound::kClick:
      return kSampleClick;
    case GameSound::kHit:
      return kSampleHit;
    case GameSound::kMiss:
      return kSampleMiss;
    case GameSound::kAligned:
      return kSampleAligned;
    case GameSound::kDrop:
      return kSampleDrop;
    case GameSound::kLevelUp:
      return kSampleLevelUp;
    case GameSound::kGameOverMan:
      return kSampleGameOverMan;
  }
  return kSampleClick;
}

GameState stateOf(GamePhase phase) {
  switch (phase) {
    case GamePhase::kLevelComplete:
      return GameState::LevelComplete;
    case GamePhase::kGameOver:
      return GameState::GameOver;
    case GamePhase::kTutorial:
      return GameState::Tutorial;
    case GamePhase::kPlaying:
      break;
  }
  return GameState::Playing;
}

// A seed of the game's own: the system's entropy and the clock.
uint64_t freshSeed() {
  std::random_device device;
  const uint64_t high = static_cast<uint64_t>(device()) << 32u;
  const auto now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  return (high | device()) ^ (now * 0x9e3779b97f4a7c15ull);
}

void returnToMenus(World& world) {
  world.settings().setOption(scoreDifficulty, world.game ? world.game->difficulty() : 0);
  // Page 1 carries the high-score list: the cube turns to it.
  world.selectedItem = 0;
  world.targetPage = 1;
  world.sourcePage = 0;
  world.turnProgress = 0.0f;
  world.inputCooldown = 10.0f;
  world.state = GameState::Menu;
}
}  // namespace

void World::takeShapeGeometry() {
  auto shapes = std::make_shared<std::vector<ShapeGeometry>>();
  if (shapeLibrary) {
    for (int32_t i = 0; i < shapeLibrary->shapeCount; ++i)
      shapes->push_back(geometryOf(shapeLibrary->shapes[static_cast<size_t>(i)]));
  }
  shapeGeometry = std::move(shapes);
  shapeDataHash = shapeFileHash("data/objects.dat");
}

RulesSettings World::rulesSettings() const {
  RulesSettings settings;
  if (const Controls* controls = Controls::existing()) {
    settings.sensitivity = controls->sensitivity;
    settings.snapPause = controls->snapPause;
    settings.pictureHeight = controls->pictureHeight;
  }
  return settings;
}

bool World::startGame(int32_t newDifficulty, ReplayStart start) {
  // Six different pictures are drawn for the sides; with fewer shapes that draw would divide by zero.
  const int32_t shapes = shapeGeometry ? static_cast<int32_t>(shapeGeometry->size()) : 0;
  if (shapes < kMinimumShapes) {
    logError("World::startGame", "Only %d shapes loaded, a game needs at least %d", shapes, kMinimumShapes);
    return false;
  }
  GameSetup setup;
  takeSeed(setup, start);
  setup.difficulty = newDifficulty;
  setup.start = start;
  setup.settings = rulesSettings();
  setup.shapes = shapeGeometry;
  setup.dataHash = shapeDataHash;
  playback.reset();
  return startGameWith(setup);
}

// A seed given by a test wins; a new game takes the score server's ready
// token when there is one, else a seed of its own. The tutorial takes none.
void World::takeSeed(GameSetup& setup, const ReplayStart start) {
  std::optional<SeedToken> token;
  if (!nextSeed && start == ReplayStart::kNewGame && seedSupply) token = seedSupply->take();
  if (token) {
    setup.seed = token->seed;
    setup.seedToken = std::move(token->text);
  } else {
    setup.seed = nextSeed ? *nextSeed : freshSeed();
  }
  nextSeed.reset();
  // The next game's token is asked for while this one is played.
  if (seedSupply) seedSupply->request();
}

bool World::startPlayback(const Replay& replay) {
  const int32_t shapes = shapeGeometry ? static_cast<int32_t>(shapeGeometry->size()) : 0;
  const char* refusal = replay.rulesVersion != kRulesVersion ? "it was recorded with other rules"
                        : replay.dataHash != shapeDataHash   ? "it was recorded with other shapes"
                        : shapes < kMinimumShapes            ? "fewer than six shapes are loaded"
                                                             : nullptr;
  if (refusal) {
    logError("World::startPlayback", "This game cannot show the replay: %s", refusal);
    return false;
  }
  GameSetup setup;
  setup.seed = replay.seed;
  setup.difficulty = replay.difficulty;
  setup.start = replay.start;
  setup.settings = replay.settings;
  setup.shapes = shapeGeometry;
  setup.dataHash = shapeDataHash;
  setup.record = false;
  playback = replay;
  playbackFrame = playbackChange = 0;
  playbackElapsedMs = playbackPlayedMs = 0;
  playbackPaused = 0;
  return startGameWith(setup);
}

bool World::startGameWith(const GameSetup& setup) {
  state = GameState::Starting;
  endGame();
  game = std::make_unique<Game>(setup);
  replayKept = 0;
  nameEntry = 0;
  // Neither an unfinished name entry nor the pointer's drag in the menus carries over into the new game.
  if (Controls* controls = Controls::existing()) {
    controls->textEntryActive = 0;
    controls->takeFrameInput();
  }
  answerGameEvents();

  if (audio_.musicOn()) audio_.playMusic(audio_.gameTrack() != -1 ? audio_.gameTrack() : game->difficulty());
  if (backgroundEffect) {
    std::memset(backgroundEffect->cellState, 0, sizeof backgroundEffect->cellState);
    std::memset(backgroundEffect->cellTurn, 0, sizeof backgroundEffect->cellTurn);
    backgroundEffect->startRandomPattern();
  }
  state = setup.start == ReplayStart::kTutorial ? GameState::Tutorial : GameState::Playing;
  return true;
}

void World::updateGame(float timeStep) {
  // A game that could not be built (see startGame) hands back to the menus.
  if (!game) {
    state = GameState::Menu;
    return;
  }
  Controls* controls = Controls::existing();
  // The frame's whole milliseconds, as the tick counter gave them.
  uint32_t ms = static_cast<uint32_t>(std::lround(std::fmax(timeStep, 0.0f) * 20.0f));
  if (playback) {
    updatePlayback(ms);
    return;
  }
  hidePointerAtRest();
  if (ms == 0) return;  // a frame within the same millisecond: its input waits for the next
  const FrameInput input = controls ? controls->takeFrameInput() : FrameInput{};
  game->changeSettings(rulesSettings());
  while (ms > 0) {
    const uint32_t part = ms < kLongestRulesFrame ? ms : kLongestRulesFrame;
    game->advance(static_cast<uint16_t>(part), input);
    ms -= part;
    answerGameEvents();
  }
  if (state != GameState::Starting) state = stateOf(game->phase());
  if (state == GameState::GameOver) updateGameOver();
}

void World::updatePlayback(uint32_t ms) {
  Controls* controls = Controls::existing();
  if (controls && controls->keyPressed) {
    if (controls->lastKey == SDLK_SPACE) playbackPaused = playbackPaused ? 0 : 1;
    controls->keyPressed = 0;
  }
  if (playbackPaused || ms == 0) return;
  playbackElapsedMs += ms;
  const std::vector<ReplayFrame>& frames = playback->frames;
  // Every frame whose time has come, as it was played.
  while (playbackFrame < frames.size() && playbackPlayedMs + frames[playbackFrame].ms <= playbackElapsedMs) {
    const std::vector<ReplaySettingsChange>& changes = playback->settingsChanges;
    while (playbackChange < changes.size() && changes[playbackChange].frame <= playbackFrame)
      game->changeSettings(changes[playbackChange++].settings);
    const ReplayFrame& frame = frames[playbackFrame++];
    game->advance(frame.ms, frame.input);
    playbackPlayedMs += frame.ms;
    answerGameEvents();
  }
  if (playbackFrame >= frames.size()) {
    // The record is over: a lost game shows its end, an abandoned one ends here.
    if (game->phase() == GamePhase::kGameOver) {
      game->advance(static_cast<uint16_t>(ms < kLongestRulesFrame ? ms : kLongestRulesFrame), FrameInput{});
      answerGameEvents();
    }
    if (game->phase() != GamePhase::kGameOver || game->gameOverTimer() > kGameOverWait) quitRequested = 1;
  }
  state = stateOf(game->phase());
}

void World::answerGameEvents() {
  for (const GameEvent& event : game->events()) {
    switch (event.kind) {
      case GameEvent::Kind::kPlay:
        audio_.playSample(sampleOf(event.sound));
        break;
      case GameEvent::Kind::kPlayIfFree:
        audio_.playSampleIfFree(sampleOf(event.sound));
        break;
      case GameEvent::Kind::kLoopIfFree:
        audio_.playSampleIfFree(sampleOf(event.sound), -1);
        break;
      case GameEvent::Kind::kHalt:
        audio_.haltSample(sampleOf(event.sound));
        break;
      case GameEvent::Kind::kLevelUp:
        if (backgroundEffect) backgroundEffect->startPattern(BackgroundGrid::kNextLevel);
        break;
      case GameEvent::Kind::kMultiplier:
        if (backgroundEffect) backgroundEffect->startPattern(BackgroundGrid::kMultiScore);
        break;
      case GameEvent::Kind::kGameOver:
        beginGameOver();
        break;
    }
  }
}

// Life has run out: the music stops, and a score that belongs in the
// high-score table opens the name entry.
void World::beginGameOver() {
  audio_.stopMusic();
  if (playback) {
    // A watched game ends as it ended: no name is asked and nothing is stored again.
    if (backgroundEffect) backgroundEffect->startPattern(BackgroundGrid::kGameOver);
    return;
  }
  nameEntry = highScores && highScores->qualifies(game->difficulty(), game->score()) ? 1 : 0;
  Controls* controls = Controls::existing();
  if (nameEntry && controls) {
    controls->startTextEntry(PlayerName::kMaxLength);
    if (backgroundEffect) backgroundEffect->startPattern(BackgroundGrid::kHighScore);
  } else {
    nameEntry = 0;
    if (backgroundEffect) backgroundEffect->startPattern(BackgroundGrid::kGameOver);
  }
  keepReplay();
}

void World::updateGameOver() {
  Controls* controls = Controls::existing();
  if (nameEntry) {
    if (controls && controls->textEntryActive) return;
    const std::string name = controls ? controls->textCopy() : std::string();
    // The finished game's replay goes with the score, so the server can play it
    // again; a game begun as the tutorial cannot be checked, so its score goes alone.
    std::string replay =
        lastReplay && lastReplay->start == ReplayStart::kNewGame ? encodeReplay(*lastReplay) : std::string();
    if (highScores) highScores->addScore(game->difficulty(), name, game->score(), std::move(replay));
    nameEntry = 0;
    returnToMenus(*this);
    return;
  }
  if (game->gameOverTimer() > kGameOverWait || (controls && controls->held[kActionConfirm])) returnToMenus(*this);
}

void World::keepReplay() {
  if (!game || replayKept || playback) return;
  replayKept = 1;
  lastReplay = game->finishedRecord();
  // A game that never saw a frame (started and left at once) has nothing to watch.
  if (lastReplay->frames.empty()) return;
  const std::vector<KeptScore> kept = highScores ? tableScores(*highScores) : std::vector<KeptScore>{};
  saveReplay(platform::replaysFolder(), *lastReplay, std::time(nullptr), kept);
}

// The system pointer hides after resting for 3 s of play and shows again on
// movement. Movement restarts the rest, so only a real rest hides it.
void World::hidePointerAtRest() {
  const Controls* controls = Controls::existing();
  if (!controls) return;
  const bool moved =
      controls->pointerX != controls->previousPointerX || controls->pointerY != controls->previousPointerY;
  const bool video = SDL_WasInit(SDL_INIT_VIDEO) != 0;
  if (!moved) {
    if (!cursorShown) return;
    const uint32_t now = controls->sampleTime;
    if (cursorIdleSince == 0) {
      cursorIdleSince = now == 0 ? 1 : now;
    } else if (now - cursorIdleSince > kCursorIdleMs) {
      if (video) SDL_ShowCursor(SDL_DISABLE);
      cursorShown = 0;
      cursorIdleSince = 0;
    }
    return;
  }
  cursorIdleSince = 0;
  if (!cursorShown) {
    if (video) SDL_ShowCursor(SDL_ENABLE);
    cursorShown = 1;
  }
}
