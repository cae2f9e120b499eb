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
// The element's number, or the default when the element is absent.
int32_t valueOr(const XmlNode& node, int32_t fallback) { return node.isBad() ? fallback : node.toInt(); }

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

void appendLine(std::string& out, const char* format, int32_t value) {
  char line[96];
  std::snprintf(line, sizeof line, format, value);
  out += line;
}
}  // namespace

SettingsValues readSettingsValues(const XmlNode& root) {
  // Each value starts as its default, so an absent element leaves it so.
  SettingsValues v;
  auto option = [&v](const XmlNode& node, Option slot) {
    int32_t& value = v.options[static_cast<size_t>(slot)];
    value = valueOr(node, value);
  };
  const XmlNode& gfx = root.child("gfx");
  option(gfx.child("option"), resolutionOption);
  v.width = valueOr(gfx.child("width"), v.width);
  v.height = valueOr(gfx.child("height"), v.height);
  v.fullscreen = v.options[fullscreenOption] = valueOr(gfx.child("fullscreen"), v.fullscreen);
  v.antialias = v.options[antialiasOption] = valueOr(gfx.child("antialias"), v.antialias);
  option(gfx.child("gamma"), gammaOption);
  option(gfx.child("background"), backgroundOption);
  option(gfx.child("cellshade"), cellShadeOption);

  const XmlNode& sfx = root.child("sfx");
  option(sfx.child("volumeoption"), volumeOption);
  v.volume = valueOr(sfx.child("volume"), v.volume);
  option(sfx.child("mutesfx"), muteSfx);
  option(sfx.child("mutemusic"), muteMusic);

  // At most sixteen bindings, whatever the file holds.
  const XmlNode& keys = root.child("controls").child("keys");
  for (uint32_t i = 0; i < keys.childCount() && i < kActionCount; ++i) v.bindings[i] = keys.childAt(i).toInt();

  const XmlNode& mouse = root.child("controls").child("mouse");
  v.hasSensitivity = !mouse.child("sensitivity").isBad();
  if (v.hasSensitivity) v.sensitivityPercent = mouse.child("sensitivity").toInt();
  option(mouse.child("option"), mouseOption);
  v.hasSnapPause = !mouse.child("snappause").isBad();
  if (v.hasSnapPause) v.snapPause = mouse.child("snappause").toInt();
  return v;
}

void World::applyGamma() const {
  // Gamma 0 is an all-black ramp: the screen would go dark with no way back,
  // so the applied value stops at 0.1 (the stored option is kept as chosen).
  float gamma = static_cast<float>(options[gammaOption]) * 0.1f;
  if (gamma < 0.1f) gamma = 0.1f;
  // SDL 1.2 crashes setting gamma without a video subsystem (headless tools and tests).
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_SetGamma(gamma, gamma, gamma);
}

void World::readSettings() {
  const SettingsValues v = readSettingsValues(settingsDocument->root());
  Controls& controls = Controls::instance();
  for (int i = 0; i < kOptionCount; ++i)
    if (i != scoreDifficulty) options[static_cast<size_t>(i)] = v.options[static_cast<size_t>(i)];
  width = v.width;
  height = v.height;
  fullscreen = v.fullscreen;
  antialias = v.antialias;
  applyGamma();
  celShading = options[cellShadeOption] == 1 ? 1 : 0;

  volume = v.volume;
  setVolume(volume);
  if (options[muteSfx] != 0) sfxOn = 0;
  if (options[muteMusic] != 0) musicOn = 0;

  for (int i = 0; i < kActionCount; ++i)
    if (v.bindings[i] > 0) controls.bindings[i] = v.bindings[i];
  if (v.hasSensitivity) controls.sensitivity = static_cast<float>(v.sensitivityPercent) / 100.0f;
  // A sensitivity of 0 or less (saved while the mouse slider stood at 0, or
  // typed in) turns the cube by nothing: it is read as the slider's smallest step.
  if (controls.sensitivity <= 0.0f) controls.sensitivity = smallestMouseSensitivity(menuDefinition());
  if (v.hasSnapPause) controls.snapPause = v.snapPause;
}

void World::saveSettings() {
  const Controls& controls = Controls::instance();
  std::string out;
  out += "<settings>\n";
  out += "\t<gfx>\n";
  appendLine(out, "\t\t<option>%d</option>\n", options[resolutionOption]);
  appendLine(out, "\t\t<width>%d</width>\n", width);
  appendLine(out, "\t\t<height>%d</height>\n", height);
  appendLine(out, "\t\t<fullscreen>%d</fullscreen>\n", fullscreen);
  appendLine(out, "\t\t<antialias>%d</antialias>\n", antialias);
  appendLine(out, "\t\t<gamma>%d</gamma>\n", options[gammaOption]);
  appendLine(out, "\t\t<background>%d</background>\n", options[backgroundOption]);
  appendLine(out, "\t\t<cellshade>%d</cellshade>\n", options[cellShadeOption]);
  out += "\t</gfx>\n";
  out += "\t<sfx>\n";
  appendLine(out, "\t\t<volumeoption>%d</volumeoption>\n", options[volumeOption]);
  appendLine(out, "\t\t<volume>%d</volume>\n", volume);
  appendLine(out, "\t\t<mutesfx>%d</mutesfx>\n", options[muteSfx]);
  appendLine(out, "\t\t<mutemusic>%d</mutemusic>\n", options[muteMusic]);
  out += "\t</sfx>\n";
  out += "\t<controls>\n";
  out += "\t\t<mouse>\n";
  appendLine(out, "\t\t\t<option>%d</option>\n", options[mouseOption]);
  appendLine(out, "\t\t\t<sensitivity>%d</sensitivity>\n", sensitivityPercent(controls.sensitivity));
  appendLine(out, "\t\t\t<snappause>%d</snappause>\n", controls.snapPause);
  out += "\t\t</mouse>\n";
  out += "\t\t<keys>\n";
  for (const int32_t binding : controls.bindings) appendLine(out, "\t\t\t<key>%d</key>\n", binding);
  out += "\t\t</keys>\n";
  out += "\t</controls>\n";
  out += "</settings>\n";
  // A failed save keeps the previous file; the values stay in memory.
  platform::replaceFileAtomically(platform::ownFilePath(platform::OwnFile::Settings), out);
}
