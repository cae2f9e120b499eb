#pragma once
// The settings stored in user.xml, read from a document without touching the
// World or the Controls, so the reading can be tested and fuzzed on its own.
// The defaults of a first start are written here once; the World, the reading
// and the menus refer to them.
#include <array>
#include <cstdint>

#include "input/Controls.h"

class XmlNode;

// Indexes of World::options, the values behind the settings menus (an item's `stat`).
enum Option : int {
  resolutionOption = 0,
  volumeOption = 1,
  muteSfx = 2,
  muteMusic = 3,
  scoreDifficulty = 4,
  fullscreenOption = 5,
  antialiasOption = 6,
  mouseOption = 7,
  gammaOption = 8,
  backgroundOption = 9,
  cellShadeOption = 10,
  kOptionCount = 11,
};

// The option values of a first start (scoreDifficulty is never stored).
inline constexpr std::array<int32_t, kOptionCount> kDefaultOptions = [] {
  std::array<int32_t, kOptionCount> defaults{};
  defaults[volumeOption] = 8;
  defaults[mouseOption] = 10;
  defaults[gammaOption] = 10;  // gamma 1.0
  defaults[backgroundOption] = 1;
  return defaults;
}();
inline constexpr int32_t kDefaultWidth = 640;
inline constexpr int32_t kDefaultHeight = 480;
inline constexpr int32_t kDefaultVolume = 64;

// What the file holds, or the default for each element it lacks.
struct SettingsValues {
  std::array<int32_t, kOptionCount> options = kDefaultOptions;
  int32_t width = kDefaultWidth;
  int32_t height = kDefaultHeight;
  int32_t fullscreen = kDefaultOptions[fullscreenOption];
  int32_t antialias = kDefaultOptions[antialiasOption];
  int32_t volume = kDefaultVolume;
  // A binding read as 0 or less (or absent) keeps the current one.
  int32_t bindings[kActionCount] = {};
  bool hasSensitivity = false;
  int32_t sensitivityPercent = static_cast<int32_t>(Controls::kDefaultSensitivity * 100.0f);
  bool hasSnapPause = false;
  int32_t snapPause = Controls::kDefaultSnapPause;
};

// Reads whatever root the settings document has; absent elements keep the defaults.
SettingsValues readSettingsValues(const XmlNode& root);
