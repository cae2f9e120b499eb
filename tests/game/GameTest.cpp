// The rules on their own: a seed and the frames' input decide the whole
// game, the game records itself, and its record re-plays to the same state
// or says where it parted.
#include <gtest/gtest.h>

#include <vector>

#include "game/Game.h"
#include "game/ReplayCheck.h"
#include "game/ReplayFile.h"
#include "support/GameAccess.h"

namespace {

// The same value goes into the setup and into verifyReplay. A record that carries another one is
// refused as made with other shapes, before any state is compared usefully.
constexpr uint64_t kDataHash = 0x5eed;

GameSetup setupOf(uint64_t seed, int32_t difficulty) {
  GameSetup setup;
  setup.seed = seed;
  setup.difficulty = difficulty;
  setup.shapes = tetrahedra(8);
  setup.dataHash = kDataHash;
  return setup;
}

// A restless player: drags now and then, holds turn keys and the magnet, and
// frames of 15 to 18 ms, all a function of the frame number.
struct Frame {
  uint16_t ms;
  FrameInput input;
};
Frame restlessFrame(uint32_t i) {
  Frame f;
  // The length cycles through 15, 18, 17 and 16 ms for frames 0 to 3, about 16.5 ms on average, so
  // frames do not line up with fixed ticks.
  f.ms = static_cast<uint16_t>(15 + (i * 7u) % 4u);
  const uint32_t phase = i % 600;
  if (phase < 120) {
    f.input.held |= kHeldLeftButton;
    // Rounds of 600 frames drag right and left in turn: x runs from 200 up to 438 or down to -38.
    // The phase is cast to signed first because the factor can be -2.
    f.input.pointerX = static_cast<int16_t>(200 + static_cast<int32_t>(phase) * (i % 1200 < 600 ? 2 : -2));
    f.input.pointerY = static_cast<int16_t>(240 + static_cast<int32_t>(phase % 40));
  } else if (phase < 200) {
    f.input.pointerX = 300;
    f.input.pointerY = 300;
  } else if (phase < 230) {
    // Each round takes the next of six turn keys by shifting the first one's bit: frame 1400 is in
    // round 2, so the shift is 2.
    f.input.held |= static_cast<uint16_t>(kHeldTurnXPlus << ((i / 600) % 6));
  }
  if (i % 97 < 30) f.input.held |= kHeldMagnet;
  if (i % 1000 == 500) {
    f.input.joystickTurnCount = 1;
    f.input.joystickTurns[0] = 3;  // about y, backwards
  }
  return f;
}

// Plays until the game is over or `frames` frames have passed.
void playRestless(Game& game, uint32_t frames) {
  // The phase is tested before a frame is played, so the frame that loses the game is the last one
  // advanced. The record's frame count is compared with frameCount() on that footing.
  for (uint32_t i = 0; i < frames && game.phase() != GamePhase::kGameOver; ++i) {
    const Frame f = restlessFrame(i);
    game.advance(f.ms, f.input);
  }
}

TEST(Game, TheSeedAndTheInputDecideTheWholeGame) {
  Game a(setupOf(42, 2)), b(setupOf(42, 2)), other(setupOf(43, 2));
  bool parted = false;
  for (uint32_t i = 0; i < 4000; ++i) {
    const Frame f = restlessFrame(i);
    a.advance(f.ms, f.input);
    b.advance(f.ms, f.input);
    other.advance(f.ms, f.input);
    // Comparing after each frame makes a failure name the first frame where the two games part,
    // not just that they ended differently.
    ASSERT_EQ(a.stateHash(), b.stateHash()) << "frame " << i;
    parted = parted || a.stateHash() != other.stateHash();
  }
  EXPECT_TRUE(parted) << "another seed plays another game";
  EXPECT_LT(a.life(), 15) << "shapes arrived and were missed";
}

TEST(Game, ARecordReplaysToItsClaimAndAChangedOneIsCaught) {
  Game game(setupOf(7, 2));
  // 20000 frames of about 16.5 ms allow some 330 seconds of play; the next check fails if the game
  // is not lost by then.
  playRestless(game, 20000);
  ASSERT_EQ(game.phase(), GamePhase::kGameOver) << "a Hard game is lost in time";
  const Replay record = game.finishedRecord();
  ASSERT_FALSE(record.checkpoints.empty());
  EXPECT_EQ(record.frames.size(), game.frameCount()) << "every frame up to the one that lost the game";
  EXPECT_EQ(record.score, game.score());
  EXPECT_EQ(record.level, game.level());

  const ReplayVerdict same = verifyReplay(record, tetrahedra(8), kDataHash);
  EXPECT_TRUE(same.reproduced) << same.reason;
  EXPECT_EQ(same.score, game.score());
  EXPECT_EQ(same.finalHash, game.endStateHash());

  struct Case {
    const char* what;
    void (*change)(Replay&);
    const char* reason;
  };
  // Each change breaks one thing and names a part of the expected reason. The raised score leaves
  // seed and input alone, so the re-played states still agree and only the claim itself gives it
  // away.
  const Case cases[] = {
      {"a raised score", [](Replay& r) { r.score += 1; }, "claims score"},
      {"one frame a millisecond longer", [](Replay& r) { ++r.frames[r.frames.size() / 3].ms; }, "diverged"},
      {"one drag moved by a pixel",
       [](Replay& r) {
         // The search starts halfway and stops at the first frame with the button held, so exactly
         // one pointer position changes. With no such frame the record would stay intact and the
         // case would fail.
         for (size_t i = r.frames.size() / 2; i < r.frames.size(); ++i)
           if (r.frames[i].input.held & kHeldLeftButton) {
             ++r.frames[i].input.pointerX;
             return;
           }
       },
       "diverged"},
      {"another seed", [](Replay& r) { r.seed ^= 1; }, "diverged"},
      {"frames after the game over", [](Replay& r) { r.frames.push_back(r.frames.back()); }, "was over"},
      {"other rules", [](Replay& r) { r.rulesVersion += 1; }, "rules version"},
      {"other data", [](Replay& r) { r.dataHash += 1; }, "other shapes"},
  };
  for (const Case& c : cases) {
    Replay changed = record;
    c.change(changed);
    const ReplayVerdict verdict = verifyReplay(changed, tetrahedra(8), kDataHash);
    EXPECT_FALSE(verdict.reproduced) << c.what;
    EXPECT_NE(verdict.reason.find(c.reason), std::string::npos) << c.what << ": " << verdict.reason;
  }
}

TEST(Game, SettingsChangedMidGameAreRecordedAndReplayed) {
  Game game(setupOf(11, 1));
  RulesSettings bigger = game.settings();
  for (uint32_t i = 0; i < 3000; ++i) {
    // The change is made before frame 1000 is advanced, when frames 0 to 999 have been played,
    // which is why the record must file it under 1000.
    if (i == 1000) {
      bigger.pictureHeight = 768;  // a new window
      bigger.sensitivity = 5.0f;
      game.changeSettings(bigger);
    }
    const Frame f = restlessFrame(i);
    game.advance(f.ms, f.input);
  }
  const Replay record = game.finishedRecord();
  ASSERT_EQ(record.settingsChanges.size(), 1u);
  EXPECT_EQ(record.settingsChanges[0].frame, 1000u);
  EXPECT_TRUE(verifyReplay(record, tetrahedra(8), kDataHash).reproduced);

  Replay unchanged = record;
  unchanged.settingsChanges.clear();
  EXPECT_FALSE(verifyReplay(unchanged, tetrahedra(8), kDataHash).reproduced)
      << "the drags after the new window turned the cube otherwise";
}

TEST(Game, TheGameOverIsRaisedOnceAndEndsTheRecord) {
  Game game(setupOf(3, 2));
  int overs = 0;
  uint32_t frames = 0;
  FrameInput idle;
  // Play goes on past the game over until its timer reaches 100, so a second game-over event in
  // that stretch would be counted. The cap of 200000 frames keeps the loop finite.
  while (frames < 200000 && game.gameOverTimer() < 100.0f) {
    game.advance(20, idle);
    ++frames;
    for (const GameEvent& e : game.events()) overs += e.kind == GameEvent::Kind::kGameOver;
  }
  EXPECT_EQ(overs, 1);
  RulesSettings later = game.settings();
  later.pictureHeight = 1080;  // a new window while the sign shows
  // A change filed after the last recorded frame would make the record one that encodeReplay
  // refuses, so settings changed now have to stay out of it.
  game.changeSettings(later);
  const Replay record = game.finishedRecord();
  EXPECT_TRUE(record.settingsChanges.empty());
  EXPECT_FALSE(encodeReplay(record).empty()) << replayFault(record);
  EXPECT_LT(record.frames.size(), frames) << "the game-over phase is not recorded";
  EXPECT_LT(record.ticks, static_cast<uint32_t>(game.gameTicks()));
  EXPECT_TRUE(verifyReplay(record, tetrahedra(8), kDataHash).reproduced);
}

}  // namespace
