// Without a sound device the game starts and runs silent.
#include <SDL/SDL_mixer.h>
#include <gtest/gtest.h>

#include "AudioFixture.h"

namespace {
using audio_testing::placeFullSoundTree;
using audio_testing::WorldInFolder;

TEST(NoAudioDevice, ConstructionCompletesAndEveryOperationIsANoOp) {
  WorldInFolder world(placeFullSoundTree, "nonexistent");
  EXPECT_EQ(world->audioAvailable, 0);
  EXPECT_EQ(world->musicOn, 0);
  EXPECT_EQ(world->sfxOn, 0);
  EXPECT_FALSE(world->musicTracks.has_value());
  // What a player who hears nothing finds in the log, whatever its level.
  const std::string log = testing_support::readFile("runtime.log");
  EXPECT_NE(log.find("No sound device could be opened ("), std::string::npos) << log;
  EXPECT_NE(log.find("): the game runs silent\r\n"), std::string::npos) << log;
  for (int slot = 0; slot < kSampleCount; ++slot) EXPECT_EQ(world->samples[slot], nullptr) << slot;
  EXPECT_EQ(world->musicTrackName(0), "Audio Disabled");
  EXPECT_EQ(world->musicTrackName(-1), "Audio Disabled");

  world->playMusic(-2);
  world->playMusic(1);
  world->playMusic(-1);
  world->nextMusic();
  world->setMusicOn(true);
  world->setSfxOn(true);
  EXPECT_EQ(world->musicOn, 0);
  EXPECT_EQ(world->sfxOn, 0);
  for (int slot = 0; slot < kSampleCount; ++slot) {
    world->playSample(slot, -1);
    world->playSampleIfFree(slot);
    EXPECT_FALSE(world->samplePlaying(slot));
    world->haltSample(slot);
    EXPECT_EQ(world->channels[slot], -1);
  }
  EXPECT_EQ(world->loadSample("data/sounds/hit.ogg"), nullptr);
  world->state = GameState::Playing;
  world->pauseOrResumeAudio();
  world->paused = 1;
  world->pauseOrResumeAudio();
  world->musicFinished = true;
  world->serviceAudio();
  EXPECT_FALSE(world->musicFinished.load());
  EXPECT_EQ(world->currentMusic, nullptr);
  EXPECT_EQ(world->gameMusicTrack, -1);

  // The volume is still kept for user.xml.
  world->setVolume(96);
  EXPECT_EQ(world->volume, 96);
  int frequency = 0, channels = 0;
  Uint16 format = 0;
  EXPECT_EQ(Mix_QuerySpec(&frequency, &format, &channels), 0);
}
}  // namespace
