// The shape-file reader on arbitrary bytes, through both record grammars:
// the same input is read as data/objects.dat (solid shapes, through the
// library's own loop with its table of 20) and as a coloured-mesh file
// (kept the way the picture meshes are). Nothing may be read or written out
// of bounds, and every face kept must point at vertices that exist. The
// rules' reader of the same bytes in memory (game/ShapeData.h, what the
// score server's checker has compiled in) must keep exactly the shapes the
// library keeps.
#include <sys/stat.h>

#include <cstdlib>
#include <string_view>

#include "FuzzInput.h"
#include "game/ShapeData.h"
#include "render/ShapeLibrary.h"
#include "render/ShapeRecords.h"

namespace {

void checkFaces(const std::vector<FaceIndices>& faces, size_t vertexCount) {
  for (const FaceIndices& f : faces) {
    if (f.a < 0 || f.b < 0 || f.c < 0 || static_cast<size_t>(f.a) >= vertexCount ||
        static_cast<size_t>(f.b) >= vertexCount || static_cast<size_t>(f.c) >= vertexCount)
      std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool folder = [] {
    mkdir((fuzzing::scratchFolder() + "/data").c_str(), 0755);
    return true;
  }();
  (void)folder;
  const std::string path = fuzzing::writeInput(data, size, "data/objects.dat");

  // Solid shapes: the library's loop, refusing a 21st record.
  static ShapeLibrary* library = new ShapeLibrary();  // its texture registrations stay for the process
  library->loadShapes();
  if (library->shapeCount < 0 || library->shapeCount > ShapeLibrary::kMaxShapes) std::abort();
  for (int32_t i = 0; i < library->shapeCount; ++i) {
    const ShapeModel& shape = library->shapes[static_cast<size_t>(i)];
    if (shape.vertices.size() != static_cast<size_t>(shape.vertexCount) ||
        shape.faces.size() != static_cast<size_t>(shape.faceCount) || shape.pieceCentres.size() != shape.faces.size())
      std::abort();
    checkFaces(shape.faces, shape.vertices.size());
  }
  const ShapeDataRead fromBytes = readShapeData(std::string_view(reinterpret_cast<const char*>(data), size));
  if (fromBytes.shapes.size() != static_cast<size_t>(library->shapeCount)) std::abort();
  for (size_t i = 0; i < fromBytes.shapes.size(); ++i) {
    const ShapeModel& shape = library->shapes[i];
    const ShapeGeometry& geometry = fromBytes.shapes[i];
    if (geometry.vertices.size() != shape.vertices.size() || geometry.faces.size() != shape.faces.size()) std::abort();
    for (size_t v = 0; v < shape.vertices.size(); ++v)
      if (geometry.vertices[v].x != shape.vertices[v].x || geometry.vertices[v].y != shape.vertices[v].y ||
          geometry.vertices[v].z != shape.vertices[v].z)
        std::abort();
    for (size_t f = 0; f < shape.faces.size(); ++f)
      if (geometry.faces[f].a != shape.faces[f].a || geometry.faces[f].b != shape.faces[f].b ||
          geometry.faces[f].c != shape.faces[f].c)
        std::abort();
  }

  // Coloured meshes: every record is read and checked, the first 20 kept.
  std::vector<FaceMesh> meshes;
  readShapeFile(path.c_str(), "fuzz", [&meshes](int32_t record, int firstByte, ShapeStream& stream, std::string& why) {
    FaceMesh mesh;
    if (!readMeshRecord(stream, firstByte, mesh, why)) return false;
    if (mesh.faceNormals.size() != mesh.faces.size() || mesh.faceColours.size() != mesh.faces.size() ||
        mesh.vertexNormals.size() != mesh.vertices.size())
      std::abort();
    checkFaces(mesh.faces, mesh.vertices.size());
    if (record < ShapeLibrary::kMaxFaceMeshes) meshes.push_back(std::move(mesh));
    return true;
  });
  return 0;
}
