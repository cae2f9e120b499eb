// The music list (fixed tracks first, then the music folder) and the names
// the music item shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "AudioFixture.h"
#include "audio/MusicTracks.h"

namespace {
using audio_testing::Clip;
using audio_testing::musicPath;
using audio_testing::placeClip;
using audio_testing::placeSamples;
using audio_testing::WorldInFolder;

// Relative paths, as the list holds them: WorldInFolder makes its temporary folder the working
// directory.
const std::string kFixed0 = "data/sounds/music/_01 - artofastonishment.ogg";
const std::string kFixed1 = "data/sounds/music/_02 - twanged.ogg";
const std::string kFixed2 = "data/sounds/music/_03 - gorilla.ogg";

struct ListCase {
  const char* name;
  std::vector<std::string> filesOnDisk;  // in the music folder; empty: no folder at all
  std::vector<std::string> expected;
};

TEST(MusicTrackList, TheWorldListsFixedTracksThenTheMusicFolder) {
  // In the last case notes.txt and c.OGG are dropped for their endings, and the twanged file is
  // already listed as fixed. The capitalised ArtOfAstonishment matches no fixed name, so it stays
  // as a fourth track, before a.ogg because '_' sorts below 'a' in ASCII.
  const ListCase cases[] = {
      {"no music folder", {}, {kFixed0, kFixed1, kFixed2}},
      {"the fixed three and one more",
       {"_01 - artofastonishment.ogg", "_02 - twanged.ogg", "_03 - gorilla.ogg", "zz - extra.ogg"},
       {kFixed0, kFixed1, kFixed2, "data/sounds/music/zz - extra.ogg"}},
      {"only Ogg files, fixed ones once, in name order, compared case-sensitively",
       {"b.ogg", "notes.txt", "_02 - twanged.ogg", "a.ogg", "_01 - ArtOfAstonishment.ogg", "c.OGG"},
       {kFixed0, kFixed1, kFixed2, "data/sounds/music/_01 - ArtOfAstonishment.ogg", "data/sounds/music/a.ogg",
        "data/sounds/music/b.ogg"}},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The files are placed before the World is constructed. With no files listed, placeClip never
    // runs for the music folder, so the folder is not created.
    WorldInFolder world([&](const std::string& root) {
      placeSamples(root);
      for (const std::string& file : c.filesOnDisk) placeClip(musicPath(root, file), Clip::Long);
    });
    ASSERT_EQ(world->audio().available(), 1);
    ASSERT_TRUE(world->audio().tracks().has_value());
    EXPECT_EQ(*world->audio().tracks(), c.expected);
  }
}

TEST(MusicTrackList, AnEmptyFolderAddsNothing) {
  EXPECT_EQ(buildMusicTrackList({}), (std::vector<std::string>{kFixed0, kFixed1, kFixed2}));
  // Here the folder exists but is empty, unlike the first case above, where it is missing.
  WorldInFolder world(
      [](const std::string& root) { std::filesystem::create_directories(root + "/data/sounds/music"); });
  ASSERT_TRUE(world->audio().tracks().has_value());
  EXPECT_EQ(world->audio().tracks()->size(), 3u);
}

TEST(MusicTrackNames, TheMusicItemShowsTitlesOrFileNames) {
  const struct {
    const char* path;
    const char* shown;
  } cases[] = {
      {"data/sounds/music/_01 - artofastonishment.ogg", "Art of Astonishment"},
      {"data/sounds/music/_02 - twanged.ogg", "Twanged"},
      {"data/sounds/music/_03 - gorilla.ogg", "Gorilla"},
      {"data/sounds/music/my_new_song.ogg", "my new song.ogg"},
      {"_03 - gorilla.ogg", "Gorilla"},
      {"a/b/_x_.ogg", " x .ogg"},
      {"data/sounds/music/_03 - Gorilla.ogg", " 03 - Gorilla.ogg"},
  };
  // A fixed title is found by the file name alone, in exact case, so the bare gorilla name gets
  // its title and "Gorilla" does not. Other names lose their folders and have each underscore
  // turned into a space, while the extension stays: "a/b/_x_.ogg" gives " x .ogg".
  for (const auto& c : cases) EXPECT_EQ(trackDisplayName(c.path), c.shown) << c.path;

  WorldInFolder world([](const std::string& root) {
    placeSamples(root);
    placeClip(musicPath(root, "late_night.ogg"), Clip::Long);
  });
  // Twanged has its name without being on disk, as the fixed tracks are always listed. They take
  // indexes 0 to 2, so late_night.ogg is 3, and an index past either end gives an empty name.
  EXPECT_EQ(world->audio().musicTrackName(1), "Twanged");
  EXPECT_EQ(world->audio().musicTrackName(3), "late night.ogg");
  EXPECT_EQ(world->audio().musicTrackName(4), "");
  EXPECT_EQ(world->audio().musicTrackName(-1), "");
}
}  // namespace
