#pragma once
// The game's music list and the names the menu shows for its tracks. Plain
// functions of paths, so the rules hold without a mixer.
#include <cstdint>
#include <string>
#include <vector>

// Folder scanned for extra tracks, with the trailing slash.
inline constexpr const char* kMusicFolder = "data/sounds/music/";
// The menu tune, played in the menus and never part of the track list.
inline constexpr const char* kMenuTune = "data/sounds/menu.ogg";
// The three tracks every list starts with (one per difficulty), whether or not
// their files exist.
inline constexpr int kFixedTrackCount = 3;
extern const char* const kFixedTracks[kFixedTrackCount];

// The fixed tracks, then kMusicFolder + each found name in the order given,
// skipping a name whose path equals a fixed track (exact comparison).
std::vector<std::string> buildMusicTrackList(const std::vector<std::string>& foundNames);

// The name shown on the music item for a track path: the file name after the
// last '/', with the three fixed tracks given their titles and every other
// name shown with its underscores as spaces.
std::string trackDisplayName(const std::string& path);

// Music plays at two thirds of the effects volume, truncated: 85 for 128.
inline int32_t musicVolumeFor(int32_t volume) { return static_cast<int32_t>(static_cast<float>(volume) * 0.6666667f); }
