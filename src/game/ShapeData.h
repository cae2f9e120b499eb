#pragma once
// The shapes of data/objects.dat from the file's bytes, as the rules read
// them, and the hash a replay names that file by. Nothing here opens a file
// or logs: the game reads the file through render/ShapeLibrary, the score
// server's replay checker has the bytes compiled in, and both get the same
// shapes from the same bytes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/ShapeGeometry.h"

// The shapes the rules can fly, at most this many (the cube's pictures are picked among them).
constexpr size_t kMaxShapeDataShapes = 20;

struct ShapeDataRead {
  // The shapes before the first record refused (all of them when none was).
  std::vector<ShapeGeometry> shapes;
  // Empty when every record was read; else one line: which record, on which line, and why.
  std::string error;
};

ShapeDataRead readShapeData(std::string_view bytes);

// FNV-1a (64 bits) of the bytes.
uint64_t shapeDataHash(std::string_view bytes);
