#pragma once
// Tiny PNG and JPEG files written by the tests themselves.
#include <cstdint>
#include <string>
#include <vector>

namespace image_fixtures {

struct PaletteEntry {
  uint8_t r, g, b;
};

// Writes a PNG of the given libpng colour type and bit depth; `pixels` holds
// one byte per sample (palette indexes, grey levels, or R, G, B (, A)),
// row after row, values already within the bit depth.
void writePng(const std::string& path, int width, int height, int colourType, int bitDepth,
              const std::vector<uint8_t>& pixels, const std::vector<PaletteEntry>& palette = {},
              const std::vector<uint8_t>& transparency = {});

// A baseline JFIF JPEG of flat colour (r, g, b), as bytes.
std::string jpegBytes(int width, int height, uint8_t r, uint8_t g, uint8_t b);

}  // namespace image_fixtures
