#pragma once
// The player's cube: free trackball drag, snap to the nearest of the 24
// axis-aligned orientations, and queued quarter turns, all animated.
#include <cstdint>

#include "game/Rotation.h"

class CubeOrientation {
 public:
  CubeOrientation();
  uint32_t displayList = 0;
  Quaternion current{};
};
