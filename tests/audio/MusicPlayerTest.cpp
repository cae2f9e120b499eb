// The music player: game tracks, the shuffle, the menu tune, the music switch,
// the pause menu and the hand-over of the mixer's finished notification.
#include <SDL/SDL_mixer.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "AudioFixture.h"

namespace {
using audio_testing::Clip;
using audio_testing::musicPath;
using audio_testing::placeClip;
using audio_testing::placeFullSoundTree;
using audio_testing::placeSamples;
using audio_testing::placeShapes;
using audio_testing::waitFor;
using audio_testing::waitForMixed;
using audio_testing::WorldInFolder;

bool musicPlaying() { return Mix_PlayingMusic() != 0 && Mix_PausedMusic() == 0; }

// The full tree plus two more tracks: five to shuffle.
void placeFiveTracks(const std::string& root) {
  placeFullSoundTree(root);
  placeClip(musicPath(root, "extra_one.ogg"), Clip::Long);
  placeClip(musicPath(root, "extra_two.ogg"), Clip::Long);
}

TEST(MusicPlayer, ANewGameAtDifficultyOnePlaysTwanged) {
  // Only twanged is on disk, so a stream loads only if that file was chosen.
  // The game needs the real shapes to start.
  WorldInFolder world([](const std::string& root) {
    placeSamples(root);
    placeClip(musicPath(root, "_02 - twanged.ogg"), Clip::Long);
    placeShapes(root);
  });
  ASSERT_TRUE(world->startGame(1));
  EXPECT_NE(world->currentMusic, nullptr);
  EXPECT_TRUE(musicPlaying());
  EXPECT_EQ(world->gameMusicTrack, 1);
  EXPECT_EQ(world->musicTrackName(world->gameMusicTrack), "Twanged");

  // An index past the list changes nothing.
  world->playMusic(3);
  EXPECT_EQ(world->gameMusicTrack, 1);
  EXPECT_TRUE(musicPlaying());
}

TEST(MusicPlayer, TheShuffleNeverRepeatsTheTrackJustPlayed) {
  WorldInFolder world(placeFiveTracks);
  ASSERT_EQ(world->musicTracks->size(), 5u);
  world->state = GameState::Playing;
  world->playMusic(1);
  std::set<int32_t> seen;
  for (int round = 0; round < 40; ++round) {
    const int32_t previous = world->gameMusicTrack;
    world->nextMusic();
    ASSERT_NE(world->gameMusicTrack, previous);
    ASSERT_GE(world->gameMusicTrack, 0);
    ASSERT_LT(world->gameMusicTrack, 5);
    ASSERT_TRUE(musicPlaying());
    seen.insert(world->gameMusicTrack);
  }
  EXPECT_GE(seen.size(), 3u);
}

TEST(MusicPlayer, TheTrackChosenOnTheMusicItemReplacesTheNextGameTrackOnce) {
  WorldInFolder world(placeFiveTracks);
  world->state = GameState::Playing;
  world->musicTrackShown = 4;
  world->playMusic(0);  // a game start at difficulty 0
  EXPECT_EQ(world->gameMusicTrack, 4);
  EXPECT_EQ(world->musicTrackShown, -1);
  world->nextMusic();
  EXPECT_NE(world->gameMusicTrack, 4);
}

// Whether the window has the focus does not change the state, so a track
// ending behind another window is followed as in front of it.
TEST(MusicPlayer, WhatFollowsATrackDependsOnWhereThePlayerIs) {
  const struct {
    const char* name;
    GameState state;
    bool menuTune;
  } cases[] = {
      {"menus", GameState::Menu, true},
      {"playing", GameState::Playing, false},
      {"game over", GameState::GameOver, false},
      {"tutorial", GameState::Tutorial, false},
  };
  WorldInFolder world;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    world->state = GameState::Playing;
    world->playMusic(1);
    world->state = c.state;
    world->nextMusic();
    EXPECT_TRUE(musicPlaying());
    // The menu tune leaves the game track's index alone.
    EXPECT_EQ(world->gameMusicTrack == 1, c.menuTune);
  }
}

TEST(MusicPlayer, MusicSwitchedOnFromThePauseMenuWaitsForTheGame) {
  WorldInFolder world;
  world->state = GameState::Playing;
  world->playMusic(0);
  world->playSample(kSampleDrop, -1);
  const int channel = world->channels[kSampleDrop];

  // Opening the pause menu pauses the music and the effects.
  world->pauseOrResumeAudio();
  world->paused = 1;
  EXPECT_EQ(Mix_PausedMusic(), 1);
  EXPECT_EQ(Mix_Paused(channel), 1);
  // The menu's own sounds still play over it.
  world->playSample(kSampleClickMenu);
  EXPECT_EQ(Mix_Paused(world->channels[kSampleClickMenu]), 0);
  EXPECT_TRUE(world->samplePlaying(kSampleClickMenu));

  world->setMusicOn(false);
  EXPECT_EQ(world->musicOn, 0);
  EXPECT_EQ(world->currentMusic, nullptr);
  EXPECT_EQ(Mix_PlayingMusic(), 0);
  world->setMusicOn(true);
  EXPECT_EQ(world->musicOn, 1);
  ASSERT_NE(world->currentMusic, nullptr);
  EXPECT_EQ(Mix_PausedMusic(), 1);

  world->pauseOrResumeAudio();  // Resume
  world->paused = 0;
  EXPECT_TRUE(musicPlaying());
  EXPECT_EQ(Mix_Paused(channel), 0);
  EXPECT_TRUE(world->samplePlaying(kSampleDrop));
}

