/*
 * Turns the names from a folder scan into the ordered track list, and a track's path into the text
 * to show.
 */
#include "audio/MusicTracks.h"

#include <algorithm>

const char* const kFixedTracks[kFixedTrackCount] = {
    "data/sounds/music/_01 - artofastonishment.ogg",
    "data/sounds/music/_02 - twanged.ogg",
    "data/sounds/music/_03 - gorilla.ogg",
};

namespace {
struct TrackTitle {
  const char* fileName;
  const char* title;
};

constexpr TrackTitle kTrackTitles[] = {
    {"_01 - artofastonishment.ogg", "Art of Astonishment"},
    {"_02 - twanged.ogg", "Twanged"},
    {"_03 - gorilla.ogg", "Gorilla"},
};
}  // namespace

std::vector<std::string> buildMusicTrackList(const std::vector<std::string>& foundNames) {
  std::vector<std::string> tracks(kFixedTracks, kFixedTracks + kFixedTrackCount);
  for (const std::string& name : foundNames) {
    const std::string path = kMusicFolder + name;
    // A scan can find the fixed files too; comparing whole paths keeps them from being listed
    // twice, while a name repeated in foundNames stays repeated.
    if (std::find(kFixedTracks, kFixedTracks + kFixedTrackCount, path) == kFixedTracks + kFixedTrackCount)
      tracks.push_back(path);
  }
  return tracks;
}

std::string trackDisplayName(const std::string& path) {
  const size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // Only the bare file name is compared, so the folder does not affect the title.
  for (const TrackTitle& entry : kTrackTitles)
    if (name == entry.fileName) return entry.title;
  // An extra track my_song.ogg is shown as "my song.ogg"; the extension stays.
  std::replace(name.begin(), name.end(), '_', ' ');
  return name;
}
