/*
 * Turns a font file into OpenGL display lists in three stages. rasteriseFont has FreeType render
 * each character to a 1-bit bitmap, packGlyphs lays the bitmaps out in one alpha image and works
 * out a quad for each, and compileGlyphLists uploads the image and records the lists. Glyphs are
 * matched by index through all the stages, so a blank or failed one keeps its slot. Bitmap and
 * image rows run bottom-up while quad coordinates grow downwards, and the signs of the origins and
 * the texture coordinates depend on that. makeFontLists runs the whole chain.
 */
#include "platform/FontRasteriser.h"

#include <SDL/SDL_opengl.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace platform {

namespace {

// FreeType handles released in reverse order whatever path leaves.
struct FreeTypeSession {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ~FreeTypeSession() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

// An empty file still counts as read, so the caller tests for no bytes separately.
bool readWhole(const std::string& path, std::vector<FT_Byte>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Copies FreeType's top-down mono bitmap into bottom-up rows.
void copyMonoBitmap(const FT_Bitmap& source, GlyphBitmap& glyph) {
  glyph.width = static_cast<int32_t>(source.width);
  glyph.rows = static_cast<int32_t>(source.rows);
  // Rounds up to whole bytes: a width of 10 takes (10 + 7) / 8 = 2 bytes a row.
  const int32_t rowBytes = (glyph.width + 7) / 8;
  glyph.bits.assign(static_cast<size_t>(rowBytes) * static_cast<size_t>(glyph.rows), 0);
  const int32_t pitch = std::abs(source.pitch);
  for (int32_t row = 0; row < glyph.rows; ++row) {
    // A negative pitch means FreeType already stores the rows bottom-up.
    const int32_t sourceRow = source.pitch >= 0 ? row : glyph.rows - 1 - row;
    const uint8_t* from = source.buffer + static_cast<size_t>(sourceRow) * static_cast<size_t>(pitch);
    uint8_t* to = glyph.bits.data() + static_cast<size_t>(glyph.rows - 1 - row) * static_cast<size_t>(rowBytes);
    // Only the bytes that hold pixels are copied, since FreeType's pitch may include padding.
    std::copy(from, from + rowBytes, to);
  }
  // A blank glyph (the space) needs no bitmap, only its advance.
  if (std::all_of(glyph.bits.begin(), glyph.bits.end(), [](uint8_t b) { return b == 0; })) {
    // Zero width later makes the quad's left and right equal, which is the test for drawing
    // nothing.
    glyph.width = 0;
    glyph.rows = 0;
    glyph.bits.clear();
  }
}

// 300 gives 512, 256 stays 256, and anything up to 1 gives 1.
int32_t powerOfTwoAtLeast(int32_t n) {
  int32_t p = 1;
  while (p < n) p *= 2;
  return p;
}

// Column 10 is in the row's second byte under the mask 0x80 >> 2 = 0x20. There is no range check:
// column and row must lie inside the glyph.
bool bitSet(const GlyphBitmap& glyph, int32_t column, int32_t row) {
  const int32_t rowBytes = (glyph.width + 7) / 8;
  return (glyph.bits[static_cast<size_t>(row) * static_cast<size_t>(rowBytes) + static_cast<size_t>(column / 8)] &
          (0x80 >> (column % 8))) != 0;
}

}  // namespace

// The glyphs are created only after the last check that can fail, so a false return leaves
// font.glyphs empty, which the later stages take as "no font".
bool rasteriseFont(const std::string& path, int32_t pixelHeight, int32_t weight, FontBitmaps& font,
                   std::string& error) {
  font.family.clear();
  font.glyphs.clear();
  std::vector<FT_Byte> bytes;
  if (!readWhole(path, bytes) || bytes.empty()) {
    error = "cannot read the font file " + path;
    return false;
  }
  // Declared after `bytes` so that it is destroyed first: FreeType does not copy a memory font and
  // reads from that buffer as long as the face is open.
  FreeTypeSession session;
  if (FT_Init_FreeType(&session.library) != 0) {
    error = "FreeType did not start";
    return false;
  }
  if (FT_New_Memory_Face(session.library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &session.face) != 0) {
    error = path + " is not a font FreeType can read";
    return false;
  }
  FT_Face face = session.face;
  font.family = face->family_name ? face->family_name : "";
  // A width of 0 tells FreeType to use the height for both.
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(std::max(1, pixelHeight))) != 0) {
    error = "the font has no size of " + std::to_string(pixelHeight) + " pixels";
    return false;
  }

