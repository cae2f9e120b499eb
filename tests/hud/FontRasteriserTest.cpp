// The game's font turned into glyphs: the face, the pitch, the weight, the
// glyphs packed into the font texture's image, and files that are not fonts.
#include <gtest/gtest.h>

#include <bitset>
#include <cmath>
#include <string>
#include <vector>

#include "platform/FontRasteriser.h"
#include "support/TestSupport.h"

namespace {

using platform::FontBitmaps;
using platform::GlyphBitmap;
using platform::rasteriseFont;

const char* const kFont = "data/fonts/squareunique.ttf";

int litBits(const GlyphBitmap& glyph) {
  int count = 0;
  for (uint8_t byte : glyph.bits) count += static_cast<int>(std::bitset<8>(byte).count());
  return count;
}

const GlyphBitmap& glyphOf(const FontBitmaps& font, char c) { return font.glyphs[static_cast<size_t>(c - 32)]; }

TEST(FontRasteriser, GameFontGivesFixedPitchGlyphsForEveryCode) {
  for (int32_t height : {11, 14, 18, 23}) {
    SCOPED_TRACE(height);
    FontBitmaps font;
    std::string error;
    ASSERT_TRUE(rasteriseFont(kFont, height, 600, font, error)) << error;
    EXPECT_EQ(font.family, "Square Unique");
    ASSERT_EQ(font.glyphs.size(), 96u);
    const int32_t pitch = font.glyphs[0].advance;
    EXPECT_GT(pitch, height / 3);
    EXPECT_LE(pitch, height);
    for (size_t i = 0; i < font.glyphs.size(); ++i) {
      const GlyphBitmap& glyph = font.glyphs[i];
      EXPECT_EQ(glyph.advance, pitch) << "code " << i + 32;
      EXPECT_EQ(glyph.bits.size(), static_cast<size_t>((glyph.width + 7) / 8 * glyph.rows)) << "code " << i + 32;
      // Capitals stand on the baseline and no taller than the character height.
      if (i + 32 >= 'A' && i + 32 <= 'Z') {
        EXPECT_GT(litBits(glyph), 4) << static_cast<char>(i + 32);
        EXPECT_EQ(glyph.originY, 0) << static_cast<char>(i + 32);
        EXPECT_LE(glyph.rows, height) << static_cast<char>(i + 32);
      }
    }
    EXPECT_EQ(litBits(glyphOf(font, ' ')), 0);
    EXPECT_GT(glyphOf(font, 'g').originY, 0);  // a descender reaches below the baseline
  }
}

TEST(FontRasteriser, PackedGlyphsKeepEveryBitInTheirOwnTexels) {
  for (int32_t height : {11, 18, 28}) {
    SCOPED_TRACE(height);
    FontBitmaps font;
    std::string error;
    ASSERT_TRUE(rasteriseFont(kFont, height, 600, font, error)) << error;
    const platform::GlyphAtlas atlas = platform::packGlyphs(font);
    ASSERT_EQ(atlas.quads.size(), font.glyphs.size());
    for (int32_t side : {atlas.width, atlas.height}) EXPECT_EQ(side & (side - 1), 0) << side;  // a power of two
    ASSERT_EQ(atlas.alpha.size(), static_cast<size_t>(atlas.width) * atlas.height);

    std::vector<int> owner(atlas.alpha.size(), -1);
    for (size_t i = 0; i < font.glyphs.size(); ++i) {
      const GlyphBitmap& glyph = font.glyphs[i];
      const platform::GlyphQuad& quad = atlas.quads[i];
      EXPECT_EQ(quad.advance, glyph.advance);
      if (glyph.bits.empty()) {
        EXPECT_EQ(quad.left, quad.right) << "code " << i + 32;
        continue;
      }
      // The quad spans the bitmap around the pen as glBitmap places it, y down.
      EXPECT_EQ(quad.right - quad.left, glyph.width) << "code " << i + 32;
      EXPECT_EQ(quad.left, -glyph.originX) << "code " << i + 32;
      EXPECT_EQ(quad.bottom, glyph.originY) << "code " << i + 32;
      EXPECT_EQ(quad.bottom - quad.top, glyph.rows) << "code " << i + 32;
      // Texel edges, back from the coordinates; the top edge meets the glyph's last row.
      const int x0 = static_cast<int>(std::lround(quad.s0 * static_cast<float>(atlas.width)));
      const int x1 = static_cast<int>(std::lround(quad.s1 * static_cast<float>(atlas.width)));
      const int y0 = static_cast<int>(std::lround(quad.t1 * static_cast<float>(atlas.height)));
      const int y1 = static_cast<int>(std::lround(quad.t0 * static_cast<float>(atlas.height)));
      ASSERT_EQ(x1 - x0, glyph.width) << "code " << i + 32;
      ASSERT_EQ(y1 - y0, glyph.rows) << "code " << i + 32;
      ASSERT_TRUE(x0 >= 0 && x1 <= atlas.width && y0 >= 0 && y1 <= atlas.height) << "code " << i + 32;
      int mismatches = 0, shared = 0;
      for (int row = 0; row < glyph.rows; ++row) {
        for (int column = 0; column < glyph.width; ++column) {
          const size_t texel = static_cast<size_t>(y0 + row) * atlas.width + x0 + column;
          const bool bit = (glyph.bits[static_cast<size_t>(row) * ((glyph.width + 7) / 8) + column / 8] &
                            (0x80 >> (column % 8))) != 0;
          if (atlas.alpha[texel] != (bit ? 255 : 0)) ++mismatches;
          if (owner[texel] != -1) ++shared;
          owner[texel] = static_cast<int>(i);
        }
      }
      EXPECT_EQ(mismatches, 0) << "code " << i + 32;
      EXPECT_EQ(shared, 0) << "code " << i + 32;
    }
  }
}

// A regular face from Debian's fonts-dejavu-core, only to try the emboldening
// and the face check on a face that is not the game's.
const char* const kRegularFace = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

TEST(FontRasteriser, WeightSixHundredEmboldensOnlyAFaceWithoutBold) {
  std::string error;
  // The game's face carries its own heavy strokes: no widening.
  FontBitmaps own400, own600;
  ASSERT_TRUE(rasteriseFont(kFont, 14, 400, own400, error));
  ASSERT_TRUE(rasteriseFont(kFont, 14, 600, own600, error));
  EXPECT_EQ(own600.glyphs[0].advance, own400.glyphs[0].advance);
  EXPECT_EQ(litBits(glyphOf(own600, 'H')), litBits(glyphOf(own400, 'H')));

  if (!testing_support::fileExists(kRegularFace)) GTEST_SKIP() << "no regular face to try";
  FontBitmaps regular, bold;
  ASSERT_TRUE(rasteriseFont(kRegularFace, 14, 400, regular, error));
  ASSERT_TRUE(rasteriseFont(kRegularFace, 14, 600, bold, error));
  EXPECT_EQ(bold.glyphs[0].advance, regular.glyphs[0].advance + 1);
  for (char c : std::string("HIlo1")) EXPECT_GT(litBits(glyphOf(bold, c)), litBits(glyphOf(regular, c))) << c;
  // Only wider, never taller.
  EXPECT_EQ(glyphOf(bold, 'H').rows, glyphOf(regular, 'H').rows);

  // Another face in the font file is named in the error, and its glyphs still serve.
  std::string faceError;
  platform::makeFontLists(kRegularFace, "Square Unique", 14, 600, 0, faceError);
  EXPECT_NE(faceError.find("DejaVu Sans Mono"), std::string::npos) << faceError;
  platform::makeFontLists(kFont, "Square Unique", 14, 600, 0, faceError);
  EXPECT_TRUE(faceError.empty()) << faceError;
}

TEST(FontRasteriser, FilesThatAreNoFontFailWithAReason) {
  testing_support::TempDir folder;
  testing_support::writeFile(folder.file("junk.ttf"), "this is not a TrueType file at all");
  testing_support::writeFile(folder.file("empty.ttf"), "");
  for (const std::string& path : {folder.file("missing.ttf"), folder.file("junk.ttf"), folder.file("empty.ttf")}) {
    FontBitmaps font;
    std::string error;
    EXPECT_FALSE(rasteriseFont(path, 14, 600, font, error)) << path;
    EXPECT_FALSE(error.empty()) << path;
    EXPECT_TRUE(font.glyphs.empty()) << path;
  }
}

}  // namespace
