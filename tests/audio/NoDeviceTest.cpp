// Without a sound device the game starts and runs silent.
#include <SDL/SDL_mixer.h>
#include <gtest/gtest.h>

#include "AudioFixture.h"

namespace {
using audio_testing::placeFullSoundTree;
using audio_testing::WorldInFolder;

// Runs the Audio object through its whole interface with no device open and checks that nothing
// sticks except the volume. The sound tree is complete, so empty sample slots and a missing track
// list come from the device and not from absent files. State is read once after construction and
// again after the calls that would normally change it.
TEST(NoAudioDevice, ConstructionCompletesAndEveryOperationIsANoOp) {
  WorldInFolder world(placeFullSoundTree, "nonexistent");
  EXPECT_EQ(world->audio().available(), 0);
  EXPECT_EQ(world->audio().musicOn(), 0);
  EXPECT_EQ(world->audio().sfxOn(), 0);
  EXPECT_FALSE(world->audio().tracks().has_value());
  // What a player who hears nothing finds in the log, whatever its level.
  const std::string log = testing_support::readFile("runtime.log");
  // The message is matched in two halves because the text between the brackets is left unchecked.
  // A failure prints the whole log.
  EXPECT_NE(log.find("No sound device could be opened ("), std::string::npos) << log;
  EXPECT_NE(log.find("): the game runs silent\r\n"), std::string::npos) << log;
  for (int slot = 0; slot < kSampleCount; ++slot) EXPECT_EQ(world->audio().sample(slot), nullptr) << slot;
  EXPECT_EQ(world->audio().musicTrackName(0), "Audio Disabled");
  EXPECT_EQ(world->audio().musicTrackName(-1), "Audio Disabled");

  world->audio().playMusic(-2);
  world->audio().playMusic(1);
  world->audio().playMusic(-1);
  world->audio().nextMusic(world->inMenus());
  world->audio().setMusicOn(true, world->inMenus(), world->paused != 0);
  world->audio().setSfxOn(true);
  EXPECT_EQ(world->audio().musicOn(), 0);
  EXPECT_EQ(world->audio().sfxOn(), 0);
  for (int slot = 0; slot < kSampleCount; ++slot) {
    world->audio().playSample(slot, -1);
    world->audio().playSampleIfFree(slot);
    // This is read before haltSample, so it shows that playSample itself started nothing.
    EXPECT_FALSE(world->audio().samplePlaying(slot));
    world->audio().haltSample(slot);
    EXPECT_EQ(world->audio().sampleChannel(slot), -1);
  }
  EXPECT_EQ(world->audio().loadSample("data/sounds/hit.ogg"), nullptr);
  world->state = GameState::Playing;
  world->audio().pause();
  world->paused = 1;
  world->audio().resume();
  world->audio().noteMusicFinished();
  world->audio().takeMusicFinished(world->inMenus());
  EXPECT_FALSE(world->audio().musicFinishedPending());
  EXPECT_EQ(world->audio().music(), nullptr);
  EXPECT_EQ(world->audio().gameTrack(), -1);

  // The volume is still kept for user.xml.
  world->audio().setVolume(96);
  EXPECT_EQ(world->audio().volume(), 96);
  int frequency = 0, channels = 0;
  Uint16 format = 0;
  // Mix_QuerySpec returns how many times the device has been opened, so 0 proves that no call
  // above opened it.
  EXPECT_EQ(Mix_QuerySpec(&frequency, &format, &channels), 0);
}
}  // namespace
