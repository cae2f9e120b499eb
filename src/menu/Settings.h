#pragma once
// The settings stored in user.xml, as one table: each value once, with its
// element in the file, its default and the range the game offers. The table
// drives the reading, the writing and the defaults, so an element's name is
// written nowhere else. Reading and writing touch neither the World nor the
// Controls, so they can be tested and fuzzed on their own.
#include <array>
#include <climits>
#include <cstdint>
#include <string>

#include "input/Controls.h"

class XmlNode;

// Indexes of the option values behind the settings menus (an item's `stat`).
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

// The values user.xml keeps besides the options, numbered after them.
enum StoredValue : int {
  kWindowWidth = kOptionCount,  // window size in pixels
  kWindowHeight,
  kSoundVolume,       // the effects volume given to the mixer, 0..128 (the music plays at two thirds)
  kMouseSensitivity,  // the Controls' sensitivity x 100
  kSnapPause,         // the Controls' snap pause
  kStoredValueCount,
};

// One value of the table. `group` is the path of elements around it,
// outermost first and '/'-separated; a value with no element is not stored.
struct SettingsRow {
  int slot;  // an Option or a StoredValue
  const char* group;
  const char* element;
  int32_t defaultValue;
  int32_t lowest, highest;  // what the game offers; a file's value is taken as it is
};

// In the order of the file. volumeOption's default times the volume slider's
// step (8) is the default volume, and the mouse option's times its step (30)
// the default sensitivity.
inline constexpr SettingsRow kSettingsRows[] = {
    {resolutionOption, "gfx", "option", 0, 0, 5},
    {kWindowWidth, "gfx", "width", 640, 1, INT32_MAX},
    {kWindowHeight, "gfx", "height", 480, 1, INT32_MAX},
    {fullscreenOption, "gfx", "fullscreen", 0, 0, 1},
    {antialiasOption, "gfx", "antialias", 0, 0, 1},
    {gammaOption, "gfx", "gamma", 10, 0, 20},  // in tenths: 10 is gamma 1.0
    {backgroundOption, "gfx", "background", 1, 0, 1},
    {cellShadeOption, "gfx", "cellshade", 0, 0, 1},
    {volumeOption, "sfx", "volumeoption", 8, 0, 16},
    {kSoundVolume, "sfx", "volume", 64, 0, 128},
    {muteSfx, "sfx", "mutesfx", 0, 0, 1},
    {muteMusic, "sfx", "mutemusic", 0, 0, 1},
    {mouseOption, "controls/mouse", "option", 10, 0, 20},
    {kMouseSensitivity, "controls/mouse", "sensitivity", static_cast<int32_t>(Controls::kDefaultSensitivity * 100.0f),
     1, 600},
    {kSnapPause, "controls/mouse", "snappause", Controls::kDefaultSnapPause, 0, INT32_MAX},
    {scoreDifficulty, nullptr, nullptr, 0, 0, 2},  // the high scores shown: chosen afresh each run
};
// The key bindings follow the table, one element each, in binding order.
inline constexpr const char* kKeysGroup = "controls/keys";
inline constexpr const char* kKeyElement = "key";

// The table's row for a slot (every slot has one).
constexpr const SettingsRow& settingsRow(int slot) {
  for (const SettingsRow& row : kSettingsRows)
    if (row.slot == slot) return row;
  return kSettingsRows[0];  // not reached: a slot without a row fails the settings tests
}
constexpr int32_t settingDefault(int slot) { return settingsRow(slot).defaultValue; }

// What user.xml holds: every value of the table and the bindings, each the
// default where the file lacks it.
struct SettingsFile {
  std::array<int32_t, kStoredValueCount> values = [] {
    std::array<int32_t, kStoredValueCount> defaults{};
    for (const SettingsRow& row : kSettingsRows) defaults[static_cast<size_t>(row.slot)] = row.defaultValue;
    return defaults;
  }();
  std::array<bool, kStoredValueCount> present{};  // the element was in the file
  // A binding read as 0 or less (or absent) keeps the current one.
  std::array<int32_t, kActionCount> bindings{};

  int32_t operator[](int slot) const { return values[static_cast<size_t>(slot)]; }
  int32_t& operator[](int slot) { return values[static_cast<size_t>(slot)]; }
};

// Reads whatever root the settings document has; absent elements keep the defaults.
SettingsFile readSettingsFile(const XmlNode& root);
// The file's text: every stored row and the bindings, nested in their groups,
// one element a line, a tab per level.
std::string settingsFileText(const SettingsFile& file);

// The World's settings: the options and the window size. The volume and the
// Controls' values in the file belong to the audio and to the Controls.
class Settings {
 public:
  // The option's value; scoreDifficulty included, though it is not stored.
  int32_t option(int slot) const { return values_[static_cast<size_t>(slot)]; }
  void setOption(int slot, int32_t value) { values_[static_cast<size_t>(slot)] = value; }
  int32_t width() const { return values_[kWindowWidth]; }
  int32_t height() const { return values_[kWindowHeight]; }
  void setWindowSize(int32_t width, int32_t height) {
    values_[kWindowWidth] = width;
    values_[kWindowHeight] = height;
  }
  // Full screen and multisampling: in force, or asked for (the main loop
  // makes a new video mode when they differ from the mode in force).
  int32_t fullscreen() const { return values_[fullscreenOption]; }
  int32_t antialias() const { return values_[antialiasOption]; }

  // Everything of this record the file holds, except scoreDifficulty.
  void takeFrom(const SettingsFile& file);
  void putInto(SettingsFile& file) const;

 private:
  std::array<int32_t, kSoundVolume> values_ = [] {
    std::array<int32_t, kSoundVolume> defaults{};
    for (size_t i = 0; i < defaults.size(); ++i) defaults[i] = settingDefault(static_cast<int>(i));
    return defaults;
  }();
};
