#include <SDL/SDL.h>

#include <cstdio>
#include <string>

#include "input/Controls.h"
#include "menu/MenuDefinition.h"
#include "menu/Settings.h"
#include "menu/World.h"
#include "platform/AtomicFile.h"
#include "platform/Folders.h"
#include "xml/Xml.h"

namespace {
// Sensitivity x 100, truncated; the small bias keeps a float such as
// 2.9999998 (from 3 x 0.01 arithmetic) from being written as 299.
int32_t sensitivityPercent(float sensitivity) {
  const double percent = static_cast<double>(sensitivity) * 100.0;
  return static_cast<int32_t>(percent + (percent >= 0.0 ? 1e-3 : -1e-3));
}

// The smallest step of the menu's mouse slider, or the usual sensitivity
// when the menu offers none.
float smallestMouseSensitivity(const MenuDefinition& menu) {
  for (int32_t page = 0; page < menu.pageCount(); ++page)
    for (const MenuItem& item : menu.page(page).items)
      if (item.type == ItemType::Slider && item.stat == mouseOption && item.delta > 0) return mouseSensitivity(item, 1);
  return Controls::kDefaultSensitivity;
}
}  // namespace

void World::applyGamma() const {
  // Gamma 0 is an all-black ramp: the screen would go dark with no way back,
  // so the applied value stops at 0.1 (the stored option is kept as chosen).
  float gamma = static_cast<float>(settings_.option(gammaOption)) * 0.1f;
  if (gamma < 0.1f) gamma = 0.1f;
  // SDL 1.2 crashes setting gamma without a video subsystem (headless tools and tests).
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_SetGamma(gamma, gamma, gamma);
}

void World::readSettings() {
  const SettingsFile file = readSettingsFile(settingsDocument->root());
  Controls& controls = Controls::instance();
  settings_.takeFrom(file);
  applyGamma();
  celShading = settings_.option(cellShadeOption) == 1 ? 1 : 0;

  audio_.setVolume(file[kSoundVolume]);
  if (settings_.option(muteSfx) != 0) audio_.setSfxOn(false);
  if (settings_.option(muteMusic) != 0) audio_.setMusicOn(false, inMenus(), paused != 0);

  for (int i = 0; i < kActionCount; ++i)
    if (file.bindings[static_cast<size_t>(i)] > 0) controls.bindings[i] = file.bindings[static_cast<size_t>(i)];
  if (file.present[kMouseSensitivity]) controls.sensitivity = static_cast<float>(file[kMouseSensitivity]) / 100.0f;
  // A sensitivity of 0 or less (saved while the mouse slider stood at 0, or
  // typed in) turns the cube by nothing: it is read as the slider's smallest step.
  if (controls.sensitivity <= 0.0f) controls.sensitivity = smallestMouseSensitivity(menuDefinition());
  if (file.present[kSnapPause]) controls.snapPause = file[kSnapPause];
}

void World::saveSettings() {
  const Controls& controls = Controls::instance();
  SettingsFile file;
  settings_.putInto(file);
  file[kSoundVolume] = audio_.volume();
  file[kMouseSensitivity] = sensitivityPercent(controls.sensitivity);
  file[kSnapPause] = controls.snapPause;
  for (int i = 0; i < kActionCount; ++i) file.bindings[static_cast<size_t>(i)] = controls.bindings[i];
  // A failed save keeps the previous file; the values stay in memory.
  platform::replaceFileAtomically(platform::ownFilePath(platform::OwnFile::Settings), settingsFileText(file));
}
