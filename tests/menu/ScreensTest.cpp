// The screens' frames as the main loop runs them, without a window: what each
// screen's update does that drawing must not, and a game held still while
// another window has the focus.
#include <gtest/gtest.h>

#include "GameWorld.h"
#include "hud/Sidebar.h"
#include "support/GameAccess.h"

namespace {

using game_testing::GameWorld;

// While another window has the focus the game stands where it was, keeps its
// state and takes no turn of the cube; with the focus back it goes on.
TEST(Screens, AnInactiveWindowHoldsTheGameStill) {
  GameWorld game;
  World& world = game.world();
  ASSERT_TRUE(game.start(0, GameState::Playing));
  game.frames(3);
  const int32_t ticks = world.game->gameTicks();
  const uint64_t hash = world.game->stateHash();
  ASSERT_TRUE(game.controls().cubeInPlay);

  game.windowActive = false;
  game.frames(20, 5.0f);
  EXPECT_EQ(world.state, GameState::Playing) << "the focus is no state of the game";
  EXPECT_EQ(world.game->gameTicks(), ticks);
  EXPECT_EQ(world.game->stateHash(), hash);
  EXPECT_FALSE(game.controls().cubeInPlay) << "a joystick would turn the cube of a game held still";

  game.windowActive = true;
  game.frames(2, 5.0f);
  EXPECT_EQ(world.game->gameTicks(), ticks + 10);
  EXPECT_TRUE(game.controls().cubeInPlay);
}

// A level's fanfare plays on in the game and over its pause menu; the first
// frame of the menus cuts it, with no frame drawn at all.
TEST(Screens, TheMenusCutALevelsFanfareInTheirFrame) {
  GameWorld game(8, true);
  World& world = game.world();
  ASSERT_TRUE(world.audio().available()) << "the dummy audio driver opens the mixer";
  ASSERT_TRUE(game.start(0, GameState::GameOver));
  world.audio().playSample(kSampleLevelUp);
  ASSERT_NE(world.audio().sampleChannel(kSampleLevelUp), -1);
  game.frame();
  EXPECT_NE(world.audio().sampleChannel(kSampleLevelUp), -1) << "cut in a game";
  world.menuKey();  // from the game-over sign straight to the menus
  ASSERT_EQ(world.state, GameState::Menu);
  EXPECT_NE(world.audio().sampleChannel(kSampleLevelUp), -1) << "cut before a menu frame ran";
  game.frame();
  EXPECT_EQ(world.audio().sampleChannel(kSampleLevelUp), -1) << "still playing in the menus";
}

// The menu frame chooses how many sails the background shows from the rate
// the side panel measured; without the background it leaves them be.
TEST(Screens, TheMenuFrameChoosesTheSailsForTheFrameRate) {
  GameWorld game;
  World& world = game.world();
  Sidebar& sidebar = Sidebar::instance();
  struct Step {
    int32_t background;
    float framesPerSecond;
    int32_t sails;
  };
  const Step steps[] = {{1, 60.0f, 6}, {1, 20.0f, 3}, {1, 40.0f, 3}, {0, 60.0f, 3}, {1, 60.0f, 6}};
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.framesPerSecond << " fps, background " << s.background);
    world.settings().setOption(backgroundOption, s.background);
    sidebar.framesPerSecond = s.framesPerSecond;
    game.frame();
    EXPECT_EQ(world.sailCount, s.sails);
  }
  Sidebar::destroy();
}

}  // namespace
