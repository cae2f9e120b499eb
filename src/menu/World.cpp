#include "menu/World.h"

#include <SDL/SDL.h>

#include <memory>

#include "app/Splash.h"
#include "game/BackgroundGrid.h"
#include "game/CubeOrientation.h"
#include "game/FlyingShape.h"
#include "platform/Folders.h"
#include "platform/Platform.h"
#include "render/ShapeLibrary.h"
#include "render/TextureStore.h"
#include "scores/HighScoreTable.h"
#include "xml/Xml.h"

namespace {
World* world = nullptr;
}  // namespace

World& World::instance() {
  if (!world) world = new World();
  return *world;
}

World* World::existing() { return world; }

void World::destroy() {
  delete world;
  world = nullptr;
}

World::World() {
  // 1. Everything starts from the defaults of the record.
  flyingShapes.clear();
  multiplierSigns.clear();
  state = GameState::None;

  // 2. Audio and video subsystems, then the mixer.
  platform::preferX11Video();
  SDL_InitSubSystem(SDL_INIT_AUDIO | SDL_INIT_VIDEO);
  openAudio();
  splashStep();

  // 3. The high-score table.
  highScores = std::make_unique<HighScoreTable>();
  splashStep();

  // 4. Shapes, sounds and the music list.
  cube.reset();
  menuTicks = 0;
  menuTickFraction = 0.0f;
  levelEnding = 0;
  nextShape.reset();
  gameTicks = 0;
  tickFlag = 0;
  tickFraction = 0.0f;
  shapeLibrary = std::make_unique<ShapeLibrary>();
  splashStep();
  shapeLibrary->loadShapes();
  loadSounds();
  splashStep();

  // 5. Menu position.
  for (int32_t& channel : channels) channel = -1;
  state = GameState::Menu;
  previousState = GameState::Menu;
  paused = 0;
  selectedItem = 0;
  sourcePage = 0;
  targetPage = 0;

  // 6. The menu definition.
  menuDocument = std::make_unique<XmlDocument>();
  menuDocument->load("data/menu.xml");
  inputCooldown = 0.0f;
  turnProgress = 1.0f;

  // 7. Pictures of the name-entry panel and the menu background.
  TextureStore& store = TextureStore::instance();
  for (const char* name : {"data/highScore.png", "data/highScoreLeftSide.png", "data/highScoreRightSideCurve.png",
                           "data/sail1.jpg", "data/sail2.jpg"})
    store.load(name);
  splashStep();

  // 8. Every picture the menu pages name.
  const XmlNode& menuRoot = menuDocument->root();
  for (uint32_t i = 0; i < menuRoot.childCount(); ++i) {
    const XmlNode& page = menuRoot.childAt(i);
    auto registerPair = [&store](const XmlNode& holder) {
      if (!holder.child("background").isBad()) store.load(holder.child("background").value());
      if (!holder.child("highlight").isBad()) store.load(holder.child("highlight").value());
    };
    registerPair(page);
    if (!page.child("paused").isBad()) registerPair(page.child("paused"));
    const XmlNode& items = page.child("controls");
    for (uint32_t k = 0; k < items.childCount(); ++k) {
      const XmlNode& texture = items.childAt(k).child("texture");
      if (!texture.isBad()) store.load(texture.value());
    }
  }
  splashStep();

  // 9. The settings file.
  settingsDocument = std::make_unique<XmlDocument>();
  settingsDocument->load(platform::ownFilePath(platform::OwnFile::Settings));
  waitingForKey = 0;
  lastItemOfFirstPage = static_cast<int32_t>(menuRoot.childAt(0).child("controls").childCount()) - 1;
  options[scoreDifficulty] = 0;

  // 10. Apply what it holds.
  readSettings();

  // 11. A first start leaves a complete user.xml behind.
  splashStep();
  saveSettings();
  backgroundEffect = std::make_unique<BackgroundGrid>();
}

// The order matters: the grid's display list goes first, the music stops before
// its list and the mixer go, and the settings are saved before the rest is freed.
World::~World() {
  backgroundEffect.reset();
  musicOn = 0;
  sfxOn = 0;
  if (audioAvailable) {
    nextMusic();
    musicTracks.reset();
    closeAudio();
  }
  endGame();
  highScores.reset();
  settingsDocument.reset();
  menuDocument.reset();
  shapeLibrary.reset();
  multiplierSigns.clear();
  flyingShapes.clear();
}

void World::endGame() {
  saveSettings();
  cube.reset();
  nextShape.reset();
  flyingShapes.clear();
  gameMusicTrack = -1;
  scoreText.clear();
}
