// Sound effects: loading, the volume rule, the effects switch and the
// channel records behind "only while its channel is -1".
#include <SDL/SDL_mixer.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "AudioFixture.h"
#include "support/TestSupport.h"

namespace {
using audio_testing::Clip;
using audio_testing::placeClip;
using audio_testing::placeFullSoundTree;
using audio_testing::waitFor;
using audio_testing::waitForMixed;
using audio_testing::WorldInFolder;

// Every busy mixer channel.
int channelsPlaying() { return Mix_Playing(-1); }

TEST(SoundVolume, SamplesDropAndMusicFollowTheVolume) {
  WorldInFolder world;
  ASSERT_EQ(world->audio().available(), 1);
  for (int slot = 0; slot < kSampleCount; ++slot) ASSERT_NE(world->audio().sample(slot), nullptr) << slot;
  // Construction applies the settings' volume (64 without a user.xml).
  EXPECT_EQ(Mix_VolumeChunk(world->audio().sample(kSampleHit), -1), 64);
  EXPECT_EQ(Mix_VolumeChunk(world->audio().sample(kSampleDrop), -1), 16);

  world->audio().playMusic(0);
  ASSERT_NE(world->audio().music(), nullptr);
  const struct {
    int32_t volume, samples, drop, music;
  } rows[] = {{128, 128, 32, 85}, {64, 64, 16, 42}, {20, 20, 5, 13}, {3, 3, 0, 2}, {0, 0, 0, 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.volume);
    world->audio().setVolume(row.volume);
    EXPECT_EQ(world->audio().volume(), row.volume);
    for (int slot = 0; slot < kSampleCount; ++slot)
      EXPECT_EQ(Mix_VolumeChunk(world->audio().sample(slot), -1), slot == kSampleDrop ? row.drop : row.samples) << slot;
    EXPECT_EQ(Mix_VolumeMusic(-1), row.music);
  }
  // A new stream starts at the volume in force.
  world->audio().playMusic(2);
  EXPECT_EQ(Mix_VolumeMusic(-1), 0);
}

// Away from the window the mixer plays at 20, whatever the player chose; the
// player's volume stays as it is for user.xml, and coming back restores it.
TEST(SoundVolume, AwayTheMixerPlaysAtTwentyAndThePlayersVolumeStays) {
  WorldInFolder world;
  Audio& audio = world->audio();
  ASSERT_TRUE(audio.available());
  audio.playMusic(0);
  audio.setVolume(128);
  audio.setAway(true);
  EXPECT_EQ(audio.volume(), 128);
  EXPECT_EQ(Mix_VolumeChunk(audio.sample(kSampleHit), -1), 20);
  EXPECT_EQ(Mix_VolumeChunk(audio.sample(kSampleDrop), -1), 5);
  EXPECT_EQ(Mix_VolumeMusic(-1), 13);
  audio.playMusic(1);  // a stream started while away starts low too
  EXPECT_EQ(Mix_VolumeMusic(-1), 13);
  audio.setAway(false);
  EXPECT_EQ(Mix_VolumeChunk(audio.sample(kSampleHit), -1), 128);
  EXPECT_EQ(Mix_VolumeChunk(audio.sample(kSampleDrop), -1), 32);
  EXPECT_EQ(Mix_VolumeMusic(-1), 85);
  // A volume chosen while away is the one the return brings.
  audio.setAway(true);
  audio.setVolume(40);
  EXPECT_EQ(Mix_VolumeChunk(audio.sample(kSampleHit), -1), 20);
  audio.setAway(false);
  EXPECT_EQ(Mix_VolumeChunk(audio.sample(kSampleHit), -1), 40);
  world.destroyWorld();
  EXPECT_NE(testing_support::readFile("user.xml").find("\t\t<volume>40</volume>\n"), std::string::npos);
}

TEST(SoundLoading, BadFilesLeaveANullSampleAndTheGameGoesOn) {
  WorldInFolder world([](const std::string& root) {
    placeFullSoundTree(root);
    std::filesystem::remove(root + "/data/sounds/hit.ogg");
    placeClip(root + "/data/sounds/miss.ogg", Clip::Junk);
    testing_support::writeFile(root + "/data/sounds/empty.ogg", "");
  });
  const struct {
    const char* path;
    bool loads;
  } cases[] = {
      {"data/sounds/click.ogg", true},  {"data/sounds/hit.ogg", false},  // missing
      {"data/sounds/miss.ogg", false},                                   // not a sound
      {"data/sounds/empty.ogg", false},                                  // nothing in it
      {"data/sounds", false},                                            // a folder
      {"/proc/self/status", false},                                      // no size to be found by seeking
  };
  for (const auto& c : cases) {
    Mix_Chunk* chunk = world->audio().loadSample(c.path);
    EXPECT_EQ(chunk != nullptr, c.loads) << c.path;
    if (chunk) Mix_FreeChunk(chunk);
  }
  EXPECT_EQ(world->audio().sample(kSampleHit), nullptr);
  EXPECT_EQ(world->audio().sample(kSampleMiss), nullptr);
  EXPECT_NE(world->audio().sample(kSampleClick), nullptr);

  // A null sample records what the mixer returns for it: no channel.
  world->audio().playSample(kSampleHit);
  EXPECT_EQ(world->audio().sampleChannel(kSampleHit), -1);
  EXPECT_EQ(channelsPlaying(), 0);
  world->audio().setVolume(100);
  world->audio().playSample(kSampleClick);
  EXPECT_GE(world->audio().sampleChannel(kSampleClick), 0);
}

TEST(SoundSwitches, EffectsOffHaltsEveryChannelAndNothingPlays) {
  WorldInFolder world;
  world->audio().playSample(kSampleDrop, -1);
  world->audio().playSample(kSampleLevelUp, -1);
  world->audio().playSampleIfFree(kSampleHighlightMenu, -1);
  ASSERT_EQ(channelsPlaying(), 3);

  world->audio().setSfxOn(false);
  EXPECT_EQ(world->audio().sfxOn(), 0);
  EXPECT_EQ(channelsPlaying(), 0);
  for (int slot = 0; slot < kSampleCount; ++slot) EXPECT_EQ(world->audio().sampleChannel(slot), -1) << slot;
  for (int slot = 0; slot < kSampleCount; ++slot) world->audio().playSample(slot);
  world->audio().playSampleIfFree(kSampleDrop, -1);
  EXPECT_EQ(channelsPlaying(), 0);
  for (int slot = 0; slot < kSampleCount; ++slot) EXPECT_EQ(world->audio().sampleChannel(slot), -1) << slot;

  // Back on, the "only while free" sounds are not blocked by old records.
  world->audio().setSfxOn(true);
  world->audio().playSampleIfFree(kSampleHighlightMenu);
  EXPECT_TRUE(world->audio().samplePlaying(kSampleHighlightMenu));
}

TEST(SoundSwitches, MutedSettingsSilenceTheSwitchesWithTheMixerOpen) {
  const struct {
    const char* sfx;
    uint8_t musicOn, sfxOn;
  } cases[] = {
      {"<mutesfx>0</mutesfx><mutemusic>1</mutemusic>", 0, 1},
      {"<mutesfx>2</mutesfx><mutemusic>0</mutemusic>", 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sfx);
    WorldInFolder world([&](const std::string& root) {
      placeFullSoundTree(root);
      testing_support::writeFile(root + "/user.xml", std::string("<settings><sfx>") + c.sfx + "</sfx></settings>");
    });
    EXPECT_EQ(world->audio().available(), 1);
    EXPECT_EQ(world->audio().musicOn(), c.musicOn);
    EXPECT_EQ(world->audio().sfxOn(), c.sfxOn);
    EXPECT_EQ(world->audio().music(), nullptr);
    world->audio().playSample(kSampleClickMenu);
    EXPECT_EQ(world->audio().sampleChannel(kSampleClickMenu) >= 0, c.sfxOn == 1);
  }
}

TEST(SoundChannels, HoldingTheMagnetLoopsOneDropUntilReleased) {
  WorldInFolder world;
  int channel = -1;
  // Frame after frame with the magnet held on an aligned shape.
  for (int frame = 0; frame < 30; ++frame) {
    world->audio().playSampleIfFree(kSampleDrop, -1);
    if (frame == 0) channel = world->audio().sampleChannel(kSampleDrop);
    ASSERT_EQ(world->audio().sampleChannel(kSampleDrop), channel);
    ASSERT_EQ(channelsPlaying(), 1);
  }
  ASSERT_GE(channel, 0);
  // Endless: it outlives the 0.1 s sample many times over.
  EXPECT_TRUE(waitForMixed(channel, 400));
  EXPECT_TRUE(world->audio().samplePlaying(kSampleDrop));
  EXPECT_EQ(channelsPlaying(), 1);

  world->audio().haltSample(kSampleDrop);  // released
  EXPECT_EQ(world->audio().sampleChannel(kSampleDrop), -1);
  EXPECT_EQ(channelsPlaying(), 0);
  world->audio().haltSample(kSampleDrop);  // every later frame without the magnet
  EXPECT_EQ(world->audio().sampleChannel(kSampleDrop), -1);

  world->audio().playSampleIfFree(kSampleDrop, -1);  // held again
  EXPECT_TRUE(world->audio().samplePlaying(kSampleDrop));
}

TEST(SoundChannels, HaltingAStaleRecordSparesTheSoundNowOnItsChannel) {
  WorldInFolder world;
  world->audio().playSampleIfFree(kSampleAligned);
  const int channel = world->audio().sampleChannel(kSampleAligned);
  ASSERT_GE(channel, 0);
  ASSERT_TRUE(waitFor([&] { return !world->audio().samplePlaying(kSampleAligned); }));
  // Still recorded, so aligned does not sound again until the cube comes to rest.
  world->audio().playSampleIfFree(kSampleAligned);
  EXPECT_EQ(channelsPlaying(), 0);

  // The mixer gives the freed channel to the next sound.
  world->audio().playSample(kSampleHit, -1);
  ASSERT_EQ(world->audio().sampleChannel(kSampleHit), channel);
  world->audio().haltSample(kSampleAligned);  // the cube comes to rest
  EXPECT_EQ(world->audio().sampleChannel(kSampleAligned), -1);
  EXPECT_TRUE(world->audio().samplePlaying(kSampleHit));

  world->audio().haltSample(kSampleHit);
  EXPECT_EQ(channelsPlaying(), 0);
}
}  // namespace
