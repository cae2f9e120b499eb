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

bool readWhole(const std::string& path, std::vector<FT_Byte>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Copies FreeType's top-down mono bitmap into glBitmap's bottom-up rows.
void copyMonoBitmap(const FT_Bitmap& source, GlyphBitmap& glyph) {
  glyph.width = static_cast<int32_t>(source.width);
  glyph.rows = static_cast<int32_t>(source.rows);
  const int32_t rowBytes = (glyph.width + 7) / 8;
  glyph.bits.assign(static_cast<size_t>(rowBytes) * glyph.rows, 0);
  const int32_t pitch = std::abs(source.pitch);
  for (int32_t row = 0; row < glyph.rows; ++row) {
    // A negative pitch means FreeType already stores the rows bottom-up.
    const int32_t sourceRow = source.pitch >= 0 ? row : glyph.rows - 1 - row;
    const uint8_t* from = source.buffer + static_cast<size_t>(sourceRow) * pitch;
    uint8_t* to = glyph.bits.data() + static_cast<size_t>(glyph.rows - 1 - row) * rowBytes;
    std::copy(from, from + rowBytes, to);
  }
  // A blank glyph (the space) needs no bitmap, only its advance.
  if (std::all_of(glyph.bits.begin(), glyph.bits.end(), [](uint8_t b) { return b == 0; })) {
    glyph.width = 0;
    glyph.rows = 0;
    glyph.bits.clear();
  }
}

}  // namespace

bool rasteriseFont(const std::string& path, int32_t pixelHeight, int32_t weight, FontBitmaps& font,
                   std::string& error) {
  font.family.clear();
  font.glyphs.clear();
  std::vector<FT_Byte> bytes;
  if (!readWhole(path, bytes) || bytes.empty()) {
    error = "cannot read the font file " + path;
    return false;
  }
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
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(std::max(1, pixelHeight))) != 0) {
    error = "the font has no size of " + std::to_string(pixelHeight) + " pixels";
    return false;
  }

  // A face without a bold of its own is widened by whole pixels, so the
  // strokes stay crisp and the pitch stays fixed.
  const bool embolden = weight >= 600 && (face->style_flags & FT_STYLE_FLAG_BOLD) == 0;
  const FT_Pos strength = embolden ? 64 * std::max<FT_Pos>(1, (pixelHeight + 12) / 24) : 0;
  const int32_t pitch = static_cast<int32_t>((face->size->metrics.max_advance + strength + 32) >> 6);

  font.glyphs.resize(FontBitmaps::kGlyphCount);
  for (int32_t i = 0; i < FontBitmaps::kGlyphCount; ++i) {
    GlyphBitmap& glyph = font.glyphs[i];
    glyph.advance = pitch;
    const FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>(FontBitmaps::kFirstCode + i));
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO) != 0) continue;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE && strength > 0) FT_Outline_EmboldenXY(&slot->outline, strength, 0);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0 || slot->bitmap.pixel_mode != FT_PIXEL_MODE_MONO) continue;
    copyMonoBitmap(slot->bitmap, glyph);
    glyph.originX = -slot->bitmap_left;
    glyph.originY = glyph.rows - slot->bitmap_top;
    if (glyph.rows == 0) glyph.originX = glyph.originY = 0;
  }
  return true;
}

void compileGlyphLists(uint32_t listBase, const FontBitmaps& font) {
  if (listBase == 0) return;
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
  for (int32_t i = 0; i < FontBitmaps::kGlyphCount; ++i) {
    glNewList(listBase + static_cast<uint32_t>(i), GL_COMPILE);
    if (i < static_cast<int32_t>(font.glyphs.size())) {
      const GlyphBitmap& glyph = font.glyphs[i];
      if (glyph.bits.empty()) {
        // Mesa fails to record an empty bitmap in a list; one blank pixel moves the pen just the same.
        static const GLubyte blank = 0;
        glBitmap(1, 1, 0.0f, 0.0f, static_cast<GLfloat>(glyph.advance), 0.0f, &blank);
      } else {
        glBitmap(glyph.width, glyph.rows, static_cast<GLfloat>(glyph.originX),
                 static_cast<GLfloat>(glyph.originY), static_cast<GLfloat>(glyph.advance), 0.0f, glyph.bits.data());
      }
    }
    glEndList();
  }
  glPopClientAttrib();
}

void makeFontLists(const std::string& path, const std::string& faceName, int32_t pixelHeight, int32_t weight,
                   uint32_t listBase, std::string& error) {
  error.clear();
  FontBitmaps font;
  if (rasteriseFont(path, pixelHeight, weight, font, error) && font.family != faceName)
    error = path + " holds the face \"" + font.family + "\", not \"" + faceName + "\"";
  compileGlyphLists(listBase, font);
}

}  // namespace platform
