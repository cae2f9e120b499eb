// Re-plays replays through the rules alone and prints what each reaches: a
// build of the rules by another compiler, with other flags or another C
// library must print exactly the same (tools/rules-builds.sh).
//   replay_digest SHAPES FILE...   (SHAPES as shape_dump writes them)
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "game/ReplayCheck.h"
#include "game/ReplayFile.h"

namespace {
// Expects the hash and shape count, then for each shape its two counts, its vertices and its
// faces. The first failed read clears ok, which ends every loop. On failure, shapes may already
// hold partial entries, so the caller must not use them.
bool readShapes(const char* path, std::vector<ShapeGeometry>& shapes, uint64_t& hash) {
  std::FILE* in = std::fopen(path, "r");
  if (!in) return false;
  unsigned long long fileHash = 0;
  size_t count = 0;
  // Counts are bounded before they drive a loop, so a damaged header is refused instead of filling
  // memory.
  bool ok = std::fscanf(in, "%llx %zu", &fileHash, &count) == 2 && count <= 64;
  for (size_t s = 0; ok && s < count; ++s) {
    size_t vertices = 0, faces = 0;
    ok = std::fscanf(in, "%zu %zu", &vertices, &faces) == 2 && vertices <= 65536 && faces <= 65536;
    ShapeGeometry shape;
    for (size_t i = 0; ok && i < vertices; ++i) {
      Vec3 v;
      // Hexadecimal floats carry the exact bits, so no decimal rounding can change a replay's
      // outcome.
      ok = std::fscanf(in, "%a %a %a", &v.x, &v.y, &v.z) == 3;
      shape.vertices.push_back(v);
    }
    for (size_t i = 0; ok && i < faces; ++i) {
      FaceIndices f;
      ok = std::fscanf(in, "%d %d %d", &f.a, &f.b, &f.c) == 3;
      shape.faces.push_back(f);
    }
    shapes.push_back(shape);
  }
  std::fclose(in);
  hash = fileHash;
  return ok;
}
}  // namespace

// Exits with 2 as soon as an input cannot be used. A replay that does not reproduce only sets the
// status to 1, and the remaining files are still played.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: replay_digest SHAPES FILE...\n");
    return 2;
  }
  auto shapes = std::make_shared<std::vector<ShapeGeometry>>();
  uint64_t dataHash = 0;
  if (!readShapes(argv[1], *shapes, dataHash)) {
    std::fprintf(stderr, "replay_digest: %s cannot be read\n", argv[1]);
    return 2;
  }
  int status = 0;
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    // A file that cannot be opened yields an empty string, which is left to decodeReplay to judge.
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const ReplayReadResult read = decodeReplay(bytes);
    if (!read.ok()) {
      std::fprintf(stderr, "replay_digest: %s: %s\n", argv[i], read.error.c_str());
      return 2;
    }
    const ReplayVerdict verdict = verifyReplay(*read.replay, shapes, dataHash);
    const std::string name = argv[i];
    // Without a slash, npos + 1 wraps to 0 and the whole name is printed.
    std::printf("%s: score %d level %d ticks %" PRIu32 " state %016" PRIx64 " %s\n",
                name.substr(name.find_last_of('/') + 1).c_str(), verdict.score, verdict.level, verdict.ticks,
                verdict.finalHash, verdict.reproduced ? "reproduced" : verdict.reason.c_str());
    if (!verdict.reproduced) status = 1;
  }
  return status;
}
