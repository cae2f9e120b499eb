#pragma once
// The geometry of a flying shape as the rules read it: the corners and
// triangles of data/objects.dat, nothing of how it is drawn.
#include <cstdint>
#include <vector>

#include "game/Rotation.h"

// The three corners of a triangle, 0-based indexes into the vertices.
struct FaceIndices {
  int32_t a = 0, b = 0, c = 0;
};

struct ShapeGeometry {
  std::vector<Vec3> vertices;
  std::vector<FaceIndices> faces;  // one piece each when the shape blows apart
};
