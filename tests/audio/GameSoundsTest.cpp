// The game's own sound calls acting on the mixer: the magnet's drop loop.
#include <SDL/SDL_mixer.h>
#include <gtest/gtest.h>

#include <string>

#include "AudioFixture.h"
#include "game/FlyingShape.h"
#include "input/Controls.h"
#include "support/GameAccess.h"

namespace {
using audio_testing::placeFullSoundTree;
using audio_testing::placeShapes;
using audio_testing::waitForMixed;
using audio_testing::WorldInFolder;

// Channels busy with the drop sample.
int dropLoops(World& world) {
  int count = 0;
  for (int channel = 0; channel < Mix_AllocateChannels(-1); ++channel)
    if (Mix_Playing(channel) && Mix_GetChunk(channel) == world.audio().sample(kSampleDrop)) ++count;
  return count;
}

TEST(GameSounds, HoldingTheMagnetOnAnAlignedShapeLoopsOneDropUntilReleased) {
  WorldInFolder world([](const std::string& root) {
    placeFullSoundTree(root);
    placeShapes(root);
  });
  ASSERT_TRUE(world->startGame(0));
  world->state = GameState::Playing;
  // The first shape is sent once the game's clock has run a little.
  for (int frame = 0; frame < 2000 && rulesOf(*world->game).flyingShapes.empty(); ++frame) world->updateGame(0.5f);
  ASSERT_FALSE(rulesOf(*world->game).flyingShapes.empty());
  // The player has turned the matching side towards the shape.
  FlyingShape& shape = *rulesOf(*world->game).flyingShapes.front().shape;
  shape.checkFrames = 0;
  shape.aligned = 1;

  Controls& controls = Controls::instance();
  controls.held[kActionMagnet] = 1;
  int channel = -1;
  for (int frame = 0; frame < 20; ++frame) {
    world->updateGame(0.05f);
    if (frame == 0) channel = world->audio().sampleChannel(kSampleDrop);
    ASSERT_GE(channel, 0);
    ASSERT_EQ(world->audio().sampleChannel(kSampleDrop), channel) << frame;
    ASSERT_EQ(dropLoops(*world), 1) << frame;
  }
  // The 0.1 s sample keeps looping: three times its length mixed on its channel.
  EXPECT_TRUE(waitForMixed(channel, 300));
  EXPECT_EQ(dropLoops(*world), 1);

  controls.held[kActionMagnet] = 0;
  world->updateGame(0.05f);
  EXPECT_EQ(world->audio().sampleChannel(kSampleDrop), -1);
  EXPECT_EQ(dropLoops(*world), 0);
}
}  // namespace
