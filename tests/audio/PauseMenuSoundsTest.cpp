// The sound of a paused game, driven through the menu of data/menu.xml: what a
// Resume restarts after the Sound page was used, and what a game left for the
// main menu leaves behind in the mixer.
#include <SDL/SDL.h>
#include <SDL/SDL_mixer.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "AudioFixture.h"
#include "input/Controls.h"
#include "menu/MenuLayout.h"

namespace {
int musicStarts = 0;
}  // namespace

// Every stream the game starts passes here on its way to the mixer, so a
// track restarted from its beginning is seen even when it is the same track.
extern "C" int Mix_PlayMusic(Mix_Music* music, int loops) {
  using Play = int (*)(Mix_Music*, int);
  static const Play real = reinterpret_cast<Play>(dlsym(RTLD_NEXT, "Mix_PlayMusic"));
  ++musicStarts;
  return real(music, loops);
}

namespace {
using audio_testing::placeFullSoundTree;
using audio_testing::placeShapes;
using audio_testing::WorldInFolder;

// Pages and items of data/menu.xml.
constexpr int32_t kMainPage = 0;
constexpr int32_t kSoundPage = 3;
constexpr int32_t kNewGameOrResume = 0;  // New game easy; Resume over a paused game
constexpr int32_t kMainMenuItem = 1;     // Main menu over a paused game
constexpr int32_t kMusicItem = 3;

void placeGameWithMenu(const std::string& root) {
  placeFullSoundTree(root);
  placeShapes(root);
  std::filesystem::create_symlink(testing_support::sourceDir() + "/data/menu.xml", root + "/data/menu.xml");
}

bool musicPlaying() { return Mix_PlayingMusic() != 0 && Mix_PausedMusic() == 0; }

// Channels still holding a sound that waits, paused, for a Resume.
int pausedChannels() {
  int count = 0;
  for (int channel = 0; channel < Mix_AllocateChannels(-1); ++channel)
    if (Mix_Playing(channel) && Mix_Paused(channel)) ++count;
  return count;
}

int channelsPlaying(const Mix_Chunk* sample) {
  int count = 0;
  for (int channel = 0; channel < Mix_AllocateChannels(-1); ++channel)
    if (Mix_Playing(channel) && Mix_GetChunk(channel) == sample) ++count;
  return count;
}

// One menu frame with the item chosen by key: confirmed, or stepped left or right.
void activate(World& world, int32_t page, int32_t item, int direction = 0) {
  Controls& controls = Controls::instance();
  const int action = direction < 0 ? kActionLeft : direction > 0 ? kActionRight : kActionConfirm;
  world.targetPage = world.sourcePage = page;
  world.turnProgress = 1.0f;
  world.selectedItem = item;
  world.inputCooldown = 0.0f;
  controls.held[action] = 1;
  world.updateMenu(1.0f);
  controls.held[action] = 0;
}

// The Sound page on screen for a few frames: the menu's frame is what reads the music item.
void showSoundPage(World& world) {
  world.targetPage = world.sourcePage = kSoundPage;
  world.turnProgress = 1.0f;
  for (int frame = 0; frame < 3; ++frame) followMusicItem(world, world.menuDefinition(), SDL_GetTicks());
}

void openPauseMenu(World& world) {
  world.inputCooldown = 0.0f;
  world.menuKey();
  ASSERT_EQ(world.paused, 1);
}

TEST(PauseMenuMusic, AResumeStartsATrackOnlyWhenAnotherWasChosenSinceTheLastStarted) {
  WorldInFolder world(placeGameWithMenu);
  ASSERT_TRUE(world->startGame(0));
  world->state = GameState::Playing;
  ASSERT_EQ(world->audio().gameTrack(), 0);
  const struct {
    const char* visit;
    int steps[2];  // music item steps on the Sound page, 0 = none
    int32_t trackAfter;
    bool started;
  } visits[] = {
      {"looked at the Sound page", {0, 0}, 0, false},
      {"chose the next track", {+1, 0}, 1, true},
      {"looked again once that track played", {0, 0}, 1, false},
      {"stepped on and back to the track that plays", {+1, -1}, 1, false},
      {"looked once more", {0, 0}, 1, false},
      {"chose the track before", {-1, 0}, 0, true},
  };
  for (const auto& v : visits) {
    SCOPED_TRACE(v.visit);
    openPauseMenu(*world);
    showSoundPage(*world);
    for (const int step : v.steps) {
      if (step == 0) continue;
      activate(*world, kSoundPage, kMusicItem, step);
      showSoundPage(*world);
    }
    const int startsBefore = musicStarts;
    activate(*world, kMainPage, kNewGameOrResume);
    EXPECT_EQ(world->paused, 0);
    EXPECT_EQ(world->audio().gameTrack(), v.trackAfter);
    EXPECT_EQ(musicStarts - startsBefore, v.started ? 1 : 0);
    EXPECT_TRUE(musicPlaying());
  }
}

TEST(PauseMenuSounds, AGameLeftForTheMainMenuTakesItsSoundsWithIt) {
  WorldInFolder world(placeGameWithMenu);
  ASSERT_TRUE(world->startGame(0));
  world->state = GameState::Playing;
  world->updateFrame(0.01f);
  world->audio().playSample(kSampleDrop, -1);  // the magnet's endless loop
  ASSERT_EQ(channelsPlaying(world->audio().sample(kSampleDrop)), 1);

  openPauseMenu(*world);
  EXPECT_EQ(pausedChannels(), 1);
  activate(*world, kMainPage, kMainMenuItem);
  EXPECT_EQ(world->state, GameState::Menu);
  EXPECT_EQ(pausedChannels(), 0);
  EXPECT_EQ(channelsPlaying(world->audio().sample(kSampleDrop)), 0);
  EXPECT_EQ(world->audio().sampleChannel(kSampleDrop), -1);
  world->updateFrame(1.0f);
  EXPECT_TRUE(musicPlaying()) << "the menu tune";

  // A later game, paused and resumed, hears nothing of the old one.
  activate(*world, kMainPage, kNewGameOrResume);
  ASSERT_EQ(world->state, GameState::Playing);
  openPauseMenu(*world);
  activate(*world, kMainPage, kNewGameOrResume);
  EXPECT_EQ(world->paused, 0);
  EXPECT_EQ(channelsPlaying(world->audio().sample(kSampleDrop)), 0);
  EXPECT_TRUE(musicPlaying());
  // The freed channels serve the new game's sounds, unpaused.
  world->audio().playSample(kSampleDrop, -1);
  ASSERT_GE(world->audio().sampleChannel(kSampleDrop), 0);
  EXPECT_EQ(Mix_Paused(world->audio().sampleChannel(kSampleDrop)), 0);
  EXPECT_TRUE(world->audio().samplePlaying(kSampleDrop));
}

}  // namespace