  // A face without a bold of its own is widened by whole pixels, so the
  // strokes stay crisp and the pitch stays fixed.
  const bool embolden = weight >= 600 && (face->style_flags & FT_STYLE_FLAG_BOLD) == 0;
  // FreeType counts in 1/64 pixel, hence the 64. A height of 24 gives (24 + 12) / 24 = 1 pixel of
  // widening, a height of 36 gives 2.
  const FT_Pos strength = embolden ? 64 * std::max<FT_Pos>(1, (pixelHeight + 12) / 24) : 0;
  // The 32 is half a pixel, so the shift rounds to the nearest: an advance of 608 (9.5 pixels)
  // becomes 640 >> 6 = 10. The widening is added so that bold glyphs keep their spacing.
  const int32_t pitch = static_cast<int32_t>((face->size->metrics.max_advance + strength + 32) >> 6);

  font.glyphs.resize(FontBitmaps::kGlyphCount);
  for (int32_t i = 0; i < FontBitmaps::kGlyphCount; ++i) {
    GlyphBitmap& glyph = font.glyphs[static_cast<size_t>(i)];
    // Set before anything can fail, so a glyph skipped by `continue` is blank but still moves the
    // pen.
    glyph.advance = pitch;
    const FT_UInt index =
        FT_Get_Char_Index(face, static_cast<FT_ULong>(FontBitmaps::kFirstCode) + static_cast<FT_ULong>(i));
    // Bitmaps embedded in the font are refused, because only an outline can be widened below.
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO) != 0) continue;
    FT_GlyphSlot slot = face->glyph;
    // Must come before rendering; the 0 leaves the heights unchanged.
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE && strength > 0) FT_Outline_EmboldenXY(&slot->outline, strength, 0);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0 || slot->bitmap.pixel_mode != FT_PIXEL_MODE_MONO) continue;
    copyMonoBitmap(slot->bitmap, glyph);
    // FreeType gives the bitmap's position from the pen, the origin is the pen's position from the
    // bitmap. With bitmap_left 1, bitmap_top 10 and 12 rows, the origin is (-1, 2).
    glyph.originX = -slot->bitmap_left;
    glyph.originY = glyph.rows - slot->bitmap_top;
    if (glyph.rows == 0) glyph.originX = glyph.originY = 0;
  }
  return true;
}

// Works in two passes: the first finds a corner for each glyph, the second paints the pixels,
// since the image's height is known only once all are placed.
GlyphAtlas packGlyphs(const FontBitmaps& font) {
  GlyphAtlas atlas;
  if (font.glyphs.empty()) return atlas;
  // A blank texel between glyphs, though GL_NEAREST on whole pixels never samples across.
  int32_t cellWidth = 1;
  for (const GlyphBitmap& glyph : font.glyphs) cellWidth = std::max(cellWidth, glyph.width + 1);
  // Aims at 16 of the widest cells a row: 9 texels give 144, rounded up to 256. The outer max lets
  // a cell wider than 1024 still fit, so any glyph has room at the start of a row.
  atlas.width = powerOfTwoAtLeast(std::max(cellWidth, std::min(1024, 16 * cellWidth)));

  // Rows of glyphs, each as tall as its tallest glyph.
  std::vector<std::pair<int32_t, int32_t>> corners;  // lower-left texel of each glyph
  int32_t x = 0, y = 0, rowHeight = 0;
  for (const GlyphBitmap& glyph : font.glyphs) {
    if (x + glyph.width > atlas.width) {
      x = 0;
      y += rowHeight + 1;
      rowHeight = 0;
    }
    // Blank glyphs get a corner too, or the second pass would look up the wrong one for those
    // after them.
    corners.emplace_back(x, y);
    if (glyph.bits.empty()) continue;
    x += glyph.width + 1;
    rowHeight = std::max(rowHeight, glyph.rows);
  }
  atlas.height = powerOfTwoAtLeast(std::max(1, y + rowHeight));
  atlas.alpha.assign(static_cast<size_t>(atlas.width) * static_cast<size_t>(atlas.height), 0);

  const float w = static_cast<float>(atlas.width), h = static_cast<float>(atlas.height);
  for (size_t i = 0; i < font.glyphs.size(); ++i) {
    const GlyphBitmap& glyph = font.glyphs[i];
    GlyphQuad quad;
    quad.advance = glyph.advance;
    if (!glyph.bits.empty()) {
      const auto [cornerX, cornerY] = corners[i];
      for (int32_t row = 0; row < glyph.rows; ++row)
        for (int32_t column = 0; column < glyph.width; ++column)
          if (bitSet(glyph, column, row))
            atlas.alpha[static_cast<size_t>(cornerY + row) * static_cast<size_t>(atlas.width) +
                        static_cast<size_t>(cornerX) + static_cast<size_t>(column)] = 255;
      // With origin (-1, 2), width 7 and 12 rows, the quad runs from 1 to 8 across and from -10 to
      // 2 down.
      quad.left = -glyph.originX;
      quad.right = glyph.width - glyph.originX;
      quad.top = glyph.originY - glyph.rows;
      quad.bottom = glyph.originY;
      // The image's rows run bottom-up: the quad's top edge meets the glyph's last row.
      quad.s0 = static_cast<float>(cornerX) / w;
      quad.s1 = static_cast<float>(cornerX + glyph.width) / w;
      quad.t0 = static_cast<float>(cornerY + glyph.rows) / h;
      quad.t1 = static_cast<float>(cornerY) / h;
    }
    atlas.quads.push_back(quad);
  }
  return atlas;
}

