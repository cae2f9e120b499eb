#pragma once
// The game's geometry: the flying shapes of data/objects.dat, the cube-side
// pictures of data/faces.dat, the game-over sign and the multiplier signs.
// Shape i, face list faceListBase + i and face mesh i belong together.
#include <cstdint>

class ShapeLibrary {
 public:
  static constexpr int kMaxShapes = 20;

  ShapeLibrary();
  ~ShapeLibrary();
  ShapeLibrary(const ShapeLibrary&) = delete;
  ShapeLibrary& operator=(const ShapeLibrary&) = delete;

  // Reads data/objects.dat (once, during the World's construction).
  void loadShapes();

  int32_t shapeCount = 0;
  uint32_t faceListBase = 0;
  uint32_t gameOverList = 0;
  uint32_t multiplierListBase = 0;
  int32_t faceMeshCount = 0;
};
