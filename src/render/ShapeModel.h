#pragma once
// The records of the shape files. A ShapeModel is one shape that can fly at
// the cube (data/objects.dat); a FaceMesh is the retained copy of one cube-side
// picture (data/faces.dat) that the cel-shaded cube draws vertex by vertex.
// No OpenGL here: the game's rules read these records too.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/Rotation.h"
#include "game/ShapeGeometry.h"

// The entry of a per-vertex array (positions, normals) that a face's corner
// names; the shape readers keep every corner inside the vertices.
inline const Vec3& vertexAt(const std::vector<Vec3>& vertices, int32_t corner) {
  return vertices[static_cast<size_t>(corner)];
}

// The face-normal rule of every shape file: u = A - B, v = B - C, n = u x v / |u x v|.
// A degenerate triangle gives not-a-number components.
Vec3 faceNormal(const Vec3& a, const Vec3& b, const Vec3& c);

// Vertex normals: for each vertex, the normalised sum of the normals of every
// face that has a corner at the same position (within 1e-6 per coordinate),
// each face counted once. A vertex on no face gets the zero vector.
std::vector<Vec3> vertexNormalsFor(const std::vector<Vec3>& vertices, const std::vector<FaceIndices>& faces,
                                   const std::vector<Vec3>& faceNormals);

// The four triangles of an exploding shape's piece i, as corners: 0..2 are
// face i's corners a, b, c and 3 is its piece centre.
constexpr int32_t kPieceTriangles[4][3] = {{0, 1, 2}, {0, 1, 3}, {0, 3, 2}, {3, 1, 2}};

class ShapeModel {
 public:
  ShapeModel() = default;
  // Deletes the lists (name 0 is never deleted).
  ~ShapeModel();
  ShapeModel(const ShapeModel&) = delete;
  ShapeModel& operator=(const ShapeModel&) = delete;
  ShapeModel(ShapeModel&& other) noexcept;
  ShapeModel& operator=(ShapeModel&& other) noexcept;

  // Per face: centroid minus 0.2 times the unit face normal; the point each
  // piece of an exploding shape is pulled to. Also the pieces' normals.
  void computePieceCentres();
  // Compiles shapeList and the faceCount piece lists and fills vertexNormals;
  // false for a shape without vertices or faces or when no list name is left.
  bool buildLists();
  void deleteLists();

  uint32_t shapeList = 0;       // the whole shape, flat shaded; 0 = none
  uint32_t firstPieceList = 0;  // first of faceCount lists, piece i from face i; 0 = none
  int32_t vertexCount = 0;
  int32_t faceCount = 0;
  float colour[3] = {0.0f, 0.0f, 0.0f};  // red, green, blue
  std::vector<Vec3> vertices;            // vertexCount, model units
  std::vector<Vec3> vertexNormals;       // vertexCount; zero until buildLists
  std::vector<FaceIndices> faces;        // faceCount
  std::vector<Vec3> pieceCentres;        // faceCount
  // 4 per face: the normals of piece i's triangles kPieceTriangles, by the
  // face-normal rule; a piece only turns, so they are made once.
  std::vector<Vec3> pieceNormals;
};

struct FaceMesh {
  std::vector<Vec3> vertices;       // vertexCount
  std::vector<Vec3> faceNormals;    // faceCount, unit
  std::vector<Vec3> vertexNormals;  // vertexCount, unit (zero for a vertex on no face)
  std::vector<Vec3> faceColours;    // faceCount, (r, g, b) as (x, y, z)
  std::vector<FaceIndices> faces;   // faceCount
  int32_t faceCount = 0;
  int32_t vertexCount = 0;
};
