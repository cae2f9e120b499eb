#pragma once
// The settings stored in user.xml, read from a document without touching the
// World or the Controls, so the reading can be tested and fuzzed on its own.
#include <cstdint>

class XmlNode;

struct SettingsValues {
  int32_t options[11] = {0, 8, 0, 0, 0, 0, 0, 10, 10, 1, 0};  // scoreDifficulty is never stored
  int32_t width = 640;
  int32_t height = 480;
  int32_t fullscreen = 0;
  int32_t antialias = 0;
  int32_t volume = 64;
  // A binding read as 0 or less (or absent) keeps the current one.
  int32_t bindings[16] = {};
  bool hasSensitivity = false;
  int32_t sensitivityPercent = 300;
  bool hasSnapPause = false;
  int32_t snapPause = 250;
};

// Reads whatever root the settings document has; absent elements keep the defaults.
SettingsValues readSettingsValues(const XmlNode& root);
