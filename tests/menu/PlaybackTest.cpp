// A recorded game watched in the window: its frames play at their own pace,
// whatever the player's input, Space pauses and resumes, Escape ends.
#include <gtest/gtest.h>

#include "GameWorld.h"
#include "game/ReplayCheck.h"
#include "support/GameAccess.h"

namespace {

using game_testing::GameWorld;

// A Hard game of a few seconds with the cube turned now and then, as recorded.
Replay recordedGame(GameWorld& game) {
  World& world = game.world();
  EXPECT_TRUE(world.startGame(2));
  for (int i = 0; i < 300; ++i) {
    game.keys['a'] = i % 50 < 3 ? 1 : 0;
    game.frame(0.85f);  // 17 ms
  }
  game.keys['a'] = 0;
  world.endGame();
  EXPECT_TRUE(world.lastReplay);
  return *world.lastReplay;
}

TEST(Playback, TheRecordPlaysAtItsPaceWhateverThePlayerDoesAndSpacePausesIt) {
  GameWorld game;
  World& world = game.world();
  const Replay replay = recordedGame(game);
  ASSERT_EQ(replay.frames.size(), 300u);

  ASSERT_TRUE(world.startPlayback(replay));
  EXPECT_TRUE(world.watching());
  // The player's keys and drags count for nothing; 34 ms of watching play two frames of 17.
  game.keys['w'] = 1;
  game.buttons = 1;
  game.frame(1.7f);
  EXPECT_EQ(world.game->frameCount(), 2u);
  game.keys['w'] = 0;
  game.buttons = 0;

  game.pressKey(SDLK_SPACE);
  game.frames(10);
  EXPECT_EQ(world.game->frameCount(), 2u) << "paused";
  game.pressKey(SDLK_SPACE);
  game.frames(30);  // 600 ms: the rest of the record is 298 frames of 17 ms
  EXPECT_GT(world.game->frameCount(), 30u);
  while (world.game->frameCount() < replay.frames.size() && !world.quitRequested) game.frame();
  // Where the recorded game was when it ended, and then the end of the program.
  EXPECT_EQ(world.game->stateHash(), replay.checkpoints.back().stateHash);
  game.frames(5);
  EXPECT_TRUE(world.quitRequested) << "an abandoned game's record ends the watching";
  EXPECT_FALSE(world.lastReplay && world.lastReplay->seed != replay.seed) << "nothing new is recorded";
}

TEST(Playback, EscapeEndsItAndOtherShapesAreRefused) {
  GameWorld game;
  World& world = game.world();
  Replay replay = recordedGame(game);
  ASSERT_TRUE(world.startPlayback(replay));
  world.menuKey();  // Escape
  EXPECT_TRUE(world.quitRequested);
  EXPECT_FALSE(world.paused);

  replay.dataHash ^= 1;
  EXPECT_FALSE(world.startPlayback(replay));
}

}  // namespace
