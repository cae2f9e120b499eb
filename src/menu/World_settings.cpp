#include <SDL/SDL.h>

#include <cstdio>
#include <string>

#include "game/Controls.h"
#include "menu/World.h"
#include "platform/AtomicFile.h"
#include "xml/Xml.h"

namespace {
constexpr const char* kSettingsFile = "user.xml";

// The element's number, or the default when the element is absent.
int32_t valueOr(const XmlNode& node, int32_t fallback) { return node.isBad() ? fallback : node.toInt(); }

// Sensitivity x 100, truncated; the small bias keeps a float such as
// 2.9999998 (from 3 x 0.01 arithmetic) from being written as 299.
int32_t sensitivityPercent(float sensitivity) {
  const double percent = static_cast<double>(sensitivity) * 100.0;
  return static_cast<int32_t>(percent + (percent >= 0.0 ? 1e-3 : -1e-3));
}

void appendLine(std::string& out, const char* format, int32_t value) {
  char line[96];
  std::snprintf(line, sizeof line, format, value);
  out += line;
}
}  // namespace

void World::readSettings() {
  Controls& controls = Controls::instance();
  const XmlNode& root = settingsDocument->root();

  const XmlNode& gfx = root.child("gfx");
  options[resolutionOption] = valueOr(gfx.child("option"), 0);
  width = valueOr(gfx.child("width"), 640);
  height = valueOr(gfx.child("height"), 480);
  fullscreen = options[fullscreenOption] = valueOr(gfx.child("fullscreen"), 0);
  antialias = options[antialiasOption] = valueOr(gfx.child("antialias"), 0);
  options[gammaOption] = valueOr(gfx.child("gamma"), 10);
  const float gamma = static_cast<float>(options[gammaOption]) * 0.1f;
  // SDL 1.2 crashes setting gamma without a video subsystem (headless tools and tests).
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_SetGamma(gamma, gamma, gamma);
  options[backgroundOption] = valueOr(gfx.child("background"), 1);
  options[cellShadeOption] = valueOr(gfx.child("cellshade"), 0);
  celShading = options[cellShadeOption] == 1 ? 1 : 0;

  const XmlNode& sfx = root.child("sfx");
  options[volumeOption] = valueOr(sfx.child("volumeoption"), 8);
  volume = valueOr(sfx.child("volume"), 64);
  setVolume(volume);
  options[muteSfx] = valueOr(sfx.child("mutesfx"), 0);
  if (options[muteSfx] != 0) sfxOn = 0;
  options[muteMusic] = valueOr(sfx.child("mutemusic"), 0);
  if (options[muteMusic] != 0) musicOn = 0;

  // At most sixteen bindings, whatever the file holds.
  const XmlNode& keys = root.child("controls").child("keys");
  for (uint32_t i = 0; i < keys.childCount() && i < kActionCount; ++i) {
    const int32_t code = keys.childAt(i).toInt();
    if (code > 0) controls.bindings[i] = code;
  }

  const XmlNode& mouse = root.child("controls").child("mouse");
  if (!mouse.child("sensitivity").isBad())
    controls.sensitivity = static_cast<float>(mouse.child("sensitivity").toInt()) / 100.0f;
  options[mouseOption] = valueOr(mouse.child("option"), 10);
  if (!mouse.child("snappause").isBad()) controls.snapPause = mouse.child("snappause").toInt();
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
  platform::replaceFileAtomically(kSettingsFile, out);
}
