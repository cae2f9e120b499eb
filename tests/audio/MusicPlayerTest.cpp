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

// Mix_PlayingMusic still reports paused music as playing, so both checks are needed to tell that
// it is heard.
bool musicPlaying() { return Mix_PlayingMusic() != 0 && Mix_PausedMusic() == 0; }

// The full tree plus two more tracks: five to shuffle.
void placeFiveTracks(const std::string& root) {
  // The fixed tracks take indexes 0 to 2, extra_one becomes 3 and extra_two 4; the tests below
  // rely on these numbers.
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
  EXPECT_NE(world->audio().music(), nullptr);
  EXPECT_TRUE(musicPlaying());
  EXPECT_EQ(world->audio().gameTrack(), 1);
  EXPECT_EQ(world->audio().musicTrackName(world->audio().gameTrack()), "Twanged");

  // An index past the list changes nothing.
  world->audio().playMusic(3);
  EXPECT_EQ(world->audio().gameTrack(), 1);
  EXPECT_TRUE(musicPlaying());
}

TEST(MusicPlayer, TheShuffleNeverRepeatsTheTrackJustPlayed) {
  WorldInFolder world(placeFiveTracks);
  ASSERT_EQ(world->audio().tracks()->size(), 5u);
  world->state = GameState::Playing;
  world->audio().playMusic(1);
  std::set<int32_t> seen;
  for (int round = 0; round < 40; ++round) {
    const int32_t previous = world->audio().gameTrack();
    world->audio().nextMusic(world->inMenus());
    ASSERT_NE(world->audio().gameTrack(), previous);
    ASSERT_GE(world->audio().gameTrack(), 0);
    ASSERT_LT(world->audio().gameTrack(), 5);
    ASSERT_TRUE(musicPlaying());
    seen.insert(world->audio().gameTrack());
  }
  EXPECT_GE(seen.size(), 3u);
}

TEST(MusicPlayer, TheTrackChosenOnTheMusicItemReplacesTheNextGameTrackOnce) {
  WorldInFolder world(placeFiveTracks);
  world->state = GameState::Playing;
  world->audio().stepMusicItem(-1);  // back from the first track: the last
  ASSERT_EQ(world->audio().musicItemChoice(), 4);
  world->audio().playMusic(0);  // a game start at difficulty 0
  EXPECT_EQ(world->audio().gameTrack(), 4);
  EXPECT_EQ(world->audio().musicItemChoice(), -1);
  world->audio().nextMusic(world->inMenus());
  EXPECT_NE(world->audio().gameTrack(), 4);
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
    world->audio().playMusic(1);
    world->state = c.state;
    world->audio().nextMusic(world->inMenus());
    EXPECT_TRUE(musicPlaying());
    // The menu tune leaves the game track's index alone.
    EXPECT_EQ(world->audio().gameTrack() == 1, c.menuTune);
  }
}

TEST(MusicPlayer, MusicSwitchedOnFromThePauseMenuWaitsForTheGame) {
  WorldInFolder world;
  world->state = GameState::Playing;
  world->audio().playMusic(0);
  world->audio().playSample(kSampleDrop, -1);
  const int channel = world->audio().sampleChannel(kSampleDrop);

  // Opening the pause menu pauses the music and the effects.
  world->audio().pause();
  world->paused = 1;
  EXPECT_EQ(Mix_PausedMusic(), 1);
  EXPECT_EQ(Mix_Paused(channel), 1);
  // The menu's own sounds still play over it.
  world->audio().playSample(kSampleClickMenu);
  EXPECT_EQ(Mix_Paused(world->audio().sampleChannel(kSampleClickMenu)), 0);
  EXPECT_TRUE(world->audio().samplePlaying(kSampleClickMenu));

  world->audio().setMusicOn(false, world->inMenus(), world->paused != 0);
  EXPECT_EQ(world->audio().musicOn(), 0);
  EXPECT_EQ(world->audio().music(), nullptr);
  EXPECT_EQ(Mix_PlayingMusic(), 0);
  world->audio().setMusicOn(true, world->inMenus(), world->paused != 0);
  EXPECT_EQ(world->audio().musicOn(), 1);
  ASSERT_NE(world->audio().music(), nullptr);
  EXPECT_EQ(Mix_PausedMusic(), 1);

  world->audio().resume();
  world->paused = 0;
  EXPECT_TRUE(musicPlaying());
  EXPECT_EQ(Mix_Paused(channel), 0);
  EXPECT_TRUE(world->audio().samplePlaying(kSampleDrop));
}

