// Whole games and the tutorial played frame by frame on a headless World.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "GameWorld.h"
#include "game/CubeOrientation.h"
#include "game/FlyingShape.h"
#include "game/GameRules.h"
#include "render/ShapeLibrary.h"
#include "support/CubeBot.h"
#include "support/GameAccess.h"
#include "support/ShapeArrangement.h"

namespace {

using game_testing::GameWorld;

using cube_bot::planTurn;
using cube_bot::Step;

// A player who turns the cube, one quarter turn at a time, to face the oldest
// shape still flying free, and who holds the magnet all the time.
void botTurn(GameWorld& game) {
  World& world = game.world();
  game.keys[' '] = 1;
  const CubeOrientation& cube = world.game->cube();
  if (cube.isMoving()) return;
  for (const IncomingShape& incoming : rulesOf(*world.game).flyingShapes) {
    const FlyingShape& shape = *incoming.shape;
    if (shape.exploding || shape.locked) continue;
    const Step step = planTurn(cube.current, incoming.face, incoming.path);
    if (step.axis >= 0) rulesOf(*world.game).cube.step(step.axis, step.direction);
    return;
  }
}

struct LevelEnd {
  int32_t level;  // the level that ended
  int32_t score;
};

struct GameTrace {
  std::vector<LevelEnd> levelEnds;
  std::vector<int32_t> lives;  // each value life took
  int32_t finalLevel = 0;
  int frames = 0;
};

// Plays from a fixed seed with a fixed time step until `done`, at most `limit` frames.
template <typename Done>
GameTrace play(GameWorld& game, int difficulty, bool botPlays, Done done, int limit = 200000) {
  World& world = game.world();
  GameTrace trace;
  // The game follows a fixed seed instead of one of its own.
  world.nextSeed = 20261218;
  EXPECT_TRUE(world.startGame(difficulty));
  world.state = GameState::Playing;
  int32_t level = rulesOf(*world.game).level;
  trace.lives.push_back(rulesOf(*world.game).life);
  while (!done(world) && trace.frames < limit) {
    if (botPlays) botTurn(game);
    const int32_t scoreBefore = rulesOf(*world.game).score;
    game.frame(1.0f);
    ++trace.frames;
    if (rulesOf(*world.game).level != level) {
      trace.levelEnds.push_back({level, rulesOf(*world.game).score});
      EXPECT_GE(rulesOf(*world.game).score, scoreBefore);
      level = rulesOf(*world.game).level;
    }
    if (rulesOf(*world.game).life != trace.lives.back()) trace.lives.push_back(rulesOf(*world.game).life);
  }
  trace.finalLevel = rulesOf(*world.game).level;
  return trace;
}

TEST(GameSimulation, BotClearsTheFirstThreeLevelsWithoutAMiss) {
  GameTrace first;
  {
    GameWorld game;
    first = play(game, 0, true, [](const World& w) { return rulesOf(*w.game).level >= 4; });
    World& world = game.world();
    ASSERT_EQ(rulesOf(*world.game).level, 4) << "after " << first.frames << " frames";
    EXPECT_EQ(rulesOf(*world.game).life, 15);
    EXPECT_EQ(first.lives.size(), 1u) << "no life was lost";
    EXPECT_EQ(rulesOf(*world.game).nextLevelScore, levelScore(4));
  }
  ASSERT_EQ(first.levelEnds.size(), 3u);
  // Each level ends with the hit that reaches its threshold: at most one hit
  // (level³ points, at most five times) past it.
  for (const LevelEnd& end : first.levelEnds) {
    const int32_t threshold = levelScore(end.level);
    const int32_t cube = end.level * end.level * end.level;
    EXPECT_GE(end.score, threshold) << "level " << end.level;
    EXPECT_LT(end.score, threshold + 5 * cube) << "level " << end.level;
  }
  // Level 1 pays 1 point a hit and combos cannot start below it: 5 or 6 points.
  EXPECT_LE(first.levelEnds[0].score, 6);

  // The same seed and time step play the same game.
  GameWorld again;
  const GameTrace second = play(again, 0, true, [](const World& w) { return rulesOf(*w.game).level >= 4; });
  ASSERT_EQ(second.levelEnds.size(), first.levelEnds.size());
  for (size_t i = 0; i < first.levelEnds.size(); ++i) EXPECT_EQ(second.levelEnds[i].score, first.levelEnds[i].score);
  EXPECT_EQ(second.frames, first.frames);
}

TEST(GameSimulation, IdlePlayerLosesThreeLifePerMissUntilGameOver) {
  GameWorld game;
  const GameTrace trace = play(game, 2, false, [](const World& w) { return w.state == GameState::GameOver; });
  World& world = game.world();
  ASSERT_EQ(world.state, GameState::GameOver) << "after " << trace.frames << " frames";
  EXPECT_EQ(trace.lives, (std::vector<int32_t>{15, 12, 9, 6, 3, 0}));
  EXPECT_EQ(rulesOf(*world.game).level, 21) << "no level was cleared";
  for (const IncomingShape& incoming : rulesOf(*world.game).flyingShapes) EXPECT_TRUE(incoming.shape->exploding);
  // The life ran out at the fifth shape's arrival: shapes at level 21 take
  // about 8 / 0.032 = 250 units, one is sent every 62.
  EXPECT_GT(trace.frames, 240);
  EXPECT_LT(trace.frames, 700);
}

TEST(Tutorial, KeyPressedBeforeAStepsGoalIsMetDoesNotAdvanceIt) {
  GameWorld game;
  World& world = game.world();
  ASSERT_TRUE(game.start(0, GameState::Tutorial));
  rulesOf(*world.game).tutorialStep = 0;
  rulesOf(*world.game).tutorialTimer = 0.0f;
  rulesOf(*world.game).tutorialStepDone = 0;

  // Step 0 is read for two seconds, then any key moves on.
  game.frames(100);
  EXPECT_FALSE(rulesOf(*world.game).tutorialStepDone);
  game.frame();
  EXPECT_TRUE(rulesOf(*world.game).tutorialStepDone);
  game.pressKey('x');
  game.frame();
  EXPECT_EQ(rulesOf(*world.game).tutorialStep, 1);
  EXPECT_FALSE(rulesOf(*world.game).tutorialStepDone);

  // Step 1 wants the cube turned; keys before that count for nothing.
  for (int i = 0; i < 120; ++i) {
    if (i == 50 || i == 110) game.pressKey('x');
    game.frame();
  }
  EXPECT_EQ(rulesOf(*world.game).tutorialStep, 1);
  EXPECT_FALSE(rulesOf(*world.game).tutorialStepDone);
  rulesOf(*world.game).cube.step(1, 1.0f);
  game.frame();
  EXPECT_TRUE(rulesOf(*world.game).tutorialStepDone);
  game.frame();
  EXPECT_EQ(rulesOf(*world.game).tutorialStep, 1) << "the key pressed before the goal was forgotten";
  game.pressKey('x');
  game.frame();
  EXPECT_EQ(rulesOf(*world.game).tutorialStep, 2);
  EXPECT_TRUE(rulesOf(*world.game).flyingShapes.empty()) << "the tutorial sends no shapes of its own accord";
}

TEST(Tutorial, DemonstrationShapeComesStraightAtTheViewerOnAnotherSide) {
  GameWorld game;
  World& world = game.world();
  for (int run = 0; run < 10; ++run) {
    ASSERT_TRUE(game.start(0, GameState::Tutorial));
    rulesOf(*world.game).tutorialStep = 3;
    rulesOf(*world.game).tutorialTimer = 0.0f;
    game.frames(101);
    ASSERT_EQ(rulesOf(*world.game).flyingShapes.size(), 1u);
    const IncomingShape& shape = rulesOf(*world.game).flyingShapes.front();
    EXPECT_EQ(shape.path, 4);
    EXPECT_EQ(shape.shape->path, 4);
    EXPECT_NE(shape.face, 0) << "side 0 already faces the viewer of a resting cube";
    EXPECT_EQ(shape.shape->picture, rulesOf(*world.game).facePicks[shape.face]);
    EXPECT_FALSE(rulesOf(*world.game).tutorialStepDone);
  }
}

// Starts the tutorial at page `step`, as the menu does for page 0.
void startTutorialAt(GameWorld& game, int32_t step) {
  World& world = game.world();
  ASSERT_TRUE(game.start(0, GameState::Tutorial));
  rulesOf(*world.game).tutorialStep = step;
  rulesOf(*world.game).tutorialTimer = 0.0f;
  rulesOf(*world.game).tutorialStepDone = 0;
}

// Does what each page asks (the magnet is held throughout, the shape of the
// scoring page is locked onto its side) and confirms each page once done,
// until the tutorial is over. Returns the pages seen, in order; the state is
// then that of the ordinary game it turned into.
std::vector<int32_t> playTutorialToItsEnd(GameWorld& game) {
  World& world = game.world();
  std::vector<int32_t> pages{rulesOf(*world.game).tutorialStep};
  game.keys[' '] = 1;
  for (int frames = 0; world.state == GameState::Tutorial && frames < 3000; ++frames) {
    if (rulesOf(*world.game).tutorialStep == 5 && !rulesOf(*world.game).flyingShapes.empty())
      rulesOf(*world.game).flyingShapes.front().shape->locked = 1;
    if (rulesOf(*world.game).tutorialStepDone) game.pressKey('x');
    game.frame();
    if (rulesOf(*world.game).tutorialStep != pages.back()) pages.push_back(rulesOf(*world.game).tutorialStep);
  }
  game.keys[' '] = 0;
  return pages;
}

TEST(Tutorial, ScoringPastTheLevelThresholdWaitsForTheLastPage) {
  GameWorld game;
  World& world = game.world();
  startTutorialAt(game, 4);
  // Hits on the magnet page pass level 1's threshold of 5 points.
  for (int i = 0; i < 6; ++i) {
    testing_support::arrangeHit(world);
    game.frame();
  }
  ASSERT_GE(rulesOf(*world.game).score, rulesOf(*world.game).nextLevelScore);
  EXPECT_EQ(world.state, GameState::Tutorial);
  EXPECT_EQ(rulesOf(*world.game).level, 1);

  EXPECT_EQ(playTutorialToItsEnd(game), (std::vector<int32_t>{4, 5, 6}));
  // The ordinary game that follows ends the level at once.
  EXPECT_EQ(world.state, GameState::LevelComplete);
  EXPECT_EQ(rulesOf(*world.game).level, 2);
}

TEST(Tutorial, LifeRunningOutWaitsForTheLastPage) {
  GameWorld game;
  World& world = game.world();
  startTutorialAt(game, 3);
  rulesOf(*world.game).life = 1;
  // The matching page's shape is missed: another one comes.
  game.frames(102);
  ASSERT_EQ(rulesOf(*world.game).flyingShapes.size(), 1u);
  testing_support::arrangeMiss(world);
  game.frame();
  ASSERT_LE(rulesOf(*world.game).life, 0);
  EXPECT_EQ(world.state, GameState::Tutorial);
  while (!rulesOf(*world.game).flyingShapes.empty() && rulesOf(*world.game).flyingShapes.front().shape->exploding)
    game.frame();
  game.frame();
  ASSERT_EQ(rulesOf(*world.game).flyingShapes.size(), 1u) << "the page sends its shape again";

  // The page is done when that shape is aligned: lock it on, as a turn of the cube would.
  rulesOf(*world.game).flyingShapes.front().shape->locked = 1;
  rulesOf(*world.game).flyingShapes.front().shape->aligned = 1;
  EXPECT_EQ(playTutorialToItsEnd(game), (std::vector<int32_t>{3, 4, 5, 6}));
  // The ordinary game that follows is over at once.
  EXPECT_EQ(world.state, GameState::GameOver);
}

TEST(Tutorial, LastStepConfirmedGoesOnAsAnOrdinaryGame) {
  GameWorld game;
  World& world = game.world();
  ASSERT_TRUE(game.start(0, GameState::Tutorial));
  rulesOf(*world.game).tutorialStep = 6;
  rulesOf(*world.game).tutorialTimer = 0.0f;
  rulesOf(*world.game).score = 3;
  rulesOf(*world.game).life = 12;
  game.frames(101);
  ASSERT_TRUE(rulesOf(*world.game).tutorialStepDone);
  game.pressKey(SDLK_RETURN);
  game.frame();
  EXPECT_EQ(world.state, GameState::Playing);
  EXPECT_EQ(rulesOf(*world.game).score, 3);
  EXPECT_EQ(rulesOf(*world.game).level, 1);
  EXPECT_EQ(rulesOf(*world.game).life, 12);
  game.frame();
  EXPECT_EQ(rulesOf(*world.game).flyingShapes.size(), 1u) << "play starts with a shape at once";
}

}  // namespace
