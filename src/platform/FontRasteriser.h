#pragma once
// TrueType font to OpenGL bitmap display lists, through FreeType: one list
// per character code 32..127, each drawing its glyph with glBitmap at the
// current raster position (the pen on the baseline) and advancing the raster
// position by the font's fixed pitch.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// A glyph ready for glBitmap: 1 bit per pixel, most significant bit leftmost,
// rows from the bottom up, each row padded to whole bytes.
struct GlyphBitmap {
  int32_t width = 0;
  int32_t rows = 0;
  int32_t originX = 0;  // from the bitmap's lower-left corner to the pen, in pixels
  int32_t originY = 0;
  int32_t advance = 0;  // pixels the pen moves to the right
  std::vector<uint8_t> bits;
};

struct FontBitmaps {
  static constexpr int32_t kFirstCode = 32;
  static constexpr int32_t kGlyphCount = 96;
  std::string family;               // the face's family name
  std::vector<GlyphBitmap> glyphs;  // kGlyphCount, for codes 32..127
};

// Rasterises codes 32..127 of the font file at a character height of
// pixelHeight pixels. Weight 600 or more emboldens a face that has no bold of
// its own. False, with a reason in error, when the file is missing or no font.
bool rasteriseFont(const std::string& path, int32_t pixelHeight, int32_t weight, FontBitmaps& font,
                   std::string& error);

// Compiles kGlyphCount lists from listBase, one per glyph; with no glyphs the
// lists are compiled empty. Needs a current GL context.
void compileGlyphLists(uint32_t listBase, const FontBitmaps& font);

// Both steps, with the face's family checked against faceName. The lists are
// always compiled (empty when the font cannot be read); error is empty on
// success and otherwise holds one line for the log.
void makeFontLists(const std::string& path, const std::string& faceName, int32_t pixelHeight, int32_t weight,
                   uint32_t listBase, std::string& error);

}  // namespace platform
