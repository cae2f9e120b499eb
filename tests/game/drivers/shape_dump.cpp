// Writes the rules' geometry of data/objects.dat as the game reads it, in
// exact hexadecimal floats, with the file's hash: what replay_digest re-plays
// the golden replays with when it is built apart from the game.
//   shape_dump OBJECTS.DAT OUT
#include <cstdio>
#include <vector>

#include "render/ShapeLibrary.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: shape_dump OBJECTS.DAT OUT\n");
    return 2;
  }
  const std::vector<ShapeGeometry> shapes = readShapeGeometry(argv[1]);
  std::FILE* out = std::fopen(argv[2], "w");
  if (!out) return 1;
  std::fprintf(out, "%llx %zu\n", static_cast<unsigned long long>(shapeFileHash(argv[1])), shapes.size());
  for (const ShapeGeometry& shape : shapes) {
    std::fprintf(out, "%zu %zu\n", shape.vertices.size(), shape.faces.size());
    for (const Vec3& v : shape.vertices) std::fprintf(out, "%a %a %a\n", v.x, v.y, v.z);
    for (const FaceIndices& f : shape.faces) std::fprintf(out, "%d %d %d\n", f.a, f.b, f.c);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