TEST(MusicPlayer, MusicSwitchedOnInTheMenusPlaysTheMenuTuneAtOnce) {
  WorldInFolder world;
  world->setMusicOn(false);
  EXPECT_EQ(world->currentMusic, nullptr);
  world->setMusicOn(true);
  EXPECT_TRUE(musicPlaying());
  EXPECT_EQ(world->gameMusicTrack, -1);
}

TEST(MusicPlayer, ATrackChosenWhilePausedStartsWithTheResumedGame) {
  WorldInFolder world(placeFiveTracks);
  world->state = GameState::Playing;
  world->playMusic(0);
  world->pauseOrResumeAudio();
  world->paused = 1;
  world->musicTrackShown = 3;
  world->pauseOrResumeAudio();
  world->paused = 0;
  EXPECT_EQ(world->gameMusicTrack, 3);
  EXPECT_EQ(world->musicTrackShown, -1);
  EXPECT_TRUE(musicPlaying());
}

TEST(MusicHandOver, AFinishedTrackIsFollowedOnTheNextFrame) {
  WorldInFolder world([](const std::string& root) {
    placeFullSoundTree(root);
    placeClip(musicPath(root, "_01 - artofastonishment.ogg"), Clip::Short);
  });
  world->state = GameState::Playing;
  world->playMusic(0);
  _Mix_Music* const ended = world->currentMusic;
  ASSERT_NE(ended, nullptr);
  ASSERT_TRUE(waitFor([&] { return world->musicFinished.load(); }));
  // The audio thread only raised the flag.
  EXPECT_EQ(world->currentMusic, ended);
  EXPECT_EQ(world->gameMusicTrack, 0);

  world->serviceAudio();  // the main loop's next frame
  EXPECT_FALSE(world->musicFinished.load());
  EXPECT_NE(world->gameMusicTrack, 0);
  EXPECT_NE(world->currentMusic, nullptr);
  EXPECT_TRUE(musicPlaying());
}

TEST(MusicHandOver, TheMenuTuneStartsAgainWhenItEnds) {
  WorldInFolder world([](const std::string& root) {
    placeFullSoundTree(root);
    placeClip(root + "/data/sounds/menu.ogg", Clip::Short);
  });
  ASSERT_EQ(world->state, GameState::Menu);
  world->playMusic(-2);
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(waitFor([&] { return world->musicFinished.load(); }));
    world->serviceAudio();
    EXPECT_TRUE(musicPlaying());
    EXPECT_EQ(world->gameMusicTrack, -1);
  }
}

TEST(MusicHandOver, StoppedMusicStaysStopped) {
  WorldInFolder world([](const std::string& root) {
    placeFullSoundTree(root);
    placeClip(musicPath(root, "_01 - artofastonishment.ogg"), Clip::Short);
  });
  world->state = GameState::Playing;
  world->playMusic(0);
  world->playMusic(1);  // replaced before it ended
  world->setMusicOn(false);
  ASSERT_TRUE(waitForMixed(MIX_CHANNEL_POST, 600));  // longer than the short track
  world->serviceAudio();
  EXPECT_EQ(Mix_PlayingMusic(), 0);
  EXPECT_EQ(world->currentMusic, nullptr);

  // Game over stops the music with the switch cleared for the call.
  world->setMusicOn(true);
  ASSERT_TRUE(musicPlaying());
  world->musicOn = 0;
  world->nextMusic();
  world->musicOn = 1;
  world->serviceAudio();
  EXPECT_EQ(Mix_PlayingMusic(), 0);
}

TEST(AudioShutdown, DestructionStopsEverythingAndClosesTheMixer) {
  WorldInFolder world([](const std::string& root) {
    placeFullSoundTree(root);
    placeClip(musicPath(root, "_01 - artofastonishment.ogg"), Clip::Short);
  });
  world->state = GameState::Playing;
  world->playMusic(0);  // ends around the destruction
  world->playSample(kSampleDrop, -1);
  world->pauseOrResumeAudio();
  world->paused = 1;
  ASSERT_TRUE(waitForMixed(MIX_CHANNEL_POST, 200));
  world.destroyWorld();
  int frequency = 0, channels = 0;
  Uint16 format = 0;
  EXPECT_EQ(Mix_QuerySpec(&frequency, &format, &channels), 0);
}
}  // namespace
