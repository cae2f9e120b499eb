/*
 * Checks scoring, levels, life, combos, spawning, clocks, name entry and cube control, mostly by
 * running a game frame by frame. A typical test starts a game in a GameWorld, forces the situation
 * it needs through rulesOf, arrangeHit or arrangeMiss, runs game.frame() and reads the same rules
 * object back. Keys, pointer and buttons are set on the GameWorld before the frame that is to see
 * them. A frame lasts one time unit of 20 ms unless a step is given, so frame counts stand for
 * time: 50 frames are one second. Pure functions such as levelScore are compared with tables.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>

#include "GameWorld.h"
#include "game/CubeOrientation.h"
#include "game/FlyingShape.h"
#include "game/GameRules.h"
#include "render/BackgroundGrid.h"
#include "render/ShapeLibrary.h"
#include "support/GameAccess.h"
#include "support/ShapeArrangement.h"

namespace {

using game_testing::GameWorld;
using testing_support::arrangeHit;
using testing_support::arrangeMiss;

// Starts a game as the menu's New Game does, then runs the first frame, which sends the first shape.
void startPlaying(GameWorld& game, int difficulty) {
  // A failed ASSERT returns from this helper only, not from the test that called it, so the test
  // body still goes on after a failed start.
  ASSERT_TRUE(game.world().startGame(difficulty));
  ASSERT_EQ(game.world().state, GameState::Playing);
  game.frame();
  ASSERT_FALSE(rulesOf(*game.world().game).flyingShapes.empty());
}

// The keys and the joystick turn the cube while a level runs (and in the
// tutorial), never over the pause menu, after the game is lost, in the menus
// or while another window has the focus.
TEST(GameRules, TheCubeTurnsOnlyWhileItIsInPlay) {
  struct Case {
    GameState state;
    uint8_t paused;
    bool turns;
    // Defaults to true, so only the last row, an unpaused running game in an inactive window, has
    // to set it.
    bool windowActive = true;
  };
  const Case cases[] = {
      {GameState::Playing, 0, true},         {GameState::LevelComplete, 0, true}, {GameState::Tutorial, 0, true},
      {GameState::Playing, 1, false},        {GameState::GameOver, 0, false},     {GameState::Menu, 0, false},
      {GameState::Playing, 0, false, false},
  };
  GameWorld game;
  World& world = game.world();
  for (const Case& c : cases) {
    const int state = static_cast<int>(c.state);
    for (const bool joystick : {false, true}) {
      ASSERT_TRUE(game.start(0, c.state));
      world.paused = c.paused;
      game.windowActive = c.windowActive;
      // The keyboard pass leaves its key down. Without this reset the key would still be held in
      // the joystick pass and could turn the cube in place of the button.
      game.keys.fill(0);
      game.frame(0.0f);  // the game's first frame tells the joystick whether the cube is in play
      if (joystick) {
        SDL_Event button{};
        button.type = SDL_JOYBUTTONDOWN;
        button.jbutton.button = 6;  // a roll
        game.controls().onJoystickEvent(button);
      } else {
        // The key is looked up in the bindings, so the test holds whichever key the action is
        // bound to.
        game.keys[game.controls().bindings[kActionTurnXPlus]] = 1;
      }
      game.frame();
      EXPECT_EQ(rulesOf(*world.game).cube.isMoving(), c.turns)
          << (joystick ? "joystick" : "keys") << ", state " << state << " paused " << int{c.paused} << " window "
          << (c.windowActive ? "active" : "inactive");
      game.windowActive = true;
      // Each pass ends in the menus with an active window, so the next start() does not inherit
      // this row's state.
      world.state = GameState::Menu;
    }
  }
}

TEST(GameRules, LevelScores) {
  // The first steps are 5, 80 and 405, which is 5 times the fourth power of the level; later ones
  // fall slightly below that, such as 73203 instead of 73205 for level 11. Level 74 would add
  // about 150 million to 2144712975 and leave the 32-bit range, so the result stays at kMaxScore
  // from there on. A negative level counts as 0.
  const std::pair<int32_t, int32_t> cases[] = {
      {0, 0},
      {1, 5},
      {2, 85},
      {3, 490},
      {10, 126661},
      {11, 199864},
      {20, 3613283},
      {21, 4585680},
      {73, 2144712975},
      {74, kMaxScore},
      {1000, kMaxScore},
      {7000, kMaxScore},
      {2147483647, kMaxScore},
      {-3, 0},
  };
  for (const auto& [n, expected] : cases) EXPECT_EQ(levelScore(n), expected) << n;
}

TEST(GameRules, PaceRisesWithTheLevel) {
  // The speeds follow 0.007 times the square root of the level: level 11 gives 0.007 * 3.3166 =
  // 0.023216. The interval does not fall at each step, since level 2 has 404 against 380 for level
  // 1.
  struct Case {
    int32_t level;
    float speed;
    int32_t interval;
    float comboWindow;  // the interval divided by 2.3
  } cases[] = {{1, 0.007f, 380, 165.21739f},
               {2, 0.009899f, 404, 175.65217f},
               {11, 0.023216f, 114, 49.565216f},
               {21, 0.032078f, 62, 26.956522f}};
  for (const Case& c : cases) {
    const LevelPace pace = levelPace(c.level);
    EXPECT_NEAR(pace.speed, c.speed, 1e-6f) << c.level;
    EXPECT_EQ(pace.interval, c.interval) << c.level;
    EXPECT_NEAR(pace.comboWindow, c.comboWindow, 1e-4f) << c.level;
  }
}

TEST(GameRules, ScoresAreWrittenWithThousandsSeparators) {
  const std::pair<int32_t, const char*> cases[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1,000"},
      {100000, "100,000"},
      {1234567, "1,234,567"},
      {kMaxScore, "2,147,483,647"},
  };
  for (const auto& [score, text] : cases) {
    EXPECT_EQ(Game::formatScore(score), text);
  }
}

TEST(GameRules, EachDifficultyStartsItsOwnLevelThresholdAndPoints) {
  // The threshold leaves out the levels a difficulty skips: difficulty 1 starts at level 11 and
  // needs levelScore(11) - levelScore(10) = 199864 - 126661 = 73203. The points for a first hit
  // are the cube of the starting level, so 11 gives 1331 and 21 gives 9261.
  struct Case {
    int32_t difficulty;
    int32_t firstLevel;
    int32_t threshold;
    int32_t pointsPerHit;
  } cases[] = {{0, 1, 5, 1}, {1, 11, 73203, 1331}, {2, 21, 972397, 9261}};
  for (const Case& c : cases) {
    GameWorld game;
    World& world = game.world();
    startPlaying(game, c.difficulty);
    EXPECT_EQ(rulesOf(*world.game).level, c.firstLevel);
    EXPECT_EQ(rulesOf(*world.game).nextLevelScore, c.threshold);
    EXPECT_EQ(rulesOf(*world.game).life, 15);
    EXPECT_EQ(rulesOf(*world.game).scoreText, "0");
    // Six different pictures, each with its face list.
    std::set<int32_t> pictures(std::begin(rulesOf(*world.game).facePicks), std::end(rulesOf(*world.game).facePicks));
    // A set drops duplicates, so six entries prove that no two sides share a picture.
    EXPECT_EQ(pictures.size(), 6u);
    for (const int32_t pick : rulesOf(*world.game).facePicks) EXPECT_LT(pick, 8);
    arrangeHit(world);
    game.frame();
    EXPECT_EQ(rulesOf(*world.game).score, c.pointsPerHit) << "difficulty " << c.difficulty;
    EXPECT_EQ(rulesOf(*world.game).life, 15);
  }
}

TEST(GameRules, MissesCostLifeByDifficultyAndLevelsGiveSomeBack) {
  GameWorld game;
  World& world = game.world();
  startPlaying(game, 2);
  arrangeMiss(world);
  game.frame();
  EXPECT_EQ(rulesOf(*world.game).life, 12) << "a miss at difficulty 2 costs 3";

  // 14 is the last value that still earns life. The addition is not cut off at 15: 14 + 3 = 17.
  rulesOf(*world.game).life = 14;
  // Reaching the threshold exactly is enough to end the level.
  rulesOf(*world.game).score = rulesOf(*world.game).nextLevelScore;
  game.frame();
  EXPECT_EQ(world.state, GameState::LevelComplete);
  // The level number, life and threshold move on in the frame that ends the level, before play
  // resumes.
  EXPECT_EQ(rulesOf(*world.game).level, 22);
  EXPECT_EQ(rulesOf(*world.game).life, 17) << "below 15, a level adds difficulty + 1";
  // The score began at 0 on level 21, so the points of levels 1 to 20 are taken off the threshold
  // for as long as this game lasts.
  EXPECT_EQ(rulesOf(*world.game).nextLevelScore, levelScore(22) - levelScore(20));
  EXPECT_EQ(world.backgroundEffect->pattern, BackgroundGrid::kNextLevel);

  // Play resumes by itself. The limit of 1000 frames turns a level end that never finishes into a
  // failed assertion instead of an endless loop.
  for (int i = 0; i < 1000 && world.state == GameState::LevelComplete; ++i) game.frame();
  ASSERT_EQ(world.state, GameState::Playing);
  rulesOf(*world.game).score = rulesOf(*world.game).nextLevelScore;
  game.frame();
  EXPECT_EQ(rulesOf(*world.game).level, 23);
  EXPECT_EQ(rulesOf(*world.game).life, 17) << "from 15 up nothing is added";
}

TEST(GameRules, ScoreStopsAtTheLargestValueInsteadOfWrapping) {
  GameWorld game;
  World& world = game.world();
  startPlaying(game, 2);
  // A hit at difficulty 2 pays 9261, far more than the 10 points of room left, so a plain 32-bit
  // addition would overflow.
  rulesOf(*world.game).score = kMaxScore - 10;
  rulesOf(*world.game).nextLevelScore = kMaxScore;  // as beyond level 73: no level end to get in the way
  arrangeHit(world);
  game.frame();
  EXPECT_EQ(rulesOf(*world.game).score, kMaxScore);
  EXPECT_EQ(rulesOf(*world.game).scoreText, "2,147,483,647");
  // Score and threshold are now equal, which ends a level at smaller values. At kMaxScore it must
  // not, or the levels would run on frame after frame.
  EXPECT_EQ(world.state, GameState::Playing) << "a saturated threshold is never passed";
}

TEST(GameRules, HitsInARowMultiplyUpToFive) {
  GameWorld game(8, true);
  World& world = game.world();
  ASSERT_TRUE(world.audio().available()) << "the dummy audio driver records plays";
  startPlaying(game, 1);
  const LevelPace pace = levelPace(11);
  // The multipliers add up to 25, so the seven hits bring 25 * 1331 = 33275 points. The second hit
  // alone has the multihit sound.
  struct Expected {
    int32_t multiplier;
    int sample;  // the sound of this hit
  } hits[] = {{1, kSampleHit}, {2, kSampleMultihit}, {3, kSampleHit}, {4, kSampleHit},
              {5, kSampleHit}, {5, kSampleHit},      {5, kSampleHit}};
  int32_t expectedScore = 0;
  size_t expectedSigns = 0;
  for (const Expected& hit : hits) {
    // Both sounds are stopped first, so a channel found playing after the frame was started by
    // this hit and not by an earlier one.
    world.audio().haltSample(kSampleHit);
    world.audio().haltSample(kSampleMultihit);
    // Read before the frame, which takes off its own unit and then adds the window. The first hit
    // leaves 49.565, the second 49.565 - 1 + 49.565 = 98.13. An expired timer is not aged below
    // zero first.
    const float comboBefore = rulesOf(*world.game).comboTimer;
    arrangeHit(world);
    game.frame();
    expectedScore += 1331 * hit.multiplier;
    EXPECT_EQ(rulesOf(*world.game).score, expectedScore) << "hit " << rulesOf(*world.game).comboCount;
    EXPECT_NE(world.audio().sampleChannel(hit.sample), -1) << "hit " << rulesOf(*world.game).comboCount;
    const int other = hit.sample == kSampleHit ? kSampleMultihit : kSampleHit;
    EXPECT_EQ(world.audio().sampleChannel(other), -1) << "hit " << rulesOf(*world.game).comboCount;
    // The window grows by one combo window per hit (less this frame's time).
    EXPECT_NEAR(rulesOf(*world.game).comboTimer, (comboBefore > 0 ? comboBefore - 1.0f : 0.0f) + pace.comboWindow,
                1e-3f);
    if (hit.multiplier >= 2) {
      ++expectedSigns;
      // The loop's seven frames are far fewer than the 50 units a sign lives, so none has faded
      // yet and the count can be compared exactly.
      ASSERT_EQ(rulesOf(*world.game).multiplierSigns.size(), expectedSigns);
      const MultiplierSign& sign = rulesOf(*world.game).multiplierSigns.back();
      EXPECT_EQ(sign.multiplier, hit.multiplier);
      // A new sign still has its full life here, so the frame that creates it must not age it as
      // well.
      EXPECT_EQ(sign.life, 50.0f);
      // The smallest draw is 0, which gives (0 + 3.5) * 0.1 = 0.35.
      EXPECT_GE(sign.x, 0.35f);
      EXPECT_LE(sign.x, (61 + 3.5f) * 0.1f);  // the largest draw, rounded as the game rounds it
      EXPECT_GE(sign.y, 0.0f);
      EXPECT_LE(sign.y, 6.0f);
    }
    if (rulesOf(*world.game).comboCount == 2) {
      EXPECT_EQ(world.backgroundEffect->pattern, BackgroundGrid::kMultiScore);
    }
  }

  // The combo ends when its window runs out; the signs fade after 50 units.
  // Meanwhile no shape may arrive (one sent at a side that happens to face
  // its path would land and continue the combo).
  for (int i = 0; i < 400 && rulesOf(*world.game).comboCount > 0; ++i) {
    // Put back before each frame, so a shape never gets more than one frame's travel closer.
    for (IncomingShape& incoming : rulesOf(*world.game).flyingShapes) incoming.shape->distance = 8.0f;
    game.frame();
  }
  EXPECT_EQ(rulesOf(*world.game).comboCount, 0);
  EXPECT_EQ(rulesOf(*world.game).comboTimer, 0.0f);
  EXPECT_TRUE(rulesOf(*world.game).multiplierSigns.empty());
  arrangeHit(world);
  game.frame();
  // The multiplier starts again at 1 once the combo has ended, so this hit adds the plain 1331.
  EXPECT_EQ(rulesOf(*world.game).score, expectedScore + 1331);
}

TEST(GameRules, GameAndMenuClocksCountEveryWholeTimeUnitAtAnyFrameRate) {
  // 585 time units (11.7 s) at 200, 50, 20 and 10 frames a second; the
  // fraction left over is the last unit, not yet exceeded.
  const std::pair<float, int> cases[] = {{0.25f, 2340}, {1.0f, 585}, {2.5f, 234}, {5.0f, 117}};
  // The four steps are exact in binary, so adding them up brings no rounding error and the count
  // of 584 can be expected exactly.
  for (const auto& [step, frames] : cases) {
    SCOPED_TRACE(step);
    GameWorld game;
    World& world = game.world();
    ASSERT_EQ(world.state, GameState::Menu);
    game.frames(frames, step);
    EXPECT_EQ(world.menuTicks, 584);

    ASSERT_TRUE(game.start(0, GameState::Playing));
    game.frames(frames, step);
    EXPECT_EQ(rulesOf(*world.game).gameTicks, 584);
    // A unit is counted only when the fraction goes above 1, so a fraction of exactly 1 stays
    // behind uncounted.
    EXPECT_FLOAT_EQ(rulesOf(*world.game).tickFraction, 1.0f);
  }
}

TEST(GameRules, AFrameOfAnyLengthKeepsTheClockCounting) {
  GameWorld game;
  World& world = game.world();
  ASSERT_TRUE(game.start(0, GameState::Playing));
  game.frame(50.0f);  // a frame of one second
  // The same rule applies to one long step: 50 units count as 49 with a fraction of 1 left.
  EXPECT_EQ(rulesOf(*world.game).gameTicks, 49);
  // Only 47 counts remain below the 32-bit limit, so the next step has to stop the clock there.
  // The fraction must stay between 0 and 1 even then.
  rulesOf(*world.game).gameTicks = 2147483600;
  game.frame(2.0e8f);  // the longest step the tick counter can give: 46 days
  EXPECT_EQ(rulesOf(*world.game).gameTicks, 2147483647) << "stops at the largest count";
  EXPECT_GE(rulesOf(*world.game).tickFraction, 0.0f);
  EXPECT_LE(rulesOf(*world.game).tickFraction, 1.0f);
}

TEST(GameRules, EmptySkyInPlaySendsAShapeAtOnce) {
  GameWorld game;
  World& world = game.world();
  ASSERT_TRUE(game.start(0, GameState::Playing));
  ASSERT_TRUE(rulesOf(*world.game).nextShape);
  // The address identifies the shape: sending the preview must hand over the same object and not
  // build another one.
  const FlyingShape* preview = rulesOf(*world.game).nextShape->shape.get();
  EXPECT_TRUE(rulesOf(*world.game).flyingShapes.empty());
  game.frame();
  ASSERT_EQ(rulesOf(*world.game).flyingShapes.size(), 1u);
  EXPECT_EQ(rulesOf(*world.game).flyingShapes.front().shape.get(), preview) << "the preview is the shape sent";
  ASSERT_TRUE(rulesOf(*world.game).nextShape);
  // The first shape is still alive in flyingShapes, so its address cannot have been reused and a
  // different address means a new preview.
  EXPECT_NE(rulesOf(*world.game).nextShape->shape.get(), preview);
  // The first frame brings the timer to 1, and sending the shape takes off the level's interval of
  // 380, which leaves -379.
  EXPECT_NEAR(rulesOf(*world.game).spawnTimer, 1.0f - 380.0f, 1e-3f);

  // The next one follows the spawn interval.
  int frames = 0;
  // The timer has to climb from -379 to the full interval of 380, so the second shape takes about
  // 759 frames, nearly two intervals.
  while (rulesOf(*world.game).flyingShapes.size() == 1 && frames < 1000) {
    game.frame();
    ++frames;
  }
  EXPECT_EQ(rulesOf(*world.game).flyingShapes.size(), 2u);
  EXPECT_NEAR(frames, 380 + 379, 2);
}

TEST(GameRules, ConsecutiveShapesNeverTargetTheSameSide) {
  GameWorld game;
  World& world = game.world();
  ASSERT_TRUE(world.startGame(0));
  // Called directly, with no frame run since the start, so nothing moves, lands or is sent by the
  // timer and the count is exactly 300.
  for (int i = 0; i < 300; ++i) rulesOf(*world.game).spawnShape(false);
  ASSERT_EQ(rulesOf(*world.game).flyingShapes.size(), 300u);
  int sides[6] = {};
  for (size_t i = 0; i < rulesOf(*world.game).flyingShapes.size(); ++i) {
    const IncomingShape& shape = rulesOf(*world.game).flyingShapes[i];
    ++sides[shape.face];
    // Side and path are kept both in the IncomingShape and in the FlyingShape, and the two copies
    // have to agree.
    EXPECT_EQ(shape.shape->face, shape.face);
    EXPECT_EQ(shape.shape->path, shape.path);
    EXPECT_EQ(shape.shape->picture, rulesOf(*world.game).facePicks[shape.face]);
    // The geometry is a pointer into the world's own container, not a copy, so the elements must
    // not move while shapes use them.
    EXPECT_EQ(shape.shape->geometry, &(*world.shapeGeometry)[static_cast<size_t>(shape.shape->picture)]);
    if (i > 0) {
      EXPECT_NE(shape.face, rulesOf(*world.game).flyingShapes[i - 1].face) << i;
    }
  }
  // The waiting preview follows the rule too, because it will be sent directly after the last
  // shape in the list.
  EXPECT_NE(rulesOf(*world.game).nextShape->face, rulesOf(*world.game).flyingShapes.back().face);
  // 300 shapes over six sides average 50 each, so more than 20 is a loose bound that leaves room
  // for random draws.
  for (int side = 0; side < 6; ++side) EXPECT_GT(sides[side], 20) << side;
}

TEST(GameRules, AfterALevelEndTheNextShapeWaitsForAnEmptySky) {
  GameWorld game;
  World& world = game.world();
  startPlaying(game, 0);
  rulesOf(*world.game).spawnShape(false);
  rulesOf(*world.game).spawnShape(false);
  ASSERT_EQ(rulesOf(*world.game).flyingShapes.size(), 3u);
  rulesOf(*world.game).score = rulesOf(*world.game).nextLevelScore;
  game.frame();
  ASSERT_EQ(world.state, GameState::LevelComplete);
  EXPECT_TRUE(rulesOf(*world.game).levelEnding);
  for (const IncomingShape& shape : rulesOf(*world.game).flyingShapes) EXPECT_TRUE(shape.shape->exploding);

  ASSERT_TRUE(rulesOf(*world.game).nextShape);
  // Compared only while shapes remain. Once the sky is empty a new preview replaces this one and
  // its address may be used again, so the later check looks at pictures instead.
  const FlyingShape* oldPreview = rulesOf(*world.game).nextShape->shape.get();
  int frames = 0;
  while (!rulesOf(*world.game).flyingShapes.empty() && frames < 1000) {
    const size_t before = rulesOf(*world.game).flyingShapes.size();
    game.frame();
    ++frames;
    // The count may fall but not rise: no shape is sent while the finished level's shapes are
    // still blowing up.
    EXPECT_LE(rulesOf(*world.game).flyingShapes.size(), before);
    if (!rulesOf(*world.game).flyingShapes.empty()) {
      EXPECT_EQ(world.state, GameState::LevelComplete);
      ASSERT_TRUE(rulesOf(*world.game).nextShape);
      EXPECT_EQ(rulesOf(*world.game).nextShape->shape.get(), oldPreview);
    }
  }
  ASSERT_TRUE(rulesOf(*world.game).flyingShapes.empty());
  // Play resumes in the very frame that removes the last shape, with no extra frame in between.
  EXPECT_EQ(world.state, GameState::Playing);
  EXPECT_EQ(rulesOf(*world.game).life, 15) << "blown-up shapes of a finished level are no misses";
  // A fresh preview with the new level's pictures.
  EXPECT_EQ(rulesOf(*world.game).nextShape->shape->picture,
            rulesOf(*world.game).facePicks[rulesOf(*world.game).nextShape->face]);
  game.frame();
  EXPECT_EQ(rulesOf(*world.game).flyingShapes.size(), 1u);
}

TEST(GameRules, GameWithFewerThanSixShapesIsRefused) {
  // Each of the six sides needs a picture of its own, so five shapes are one too few.
  GameWorld game(5);
  World& world = game.world();
  ASSERT_EQ(world.shapeLibrary->shapeCount, 5);
  EXPECT_FALSE(world.startGame(0));
  EXPECT_EQ(world.state, GameState::Menu);
  // There is no game object after a refusal, so the rules cannot be read here and the checks use
  // the world and the log.
  EXPECT_EQ(world.game, nullptr);
  const std::string log = testing_support::readFile(game.folder() + "/runtime.log");
  EXPECT_NE(log.find("ERROR: World::startGame - "), std::string::npos) << log;
  // A caller that sets the game state all the same gets the menus back.
  world.state = GameState::Playing;
  game.frame();
  EXPECT_EQ(world.state, GameState::Menu);
}

TEST(GameRules, GameOverWithoutAHighScoreReturnsAfterTenSecondsOrOnReturn) {
  for (const bool pressReturn : {false, true}) {
    GameWorld game;
    World& world = game.world();
    startPlaying(game, 1);
    // A miss at difficulty 1 has to use up both of these points for the game to end.
    rulesOf(*world.game).life = 2;
    rulesOf(*world.game).spawnShape(false);
    arrangeMiss(world);
    game.frame();
    ASSERT_EQ(world.state, GameState::GameOver);
    EXPECT_LE(rulesOf(*world.game).life, 0);
    EXPECT_FALSE(world.nameEntry) << "a score of 0 does not beat the table";
    EXPECT_FALSE(game.controls().textEntryActive);
    EXPECT_EQ(world.backgroundEffect->pattern, BackgroundGrid::kGameOver);
    for (const IncomingShape& shape : rulesOf(*world.game).flyingShapes) EXPECT_TRUE(shape.shape->exploding);

    int frames = 0;
    if (pressReturn) {
      // This frame is not counted. Return goes down only after it, so the single counted frame is
      // the one that sees the key.
      game.frame();
      game.keys[SDLK_RETURN] = 1;
    }
    while (world.state == GameState::GameOver && frames < 1000) {
      game.frame();
      ++frames;
    }
    EXPECT_EQ(world.state, GameState::Menu);
    // Back once the wait is over 500 units.
    EXPECT_EQ(frames, pressReturn ? 1 : 501) << "return " << pressReturn;
    EXPECT_EQ(world.targetPage, 1);
    EXPECT_EQ(world.sourcePage, 0);
    // The score table's difficulty option follows the game just played, so the page opens on the
    // matching table.
    EXPECT_EQ(world.settings().option(scoreDifficulty), 1);
  }
}

TEST(GameRules, QualifyingScoreAsksForANameAndStoresIt) {
  GameWorld game;
  World& world = game.world();
  startPlaying(game, 0);
  rulesOf(*world.game).score = 3;
  // Difficulty 0 has a first threshold of 5, so without this the score of 60 would finish the
  // level instead of leaving the miss to end the game.
  rulesOf(*world.game).nextLevelScore = 1000000;
  rulesOf(*world.game).life = 1;
  arrangeMiss(world);
  rulesOf(*world.game).score = 60;  // beats the default table's last place (50)
  game.frame();
  ASSERT_EQ(world.state, GameState::GameOver);
  ASSERT_TRUE(world.nameEntry);
  Controls& controls = game.controls();
  EXPECT_TRUE(controls.textEntryActive);
  EXPECT_EQ(controls.textMaxLength, 10);
  EXPECT_EQ(world.backgroundEffect->pattern, BackgroundGrid::kHighScore);

  // The entry waits however long it takes, and Return on an empty name does nothing.
  game.frames(600);
  game.pressKey(SDLK_RETURN);
  game.frame();
  EXPECT_EQ(world.state, GameState::GameOver);

  // Nor do Escape and the pause key, held or pressed again and again.
  for (const int32_t key : {SDLK_ESCAPE, SDLK_PAUSE}) {
    for (int i = 0; i < 30; ++i) {
      // Even frames press and odd frames release, which makes 15 presses of each key. Both the
      // held state and the key event are fed in, as either could reach the game.
      game.keys[key] = i % 2 == 0 ? 1 : 0;
      if (i % 2 == 0) game.pressKey(key);
      game.frame();
    }
    game.keys[key] = 0;
    EXPECT_EQ(world.state, GameState::GameOver) << key;
    EXPECT_TRUE(controls.textEntryActive) << key;
  }

  // Shift goes with each 'a' but not with the 'd', so the stored name is AdA.
  for (char c : std::string("ada")) game.pressKey(c, c == 'a' ? KMOD_LSHIFT : KMOD_NONE);
  game.pressKey(SDLK_RETURN);
  game.frame();
  EXPECT_EQ(world.state, GameState::Menu);
  EXPECT_EQ(world.targetPage, 1);
  const std::string table = testing_support::readFile(game.folder() + "/scores.xml");
  EXPECT_NE(table.find("<name>AdA</name>"), std::string::npos) << table;
  EXPECT_NE(table.find("<score>60</score>"), std::string::npos);
}

TEST(GameRules, PointerHidesAfterThreeSecondsAtRest) {
  GameWorld game;
  World& world = game.world();
  startPlaying(game, 0);
  // Moving for longer than the rest time and then stopping does not hide it at once.
  for (int i = 0; i < 200; ++i) {
    ++game.pointerX;
    game.frame();
  }
  game.frame();
  EXPECT_TRUE(world.cursorShown);
  // Starts at 1 for the frame at rest that has already run. About 150 frames of 20 ms make the 3
  // seconds, with a tolerance of three frames.
  int frames = 1;
  while (world.cursorShown && frames < 1000) {
    game.frame();
    ++frames;
  }
  EXPECT_FALSE(world.cursorShown);
  EXPECT_NEAR(frames * 20, 3000, 60);
  ++game.pointerY;
  game.frame();
  EXPECT_TRUE(world.cursorShown);
}

}  // namespace

namespace {

// Where the side that faced the viewer (side 0) points now.
Vec3 frontSide(const World& world) {
  // An unturned cube gives z = 1. A quarter turn to the right gives x = 1, and the turn made by
  // the key 'a' gives x = -1.
  return rotateByMatrix(kFaceDirections[0], quatToMatrix(rulesOf(*world.game).cube.current));
}

TEST(GameControls, PointerDragTurnsTheCubeAndSnapsOnRestOrRelease) {
  GameWorld game;
  World& world = game.world();
  startPlaying(game, 0);
  const CubeOrientation& cube = world.game->cube();

  game.pointerX = 240;
  game.pointerY = 240;
  game.buttons = 1;
  game.frame();  // the first sample only anchors
  EXPECT_FALSE(cube.isMoving());
  game.pointerX = 260;
  game.frame();
  ASSERT_TRUE(cube.dragging);
  EXPECT_GT(frontSide(world).x, 0.2f) << "moving right turns the front towards the right";

  // Held still for more than the snap pause: the cube snaps back to its rest.
  game.frames(14);  // 280 ms
  EXPECT_TRUE(cube.animating) << "snapping";
  // 20 frames are enough for a snap to finish, here and in the tests below.
  game.frames(20);
  EXPECT_FALSE(cube.isMoving());
  EXPECT_NEAR(frontSide(world).z, 1.0f, 1e-6f) << "a small drag snaps back";

  // The first movement after a rest only re-anchors; the next one drags.
  game.pointerX = 250;
  game.frame();
  EXPECT_FALSE(cube.isMoving());
  // A steady drag to the right, a few pixels a frame, well past the half-way 45 degrees.
  for (int i = 0; i < 10; ++i) {
    // The ten moves add up to 80 pixels. They take x past 0.707, the sine of 45 degrees, so the
    // nearest rest is the next quarter turn and no longer the starting one.
    game.pointerX += 8;
    game.frame();
    EXPECT_TRUE(cube.dragging);
  }
  EXPECT_GT(frontSide(world).x, 0.75f);
  game.buttons = 0;
  game.frame();
  EXPECT_TRUE(cube.animating) << "release snaps";
  game.frames(20);
  EXPECT_FALSE(cube.isMoving());
  EXPECT_NEAR(frontSide(world).x, 1.0f, 1e-6f) << "a long drag to the right rests a quarter turn on";
}

// The pointer is read in the picture's pixels: a full-screen picture with
// bars beside it (or above and below) turns the cube under the same drag,
// measured in its own height, as a window does.
TEST(GameControls, ADragTurnsTheCubeAlikeInAWindowAndInAFullScreenPicture) {
  struct Picture {
    const char* name;
    int32_t left, top, height;
  };
  // The picture is 4:3. At 1080 high it is 1440 wide, which leaves (1920 - 1440) / 2 = 240 on each
  // side; at 1280 wide it is 960 high, which leaves (1024 - 960) / 2 = 32 above and below. The
  // window comes first because the other rows are compared with its result.
  const Picture pictures[] = {
      {"a 640 x 480 window", 0, 0, 480},
      {"full screen on 1920 x 1080: bars left and right", 240, 0, 1080},
      {"full screen on 1280 x 1024: bars above and below", 0, 32, 960},
  };
  Quaternion inTheWindow{};
  for (const Picture& p : pictures) {
    SCOPED_TRACE(p.name);
    GameWorld game;
    startPlaying(game, 0);
    game.controls().setPicture(p.left, p.top, p.height);
    EXPECT_EQ(game.world().rulesSettings().pictureHeight, p.height);
    // Pressed a little off the play area's centre, then right by a fortieth
    // of the height every frame and up by as much every other one, all in
    // window pixels.
    const int32_t step = p.height / 40;
    game.pointerX = p.left + p.height / 2 - 2 * step;
    game.pointerY = p.top + p.height / 2 + step;
    game.buttons = 1;
    game.frame();
    for (int i = 0; i < 4; ++i) {
      game.pointerX += step;
      if (i % 2 == 0) game.pointerY -= step;
      game.frame();
    }
    ASSERT_TRUE(rulesOf(*game.world().game).cube.dragging);
    const Quaternion turned = rulesOf(*game.world().game).cube.current;
    if (p.height == 480) {
      inTheWindow = turned;
      // Without this check a drag that did nothing would leave all three cubes alike and the
      // comparison would still pass.
      EXPECT_LT(std::fabs(turned.w), 0.999f) << "the drag turned the cube";
      continue;
    }
    // The dot product of two unit quaternions is 1 or -1 when they describe the same orientation,
    // because q and -q are the same turn; hence the absolute value below.
    const float same =
        inTheWindow.w * turned.w + inTheWindow.x * turned.x + inTheWindow.y * turned.y + inTheWindow.z * turned.z;
    EXPECT_NEAR(std::fabs(same), 1.0f, 1e-5f);
  }
}

TEST(GameControls, ShortDragFromTheCentreAfterAKeyTurnSnapsBack) {
  GameWorld game;
  World& world = game.world();
  startPlaying(game, 0);
  const CubeOrientation& cube = world.game->cube();
  game.keys['a'] = 1;
  game.frame();
  game.keys['a'] = 0;
  game.frames(20);
  ASSERT_FALSE(cube.isMoving());
  // The cube now rests a quarter turn away from its starting pose, so snapping back must lead to
  // this pose and not to the starting one.
  const Quaternion afterKey = cube.current;

  // Pressed on the trackball's centre and moved 3 px down, a pixel a frame, then let go.
  const Controls& controls = game.controls();
  game.pointerX = controls.pictureHeight / 2;
  game.pointerY = controls.pictureHeight / 2;
  game.buttons = 1;
  game.frame();
  for (int i = 0; i < 3; ++i) {
    ++game.pointerY;
    game.frame();
  }
  ASSERT_TRUE(cube.dragging);
  game.buttons = 0;
  game.frame();
  game.frames(20);
  ASSERT_FALSE(cube.isMoving());
  const float back = afterKey.w * cube.current.w + afterKey.x * cube.current.x + afterKey.y * cube.current.y +
                     afterKey.z * cube.current.z;
  EXPECT_NEAR(std::fabs(back), 1.0f, 1e-5f) << "the cube came to rest elsewhere";
  EXPECT_NEAR(frontSide(world).x, -1.0f, 1e-6f);
}

TEST(GameControls, JoystickTurnsTheCubeInAGame) {
  GameWorld game;
  World& world = game.world();
  startPlaying(game, 0);
  const CubeOrientation& cube = world.game->cube();
  // The braces zero the event, so the fields not set here have a defined value.
  auto axis = [](int number, int16_t value) {
    SDL_Event event{};
    event.type = SDL_JOYAXISMOTION;
    event.jaxis.axis = static_cast<Uint8>(number);
    event.jaxis.value = value;
    return event;
  };
  auto button = [](int number) {
    SDL_Event event{};
    event.type = SDL_JOYBUTTONDOWN;
    event.jbutton.button = static_cast<Uint8>(number);
    return event;
  };
  struct Case {
    const char* what;
    SDL_Event event;
    int turnAxis;  // -1: no turn
    float direction;
  };
  // The dead zone ends just below 500: -500 turns the cube and -499 does not. How far the stick is
  // pushed beyond that makes no difference to the size of the turn.
  const Case cases[] = {
      {"stick right", axis(0, 20000), 1, -1.0f},
      {"stick left", axis(0, -500), 1, 1.0f},
      {"stick down", axis(1, 32767), 0, -1.0f},
      {"stick up", axis(1, -20000), 0, 1.0f},
      {"inside the dead zone", axis(1, -499), -1, 0.0f},
      {"axis 2", axis(2, 20000), -1, 0.0f},
      {"twist", axis(3, 20000), 2, -1.0f},
      {"twist back", axis(3, -20000), 2, 1.0f},
      {"second stick right", axis(4, 20000), 1, 1.0f},
      {"second stick down", axis(5, 20000), 0, 1.0f},
      {"second stick up", axis(5, -20000), 0, -1.0f},
      {"axis 6", axis(6, 20000), -1, 0.0f},
      {"roll button 6", button(6), 2, 1.0f},
      {"roll button 7", button(7), 2, -1.0f},
      {"roll button 8", button(8), 2, 1.0f},
      {"roll button 9", button(9), 2, -1.0f},
      {"magnet button", button(2), -1, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    game.controls().onJoystickEvent(c.event);
    game.frame();  // queued, and decayed by this frame's update
    // The other two axes must read 0, which also shows that nothing is left over from the row
    // before.
    for (int a = 0; a < 3; ++a)
      EXPECT_NEAR(cube.stepQueue[a], a == c.turnAxis ? 0.92f * c.direction : 0.0f, 1e-6f) << "axis " << a;
    // No event brings the stick back to the centre, yet the cube comes to rest: one axis event
    // queues one turn and does not repeat it.
    game.frames(20);
    ASSERT_FALSE(cube.isMoving());
  }
  // Buttons below 6 are the magnet in a game, 10 and up the pause.
  game.frame();
  // Button 2 was pressed by the table's last row and no release was sent, so the magnet still
  // counts as held.
  EXPECT_TRUE(game.controls().held[kActionMagnet]);
  game.controls().onJoystickEvent(button(10));
  game.frame();
  EXPECT_TRUE(world.paused);
}

TEST(GameControls, HeldKeysTurnTheCubeOnlyInPlay) {
  GameWorld game;
  World& world = game.world();
  startPlaying(game, 0);
  const CubeOrientation& cube = world.game->cube();

  world.paused = 1;
  game.keys['a'] = 1;
  game.frame();
  EXPECT_FALSE(cube.isMoving()) << "the pause menu owns the keys";
  // The key has stayed down since the pause. The turn starts without a new press, because the held
  // state is read in each frame of play.
  world.paused = 0;
  game.frame();
  EXPECT_NEAR(cube.stepQueue[1], 0.92f, 1e-6f) << "queued, and decayed by this frame's update";
  game.keys['a'] = 0;
  game.frames(20);
  EXPECT_FALSE(cube.isMoving());
  EXPECT_NEAR(frontSide(world).x, -1.0f, 1e-6f) << "a: a quarter turn about y";

  // Two held keys on two axes turn together; the opposite key of a pair loses.
  game.keys['w'] = game.keys['s'] = game.keys['q'] = 1;
  game.frame();
  EXPECT_NEAR(cube.stepQueue[0], 0.92f, 1e-6f);
  EXPECT_NEAR(cube.stepQueue[2], 0.92f, 1e-6f);
}

}  // namespace
