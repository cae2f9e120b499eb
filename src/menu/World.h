#pragma once
// The World: everything the game knows between frames. One instance for the
// whole run (World::instance), created after the TextureStore and Controls and
// before the Sidebar. Its methods live in the module that owns them:
//   src/menu/World.cpp            construction, destruction, endGame
//   src/menu/World_settings.cpp   user.xml
//   src/app/World_frame.cpp       updateFrame
//   src/game/World_rules.cpp      startGame, game rules, tutorial logic
//   src/render/World_scene.cpp    rebuildGraphics, drawGame
//   src/menu/World_menu*.cpp      menu behaviour and drawing, menuKey
//   src/menu/World_tutorial.cpp   drawTutorial
//   src/audio/World_audio.cpp     samples and music
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/GameState.h"
#include "game/FlyingShape.h"
#include "game/Rotation.h"

class BackgroundGrid;
class CubeOrientation;
class HighScoreTable;
class MenuDefinition;
struct MenuItem;
class ShapeLibrary;
class XmlDocument;
struct Mix_Chunk;
struct _Mix_Music;

// Indexes of World::options, the values behind the settings menus (an item's `stat`).
enum Option : int {
  resolutionOption = 0,
  volumeOption = 1,
  muteSfx = 2,
  muteMusic = 3,
  scoreDifficulty = 4,
  fullscreenOption = 5,
  antialiasOption = 6,
  mouseOption = 7,
  gammaOption = 8,
  backgroundOption = 9,
  cellShadeOption = 10,
  kOptionCount = 11,
};

// Slots of World::samples and World::channels.
enum Sample : int {
  kSampleMultihit = 0,
  kSampleHighlightMenu = 1,
  kSampleClickMenu = 2,
  kSampleChangeMenu = 3,
  kSampleClick = 4,
  kSampleHit = 5,
  kSampleMiss = 6,
  kSampleAligned = 7,
  kSampleDrop = 8,
  kSampleLevelUp = 9,
  kSampleGameOverMan = 10,
  kSampleCount = 11,
};

// The Controls sensitivity the mouse slider gives at `value` (delta x value
// x 0.01); its lowest value counts as the smallest step, so a drag always turns.
float mouseSensitivity(const MenuItem& slider, int32_t value);

// Whether a w x h window fits a desktop of that size (0 x 0: unknown, anything fits).
inline bool windowFitsDesktop(int32_t w, int32_t h, int32_t desktopWidth, int32_t desktopHeight) {
  return desktopWidth <= 0 || desktopHeight <= 0 || (w <= desktopWidth && h <= desktopHeight);
}

class World {
 public:
  // The singleton; created on first use (at start-up, after TextureStore and Controls).
  static World& instance();
  static World* existing();  // null when there is none
  static void destroy();

  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // ---- frame (src/app) ----
  // Per-frame logic; true ends the program.
  bool updateFrame(float timeStep);

  // ---- settings and lifetime (src/menu) ----
  void saveSettings();
  // Sets the display gamma from gammaOption (in tenths).
  void applyGamma() const;
  // Saves the settings, then destroys the running game.
  void endGame();

  // ---- game rules (src/game) ----
  // False when no game can be built (fewer than six shapes loaded): one error
  // line is logged, nothing changes, and the caller should keep the menu up.
  bool startGame(int32_t difficulty);
  void nextLevel();
  void spawnShape(bool first);
  void updateGame(float timeStep);
  void updateTutorial(float timeStep);
  void formatScore();

  // ---- drawing of the game (src/render) ----
  // Re-reads the coloured meshes and compiles every display list; after each video mode.
  void rebuildGraphics();
  void drawGame();

  // ---- menus (src/menu) ----
  bool updateMenu(float dt);  // true: quit
  void menuKey();
  void drawMenuBackground();
  void drawMenu();
  void drawTutorial();
  // data/menu.xml as plain records, read from menuDocument on first use.
  const MenuDefinition& menuDefinition();

  // ---- audio (src/audio) ----
  // Without the mixer (audioAvailable 0) every call below is a no-op, except
  // that setVolume still stores the volume so user.xml keeps the player's choice.
  // Sample conventions: playSample for sounds that may overlap themselves
  // (click, hit, miss, levelup, gameoverman, clickmenu, changemenu, multihit);
  // playSampleIfFree for the ones that play "only while the channel is -1"
  // (aligned, drop looped with loops -1, highlightmenu); haltSample wherever a
  // sound is cut (levelup before a level change and every menu frame, drop when
  // the magnet stops, aligned when the cube comes to rest).
  void openAudio();   // the mixer set-up step of construction
  void closeAudio();  // frees the samples and closes the mixer (destruction)
  void loadSounds();
  Mix_Chunk* loadSample(const char* path);
  void setVolume(int32_t v);
  void setSfxOn(bool on);
  void setMusicOn(bool on);
  void playMusic(int32_t track);  // index, -1 shuffled, -2 the menu tune
  void nextMusic();
  void pauseOrResumeAudio();
  // Halts every channel the pause menu holds paused and frees its records:
  // the sounds of a game that is left for the main menu.
  void haltPausedChannels();
  // Plays a sample on the first free channel when sfxOn, recording the channel.
  void playSample(int slot, int loops = 0);
  // Halts a recorded channel and records -1. A channel that has since been
  // reused by another sample is left playing.
  void haltSample(int slot);
  // playSample, but only while the slot's channel record is -1.
  void playSampleIfFree(int slot, int loops = 0);
  // True while the slot's recorded channel is still playing (or paused in) that sample.
  bool samplePlaying(int slot) const;
  // The name the music item shows for track i (0 .. musicTracks->size() - 1);
  // "Audio Disabled" without the mixer, empty for an index outside the list.
  std::string musicTrackName(int32_t track) const;
  // Set by the mixer's thread when a music stream ends; the frame loop acts on it.
  std::atomic<bool> musicFinished{false};
  // Main-thread half of the music-finished hand-over.
  void serviceAudio();

