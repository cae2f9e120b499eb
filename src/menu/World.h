#pragma once
// The World: everything the game knows between frames. One instance for the
// whole run (World::instance), created after the TextureStore and Controls and
// before the Sidebar. Its methods live in the module that owns them:
//   src/menu/World.cpp            construction, destruction, endGame, inMenus
//   src/menu/World_settings.cpp   user.xml: readSettings, saveSettings, applyGamma
//   src/app/World_frame.cpp       updateFrame
//   src/menu/World_game.cpp       startGame, updateGame: the rules' game with its events, the game over, replays
//   src/render/World_scene.cpp    rebuildGraphics, drawGame, drawGameOver
//   src/menu/World_menu.cpp       menuDefinition, updateMenu and its steps, menuKey and the menu's actions
//   src/menu/World_menuDraw.cpp   drawMenuBackground, drawMenu
//   src/menu/World_tutorial.cpp   drawTutorial (the tutorial's pages)
// The sound is an Audio value of its own (src/audio/Audio.h), reached through audio().
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/Audio.h"
#include "game/FlyingShape.h"
#include "game/Game.h"
#include "game/GameState.h"
#include "game/Replay.h"
#include "game/Rotation.h"
#include "menu/Settings.h"

class BackgroundGrid;
class Controls;
class HighScoreTable;
class MenuDefinition;
struct MenuItem;
class SeedSupply;
class ShapeLibrary;
class XmlDocument;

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
  // Per-frame logic: the screen the state shows (app/ScreenChoice.h) runs
  // its frame, unless the window is inactive (another window has the focus,
  // or it is minimised), which holds the game still. True ends the program.
  bool updateFrame(float timeStep, bool windowActive = true);

  // ---- settings and lifetime (src/menu) ----
  void saveSettings();
  // Sets the display gamma from gammaOption (in tenths).
  void applyGamma() const;
  // Saves the settings, then destroys the running game.
  void endGame();

  // ---- the running game (src/menu/World_game.cpp) ----
  // False when no game can be built (fewer than six shapes loaded): one error
  // line is logged, nothing changes, and the caller should keep the menu up.
  // A replay's game is built from the replay's start instead of a new seed.
  bool startGame(int32_t difficulty, ReplayStart start = ReplayStart::kNewGame);
  // One frame of the running game: the rules advanced with the frame's input,
  // their events turned into sounds and pictures, the game over's way back.
  void updateGame(float timeStep);
  // The rules' settings as the Controls hold them now.
  RulesSettings rulesSettings() const;
  // The running game's record, handed once to the replay folder.
  void keepReplay();
  // The shapes the rules read, from the ShapeLibrary's records.
  void takeShapeGeometry();
  // Starts a recorded game to be watched: its frames play at their own pace
  // instead of the player's input, Space pauses, Escape ends the program.
  // False (one error line) when this game cannot play it (other rules or shapes).
  bool startPlayback(const Replay& replay);
  bool watching() const { return playback.has_value(); }

  // ---- drawing of the game (src/render) ----
  // Re-reads the coloured meshes and compiles every display list; after each video mode.
  void rebuildGraphics();
  // The cube, the shapes in flight and the multiplier signs.
  void drawGame();
  // The game-over sign and, while a high score's name is typed, the name entry.
  void drawGameOver();

  // ---- menus (src/menu) ----
  bool updateMenu(float dt);  // true: quit
  void menuKey();
  void drawMenuBackground();
  void drawMenu();
  void drawTutorial();
  // data/menu.xml as plain records, read from menuDocument on first use.
  const MenuDefinition& menuDefinition();

  // ---- sound (src/audio) ----
  Audio& audio() { return audio_; }
  const Audio& audio() const { return audio_; }
  // The menus play the menu tune, also while the window is away from them.
  bool inMenus() const;

  // ---- the record ----
  // Grouped by the module that owns (writes) each field; the others read them.

  // The top-level state (src/app). Lives the whole run.
  GameState state = GameState::None;  // None only while the World is being built
  uint8_t quitRequested = 0;          // the program ends after this frame
  // The desktop's size in pixels (set at start-up; 0 when unknown): no window larger is offered or opened.
  int32_t desktopWidth = 0, desktopHeight = 0;
  bool fitsDesktop(int32_t w, int32_t h) const { return windowFitsDesktop(w, h, desktopWidth, desktopHeight); }
  // Driver facts (src/app), found again with each video mode.
  uint8_t multitextureAvailable = 0;  // the GL_ARB_multitexture entry points were found
  int32_t textureUnits = 0;
  uint8_t multisampleAvailable = 0;  // GL_ARB_multisample is present

  // Settings (src/menu/World_settings.cpp): read from user.xml at construction
  // and written back to it; changed by the menus and the window code through settings().
  Settings& settings() { return settings_; }
  const Settings& settings() const { return settings_; }

  // The running game: the rules (src/game) from startGame to the next
  // endGame, with what the rest of the game keeps beside it (src/menu/World_game.cpp).
  std::unique_ptr<Game> game;  // null outside a game
  // The shapes of data/objects.dat as the rules read them, and that file's hash; made with the ShapeLibrary.
  std::shared_ptr<const std::vector<ShapeGeometry>> shapeGeometry;
  uint64_t shapeDataHash = 0;
  std::optional<uint64_t> nextSeed;  // the seed the next game takes once; none: a fresh one of its own
  uint8_t nameEntry = 0;             // the game-over screen asks for a high-score name
  uint8_t replayKept = 0;            // the running game's record has been handed to the replay folder
  std::optional<Replay> lastReplay;  // the record of the last game that ended
  int32_t cursorShown = 1;           // the pointer is visible (play hides it after a rest; the menus show it again)
  uint32_t cursorIdleSince = 0;      // tick time since which the pointer rests; 0 while it moves
  // A recorded game being watched, and how far it has been played.
  std::optional<Replay> playback;
  size_t playbackFrame = 0;
  size_t playbackChange = 0;       // the next of its settings changes
  uint64_t playbackElapsedMs = 0;  // the time it has been watched, pauses left out
  uint64_t playbackPlayedMs = 0;   // the frames' time played so far
  uint8_t playbackPaused = 0;
  // The cube's display list with this level's pictures (src/render), and the
  // game's picturesVersion it was compiled for.
  uint32_t cubeList = 0;
  uint32_t cubeListVersion = 0;
  // The cell grid behind the game (logic src/game, drawing src/render). Lives the whole run.
  std::unique_ptr<BackgroundGrid> backgroundEffect;

  // Shapes and drawing (src/render). Lives the whole run; display lists are made again with each video mode.
  std::unique_ptr<ShapeLibrary> shapeLibrary;
  uint8_t celShading = 1;  // cel-shaded drawing on: exactly when cellShadeOption is 1
  uint32_t sailLists = 0;  // first of the sail's two display lists

  // The high-score table (src/scores). Lives the whole run.
  std::unique_ptr<HighScoreTable> highScores;
  // The score server's signed seeds, one kept ready for the next game; null without a server. Lives the whole run.
  std::unique_ptr<SeedSupply> seedSupply;

  // Menus (src/menu). Lives the whole run.
  std::unique_ptr<XmlDocument> menuDocument;        // data/menu.xml
  std::shared_ptr<const MenuDefinition> menuModel;  // menuDocument as plain records, made on first use
  Quaternion menuOrientation{};                     // turns the menu cube
  int32_t targetPage = 0;                           // the page shown, or turned to
  int32_t sourcePage = 0;                           // the page a turn starts from
  float turnProgress = 1.0f;                        // 0..1 through a page turn
  int32_t selectedItem = 0;                         // highlighted item of the target page
  int32_t lastItemOfFirstPage = -1;                 // items of page 0 minus 1
  int32_t hoveredPart = 0;                          // 0 body, 1 left arrow, 2 right arrow
  float inputCooldown = 0.0f;                       // time units during which menu input is ignored
  uint8_t paused = 0;                               // the menu is shown over a running game
  uint8_t waitingForKey = 0;                        // a key item waits for the next key press
  int32_t menuTicks = 0;                            // whole time units of the menus
  float menuTickFraction = 0.0f;                    // the part of a unit carried to the next frame
  int32_t marqueePosition = -1;                     // scroll position of the track-name marquee
  std::string musicNameShown;                       // the music item's text this frame: the marquee's window
  uint32_t marqueeTime = 0;                         // tick time of its last step
  int32_t sailCount = 6;                            // sails of the background wheel: 6, or 3 on a slow machine

 private:
  Settings settings_;
  std::unique_ptr<XmlDocument> settingsDocument;  // user.xml as read at start; never read again
  Audio audio_;
  void readSettings();
  // Steps of updateGame (World_game.cpp).
  bool startGameWith(const GameSetup& setup);
  void takeSeed(GameSetup& setup, ReplayStart start);
  void updatePlayback(uint32_t ms);
  void answerGameEvents();
  void beginGameOver();
  void updateGameOver();
  void hidePointerAtRest();
  // Steps of updateMenu (World_menu.cpp). followPointer selects the item a
  // moving pointer is over (-1 none) and tells whether the pointer is on the
  // selection; takeAwaitedKey binds the key a key item waits for.
  void showPointerInMenus();
  void turnMenuPage(float dt);
  bool followPointer(const Controls& controls, int32_t hovered);
  void takeAwaitedKey(const MenuDefinition& menu, Controls& controls);
  void moveSelection(const Controls& controls, int32_t count);
  // Menu internals (World_menu.cpp): activation of the selected item, a
  // Button's action, and the effect of an option an item has changed.
  bool activateMenuItem(int32_t direction);
  bool performMenuAction(int32_t action, int32_t value);
  void applyMenuOption(const MenuItem& item);
  int32_t stepWindowSize(const MenuItem& item, int32_t direction, int32_t n) const;
  void leavePauseForNewGame();
};
