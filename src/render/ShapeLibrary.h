#pragma once
// The game's geometry: the flying shapes of data/objects.dat, the cube-side
// pictures of data/faces.dat, the game-over sign of data/gameOver.dat and the
// multiplier signs of data/multipoints.dat. Shape i, face list
// faceListBase + i and faceMeshes[i] belong together: the game picks the six
// side pictures by shape index.
//
// The shapes are read once, while the World is built; the three coloured-mesh
// files are compiled straight into display lists, so they are read again at
// every graphics rebuild.
#include <array>
#include <cstdint>
#include <vector>

#include "game/ShapeData.h"
#include "render/ShapeModel.h"

class ShapeLibrary {
 public:
  static constexpr int kMaxShapes = static_cast<int>(kMaxShapeDataShapes);
  static constexpr int kMaxFaceMeshes = 20;
  static constexpr int kMultiplierLists = 5;  // reserved; four are used (x2 .. x5)
  static constexpr int kMultiplierSigns = 4;

  // Registers the shading ramps and the multiplier pictures with the texture store.
  ShapeLibrary();
  // Deletes the coloured-mesh lists and every shape's lists.
  ~ShapeLibrary();
  ShapeLibrary(const ShapeLibrary&) = delete;
  ShapeLibrary& operator=(const ShapeLibrary&) = delete;

  // Reads data/objects.dat into the shape table (once, during the World's
  // construction). False when the file cannot be opened; a malformed record
  // ends the reading with the records before it kept.
  bool loadShapes();
  // Reads the three coloured-mesh files into display lists and face meshes
  // (at every graphics rebuild); true when all three files were read. A file
  // that cannot be read leaves only its own lists empty; the others are read.
  bool loadMeshLists();
  // The retained picture mesh of shape `index`, or null when there is none.
  const FaceMesh* faceMesh(int32_t index) const;

  int32_t shapeCount = 0;  // 0..20
  std::array<ShapeModel, kMaxShapes> shapes;
  uint32_t faceListBase = 0;        // first of 20 lists; 0 until the first rebuild
  uint32_t gameOverList = 0;        // the game-over sign
  uint32_t multiplierListBase = 0;  // first of 5 lists; list k shows multiplier k + 2
  std::array<FaceMesh, kMaxFaceMeshes> faceMeshes;
  int32_t faceMeshCount = 0;  // filled slots, 0..20
};

// The rules' geometry of a shape: its corners and its first faceCount triangles.
ShapeGeometry geometryOf(const ShapeModel& model);
// The shapes of a shape file as the rules read them, without drawing anything:
// what ShapeLibrary::loadShapes keeps of it (at most kMaxShapes), and what
// readShapeData (game/ShapeData.h) makes of the same bytes; a refused record
// is logged.
std::vector<ShapeGeometry> readShapeGeometry(const char* path);
// shapeDataHash of a whole file, the name a replay gives its data by; 0 when it cannot be read.
uint64_t shapeFileHash(const char* path);
