#pragma once
// Tiny PNG and JPEG files written by the tests themselves.
#include <cstdint>
#include <functional>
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

// A baseline JFIF JPEG whose pixel (x, y) is colourAt(x, y), y = 0 the top
// row, as bytes. Colour is kept at full resolution (as in the game's own
// pictures), so a colour that is flat over each 8 x 8 block comes back within
// a few levels.
std::string jpegBytes(int width, int height, const std::function<PaletteEntry(int x, int y)>& colourAt);

// The same of flat colour (r, g, b).
std::string jpegBytes(int width, int height, uint8_t r, uint8_t g, uint8_t b);

// Strong colours, one for each 8 x 8 block, that differ from the blocks
// beside, above and below: a row or column read from the wrong place shows.
PaletteEntry blockColour(int x, int y);

}  // namespace image_fixtures
