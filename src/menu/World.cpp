#include "menu/World.h"

#include <SDL/SDL.h>

#include <memory>

#include "app/Splash.h"
#include "game/CubeOrientation.h"
#include "game/FlyingShape.h"
#include "platform/Folders.h"
#include "platform/Platform.h"
#include "platform/ScoreServerAddress.h"
#include "render/BackgroundGrid.h"
#include "render/ShapeLibrary.h"
#include "render/TextureStore.h"
#include "scores/HighScoreTable.h"
#include "scores/SeedSupply.h"
#include "xml/Xml.h"

namespace {
World* world = nullptr;

// The pictures of the name-entry panel and the menu background's sails.
void loadFixedMenuPictures() {
  TextureStore& store = TextureStore::instance();
  for (const char* name : {"data/highScore.png", "data/highScoreLeftSide.png", "data/highScoreRightSideCurve.png",
                           "data/sail1.jpg", "data/sail2.jpg"})
    store.load(name);
}

// Every picture the menu pages name: each page's background and highlight
// (and those of its paused form), and each item's texture.
void loadMenuPagePictures(const XmlNode& menuRoot) {
  TextureStore& store = TextureStore::instance();
  auto registerPair = [&store](const XmlNode& holder) {
    if (!holder.child("background").isBad()) store.load(holder.child("background").value());
    if (!holder.child("highlight").isBad()) store.load(holder.child("highlight").value());
  };
  for (uint32_t i = 0; i < menuRoot.childCount(); ++i) {
    const XmlNode& page = menuRoot.childAt(i);
    registerPair(page);
    if (!page.child("paused").isBad()) registerPair(page.child("paused"));
    const XmlNode& items = page.child("controls");
    for (uint32_t k = 0; k < items.childCount(); ++k) {
      const XmlNode& texture = items.childAt(k).child("texture");
      if (!texture.isBad()) store.load(texture.value());
    }
  }
}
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

// Every step but the last is one step of the splash screen's progress. What
// the steps do not set starts from the defaults of the record.
World::World() {
  // Audio and video subsystems, then the mixer.
  platform::preferX11Video();
  SDL_InitSubSystem(SDL_INIT_AUDIO | SDL_INIT_VIDEO);
  audio_.open();
  splashStep();

  highScores = std::make_unique<HighScoreTable>();
  // Asked for at once, so that the first game may already play on the server's seed.
  seedSupply = SeedSupply::forServer(platform::scoreServerAddress());
  if (seedSupply) seedSupply->request();
  splashStep();

  shapeLibrary = std::make_unique<ShapeLibrary>();
  splashStep();
  shapeLibrary->loadShapes();
  takeShapeGeometry();
  audio_.loadSounds();
  splashStep();

  // The menus, on their first page, and their pictures.
  state = GameState::Menu;
  menuDocument = std::make_unique<XmlDocument>();
  menuDocument->load("data/menu.xml");
  loadFixedMenuPictures();
  splashStep();
  loadMenuPagePictures(menuDocument->root());
  splashStep();

  // The settings file, and what it holds applied.
  settingsDocument = std::make_unique<XmlDocument>();
  settingsDocument->load(platform::ownFilePath(platform::OwnFile::Settings));
  lastItemOfFirstPage = static_cast<int32_t>(menuDocument->root().childAt(0).child("controls").childCount()) - 1;
  readSettings();
  splashStep();

  // A first start leaves a complete user.xml behind.
  saveSettings();
  backgroundEffect = std::make_unique<BackgroundGrid>();
}

// The order matters: the grid's display list goes first, the music stops before
// its list and the mixer go, and the settings are saved before the rest is freed.
World::~World() {
  // A seed asked for now is of no use: given up at once, while a score still being sent has its time.
  if (seedSupply) seedSupply->stop();
  backgroundEffect.reset();
  audio_.close();
  endGame();
  highScores.reset();
  seedSupply.reset();
  settingsDocument.reset();
  menuDocument.reset();
  shapeLibrary.reset();
}

void World::endGame() {
  saveSettings();
  keepReplay();
  game.reset();
  audio_.forgetGameTrack();
}

// The menus play the menu tune, also while another window has the focus.
bool World::inMenus() const { return state == GameState::Menu; }