  // ---- the record ----
  // Lives the whole run: switches and singletons' companions.
  uint8_t musicOn = 1;
  uint8_t sfxOn = 1;
  uint8_t quitRequested = 0;
  std::unique_ptr<HighScoreTable> highScores;

  // Wiped by each new game (World::startGame / endGame).
  int32_t life = 0;
  int32_t score = 0;
  int32_t level = 0;
  std::string scoreText;  // empty outside a game
  std::unique_ptr<CubeOrientation> cube;
  uint8_t levelEnding = 0;
  int32_t difficulty = 0;

  // Window settings, saved to user.xml.
  int32_t width = 640;
  int32_t height = 480;
  int32_t fullscreen = 0;
  int32_t antialias = 0;

  std::unique_ptr<ShapeLibrary> shapeLibrary;
  GameState state = GameState::None;
  GameState previousState = GameState::None;

  // The running game (wiped by startGame/endGame).
  std::deque<IncomingShape> flyingShapes;
  std::deque<MultiplierSign> multiplierSigns;
  std::optional<IncomingShape> nextShape;
  int32_t gameTicks = 0;
  int32_t tickFlag = 0;
  float tickFraction = 0.0f;
  int32_t facePicks[6] = {};
  uint32_t faceLists[6] = {};

  // Audio (lives the whole run).
  _Mix_Music* currentMusic = nullptr;
  std::optional<std::vector<std::string>> musicTracks;  // none when the mixer did not open
  int32_t volume = 64;
  int32_t musicTrackShown = -1;

  std::unique_ptr<XmlDocument> settingsDocument;
  int32_t marqueePosition = -1;
  uint32_t marqueeTime = 0;
  float spawnTimer = 0.0f;
  std::unique_ptr<BackgroundGrid> backgroundEffect;

  // Driver facts, refreshed with each video mode.
  uint8_t multitextureAvailable = 0;
  int32_t textureUnits = 0;
  uint8_t celShading = 1;
  uint8_t multisampleAvailable = 0;
  uint8_t audioAvailable = 0;
  // The desktop's size in pixels (set at start-up; 0 when unknown): no window larger is offered or opened.
  int32_t desktopWidth = 0, desktopHeight = 0;
  bool fitsDesktop(int32_t w, int32_t h) const { return windowFitsDesktop(w, h, desktopWidth, desktopHeight); }

  float comboTimer = 0.0f;
  int32_t comboCount = 0;

  // Menu state (lives the whole run).
  Quaternion menuOrientation{};
  std::unique_ptr<XmlDocument> menuDocument;
  int32_t selectedItem = 0;
  int32_t targetPage = 0;
  int32_t sourcePage = 0;
  int32_t lastItemOfFirstPage = -1;
  int32_t hoveredPart = 0;  // 0 body, 1 left arrow, 2 right arrow
  float inputCooldown = 0.0f;
  float turnProgress = 1.0f;
  uint8_t paused = 0;
  int32_t options[kOptionCount] = {0, 8, 0, 0, 0, 0, 0, 10, 10, 1, 0};
  int32_t gameMusicTrack = -1;
  uint8_t waitingForKey = 0;
  int32_t menuTicks = 0;
  float menuTickFraction = 0.0f;

  // The running game, continued.
  float gameOverTimer = 0.0f;
  int32_t nextLevelScore = 0;
  int32_t levelScoreBase = 0;
  uint8_t nameEntry = 0;
  uint8_t firstLevel = 0;

  Mix_Chunk* samples[kSampleCount] = {};
  int32_t channels[kSampleCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  uint8_t menuMusicPending = 1;
  uint8_t musicTrackChanged = 0;
  uint32_t sailLists = 0;  // first of the sail's two display lists

  int32_t tutorialStep = 0;
  float tutorialTimer = 0.0f;
  uint8_t tutorialStepDone = 0;
  int32_t cursorShown = 1;
  uint32_t cursorIdleSince = 0;
  int32_t sailCount = 6;

  // The typed menu model behind menuDefinition(); lives the whole run.
  std::shared_ptr<const MenuDefinition> menuModel;

 private:
  void readSettings();
  // Menu internals (World_menu.cpp): activation of the selected item, a
  // Button's action, and the effect of an option an item has changed.
  bool activateMenuItem(int32_t direction);
  bool performMenuAction(int32_t action, int32_t value);
  void applyMenuOption(const MenuItem& item);
  int32_t stepWindowSize(const MenuItem& item, int32_t direction, int32_t n) const;
  void leavePauseForNewGame();
};
