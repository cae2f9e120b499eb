// Every screen of the real game drawn again and again, as a frame draws it:
// the picture reads the game's state and changes none of it. Needs the X
// server in $DISPLAY.
#include <SDL/SDL_opengl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "app/ScreenChoice.h"
#include "hud/Sidebar.h"
#include "menu/Screen.h"
#include "menu/World.h"
#include "support/GameInFolder.h"

namespace {

using testing_support::GameInFolder;

// The page of the sound options in the game's menu.
constexpr int32_t kSoundPage = 3;

// What the frames' logic moves on, drawing never: the menus and their music
// item, the rules, the sounds, the sails chosen for the frame rate, the side
// panel's preview and its frame count.
struct Moved {
  GameState state = GameState::None;
  uint8_t paused = 0;
  int32_t targetPage = 0, sourcePage = 0, selectedItem = 0, menuTicks = 0, sailCount = 0, cursorShown = 0;
  float turnProgress = 0.0f, inputCooldown = 0.0f;
  std::array<float, 4> menuOrientation{};
  std::array<int32_t, kSampleCount> channels{};
  uint64_t rules = 0;
  uint8_t nameEntry = 0;
  int32_t musicTrackShown = 0, gameMusicTrack = 0, marqueePosition = 0;
  uint32_t marqueeTime = 0;
  std::string musicNameShown;
  std::array<float, 4> preview{};
  int32_t frameCount = 0;
  float framesPerSecond = 0.0f;
  uint32_t lastMeasureTicks = 0;
  bool operator==(const Moved&) const = default;
};

Moved movedOf(const World& world, const Sidebar& sidebar) {
  Moved m;
  m.state = world.state;
  m.paused = world.paused;
  m.targetPage = world.targetPage;
  m.sourcePage = world.sourcePage;
  m.selectedItem = world.selectedItem;
  m.menuTicks = world.menuTicks;
  m.sailCount = world.sailCount;
  m.cursorShown = world.cursorShown;
  m.turnProgress = world.turnProgress;
  m.inputCooldown = world.inputCooldown;
  m.menuOrientation = {world.menuOrientation.w, world.menuOrientation.x, world.menuOrientation.y,
                       world.menuOrientation.z};
  for (int i = 0; i < kSampleCount; ++i) m.channels[static_cast<size_t>(i)] = world.audio().sampleChannel(i);
  m.rules = world.game ? world.game->stateHash() : 0;
  m.nameEntry = world.nameEntry;
  m.musicTrackShown = world.audio().musicItemChoice();
  m.gameMusicTrack = world.audio().gameTrack();
  m.marqueePosition = world.marqueePosition;
  m.marqueeTime = world.marqueeTime;
  m.musicNameShown = world.musicNameShown;
  m.preview = {sidebar.previewRotation.w, sidebar.previewRotation.x, sidebar.previewRotation.y,
               sidebar.previewRotation.z};
  m.frameCount = sidebar.frameCount;
  m.framesPerSecond = sidebar.framesPerSecond;
  m.lastMeasureTicks = sidebar.lastMeasureTicks;
  return m;
}

// The screen the World's state shows, drawn as the frame draws it, three times.
void drawShownScreenThrice(World& world, Sidebar& sidebar) {
  const screens::Screen* screen = screenFor(world);
  ASSERT_NE(screen, nullptr);
  for (int i = 0; i < 3; ++i) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glPushMatrix();
    glTranslatef(-1.8f, 0.8f, -15.0f);
    screen->draw(world);
    glPopMatrix();
    glPushMatrix();
    glTranslatef(0.0f, 0.0f, -1.83f);
    sidebar.draw(screen->panel());
    sidebar.flushText();
    glPopMatrix();
  }
}

TEST(ScreensGl, DrawingAScreenChangesNoStateOfTheGame) {
  GameInFolder game(GameInFolder::Data::kLinked);
  ASSERT_TRUE(game.start());
  World& world = World::instance();
  Sidebar& sidebar = Sidebar::instance();
  world.settings().setOption(backgroundOption, 1);
  world.nextSeed = 7;
  const auto check = [&](const char* screen) {
    SCOPED_TRACE(screen);
    game.frames(5);
    const Moved before = movedOf(world, sidebar);
    drawShownScreenThrice(world, sidebar);
    EXPECT_TRUE(movedOf(world, sidebar) == before) << "drawing moved the game, its sounds or its panel on";
  };
  // The pause key, once the menus take input again.
  const auto pauseKey = [&] {
    for (int i = 0; i < 100 && world.inputCooldown > 0.0f; ++i) game.frames(1);
    world.menuKey();
  };

  check("the menus");
  // The sound page, whose music item names the track in a marquee.
  world.sourcePage = world.targetPage = kSoundPage;
  world.turnProgress = 1.0f;
  check("the sound page");
  world.sourcePage = world.targetPage = 0;
  ASSERT_TRUE(world.startGame(2));
  check("a game");
  pauseKey();
  ASSERT_TRUE(world.paused);
  check("its pause menu");
  pauseKey();
  ASSERT_FALSE(world.paused);
  // A hard game left to run out.
  for (int i = 0; i < 1000 && world.state != GameState::GameOver; ++i) game.frames(1, 8.0f);
  ASSERT_EQ(world.state, GameState::GameOver);
  check("the game over");
  ASSERT_TRUE(world.startGame(0, ReplayStart::kTutorial));
  check("the tutorial");
  pauseKey();
  ASSERT_TRUE(world.paused);
  check("the pause menu over the tutorial");
}

}  // namespace