TEST(MusicPlayer, MusicSwitchedOnInTheMenusPlaysTheMenuTuneAtOnce) {
  WorldInFolder world;
  world->audio().setMusicOn(false, world->inMenus(), world->paused != 0);
  EXPECT_EQ(world->audio().music(), nullptr);
  world->audio().setMusicOn(true, world->inMenus(), world->paused != 0);
  EXPECT_TRUE(musicPlaying());
  EXPECT_EQ(world->audio().gameTrack(), -1);
}

TEST(MusicPlayer, ATrackChosenWhilePausedStartsWithTheResumedGame) {
  WorldInFolder world(placeFiveTracks);
  world->state = GameState::Playing;
  world->audio().playMusic(0);
  world->audio().pause();
  world->paused = 1;
  for (int step = 0; step < 3; ++step) world->audio().stepMusicItem(+1);
  ASSERT_EQ(world->audio().musicItemChoice(), 3);
  world->audio().resume();
  world->paused = 0;
  EXPECT_EQ(world->audio().gameTrack(), 3);
  EXPECT_EQ(world->audio().musicItemChoice(), -1);
  EXPECT_TRUE(musicPlaying());
}

TEST(MusicHandOver, AFinishedTrackIsFollowedOnTheNextFrame) {
  WorldInFolder world([](const std::string& root) {
    placeFullSoundTree(root);
    placeClip(musicPath(root, "_01 - artofastonishment.ogg"), Clip::Short);
  });
  world->state = GameState::Playing;
  world->audio().playMusic(0);
  _Mix_Music* const ended = world->audio().music();
  ASSERT_NE(ended, nullptr);
  ASSERT_TRUE(waitFor([&] { return world->audio().musicFinishedPending(); }));
  // The audio thread only raised the flag.
  EXPECT_EQ(world->audio().music(), ended);
  EXPECT_EQ(world->audio().gameTrack(), 0);

  world->audio().takeMusicFinished(world->inMenus());  // the main loop's next frame
  EXPECT_FALSE(world->audio().musicFinishedPending());
  EXPECT_NE(world->audio().gameTrack(), 0);
  EXPECT_NE(world->audio().music(), nullptr);
  EXPECT_TRUE(musicPlaying());
}

TEST(MusicHandOver, TheMenuTuneStartsAgainWhenItEnds) {
  WorldInFolder world([](const std::string& root) {
    placeFullSoundTree(root);
    placeClip(root + "/data/sounds/menu.ogg", Clip::Short);
  });
  ASSERT_EQ(world->state, GameState::Menu);
  world->audio().playMusic(-2);
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(waitFor([&] { return world->audio().musicFinishedPending(); }));
    world->audio().takeMusicFinished(world->inMenus());
    EXPECT_TRUE(musicPlaying());
    EXPECT_EQ(world->audio().gameTrack(), -1);
  }
}

TEST(MusicHandOver, StoppedMusicStaysStopped) {
  WorldInFolder world([](const std::string& root) {
    placeFullSoundTree(root);
    placeClip(musicPath(root, "_01 - artofastonishment.ogg"), Clip::Short);
  });
  world->state = GameState::Playing;
  world->audio().playMusic(0);
  world->audio().playMusic(1);  // replaced before it ended
  world->audio().setMusicOn(false, world->inMenus(), world->paused != 0);
  ASSERT_TRUE(waitForMixed(MIX_CHANNEL_POST, 600));  // longer than the short track
  world->audio().takeMusicFinished(world->inMenus());
  EXPECT_EQ(Mix_PlayingMusic(), 0);
  EXPECT_EQ(world->audio().music(), nullptr);

  // Game over stops the music with nothing to follow it, and leaves the switch on.
  world->audio().setMusicOn(true, world->inMenus(), world->paused != 0);
  ASSERT_TRUE(musicPlaying());
  world->audio().stopMusic();
  EXPECT_TRUE(world->audio().musicOn());
  world->audio().takeMusicFinished(world->inMenus());
  EXPECT_EQ(Mix_PlayingMusic(), 0);
}

TEST(AudioShutdown, DestructionStopsEverythingAndClosesTheMixer) {
  WorldInFolder world([](const std::string& root) {
    placeFullSoundTree(root);
    placeClip(musicPath(root, "_01 - artofastonishment.ogg"), Clip::Short);
  });
  world->state = GameState::Playing;
  world->audio().playMusic(0);  // ends around the destruction
  world->audio().playSample(kSampleDrop, -1);
  world->audio().pause();
  world->paused = 1;
  ASSERT_TRUE(waitForMixed(MIX_CHANNEL_POST, 200));
  world.destroyWorld();
  int frequency = 0, channels = 0;
  Uint16 format = 0;
  EXPECT_EQ(Mix_QuerySpec(&frequency, &format, &channels), 0);
}
}  // namespace