void emitGlyphQuad(const GlyphQuad& quad, int32_t penX, int32_t penY) {
  if (quad.left == quad.right) return;
  const GLint left = penX + quad.left, right = penX + quad.right;
  const GLint top = penY + quad.top, bottom = penY + quad.bottom;
  // A vertex takes the texture coordinate current when it is issued, so each pair must stay in
  // this order.
  glTexCoord2f(quad.s0, quad.t0);
  glVertex2i(left, top);
  glTexCoord2f(quad.s0, quad.t1);
  glVertex2i(left, bottom);
  glTexCoord2f(quad.s1, quad.t1);
  glVertex2i(right, bottom);
  glTexCoord2f(quad.s1, quad.t0);
  glVertex2i(right, top);
}

GlyphTexture compileGlyphLists(uint32_t listBase, const FontBitmaps& font) {
  GlyphTexture result;
  // glGenLists returns 0 when it fails, so there is no range to compile into.
  if (listBase == 0) return result;
  const GlyphAtlas atlas = packGlyphs(font);
  if (!atlas.quads.empty()) {
    // Saves the caller's texture binding, and the next line its unpack settings; both are popped
    // after the upload.
    glPushAttrib(GL_TEXTURE_BIT);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    // The image has no padding between rows, whereas GL's default alignment of 4 would expect some
    // for widths of 1 or 2.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // No mipmaps: whole pixels onto whole texels, nothing ever shrinks.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA8, atlas.width, atlas.height, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
                 atlas.alpha.data());
    glPopClientAttrib();
    glPopAttrib();
    result.texture = texture;
    result.quads = atlas.quads;
  }
  // Runs over all the codes even without glyphs, so each list exists and can be called. The list
  // of a code is listBase + code - 32, which makes 'A' (65) number 33.
  for (int32_t i = 0; i < FontBitmaps::kGlyphCount; ++i) {
    glNewList(listBase + static_cast<uint32_t>(i), GL_COMPILE);
    if (i < static_cast<int32_t>(result.quads.size())) {
      const GlyphQuad& quad = result.quads[static_cast<size_t>(i)];
      if (quad.left != quad.right) {
        glBegin(GL_QUADS);
        emitGlyphQuad(quad, 0, 0);
        glEnd();
      }
      // Recorded in the list, so calling lists one after another writes a line of text; the caller
      // saves and restores the matrix if it needs the old pen.
      glTranslatef(static_cast<GLfloat>(quad.advance), 0.0f, 0.0f);
    }
    glEndList();
  }
  return result;
}

GlyphTexture makeFontLists(const std::string& path, const std::string& faceName, int32_t pixelHeight, int32_t weight,
                           uint32_t listBase, std::string& error) {
  error.clear();
  FontBitmaps font;
  if (rasteriseFont(path, pixelHeight, weight, font, error) && font.family != faceName)
    error = path + " holds the face \"" + font.family + "\", not \"" + faceName + "\"";
  // A face with another name is reported in error but its glyphs are still used, so a filled error
  // does not mean that nothing will be drawn.
  return compileGlyphLists(listBase, font);
}

}  // namespace platform
