#pragma once
// The animated grid of cells behind the game. Its logic (update, patterns)
// lives in src/game; its construction record is shared with the drawing in
// src/render.
#include <cstdint>

class BackgroundGrid {
 public:
  BackgroundGrid();
  ~BackgroundGrid();
  BackgroundGrid(const BackgroundGrid&) = delete;
  BackgroundGrid& operator=(const BackgroundGrid&) = delete;

  void update(float timeStep);
  void startPattern(int32_t pattern);
  void startRandomPattern();
  void draw() const;  // src/render

  uint32_t displayList = 0;
};
