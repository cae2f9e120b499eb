#pragma once
// TrueType font to OpenGL glyphs, through FreeType: the glyphs of codes
// 32..127 packed into one GL_ALPHA texture, drawn as textured quads on whole
// pixels (GL_NEAREST, alpha test), so they cover exactly the pixels glBitmap
// would. One display list per code draws its glyph at the pen and moves the
// pen by the font's fixed pitch. A caller that draws many glyphs at once
// emits their quads into one glBegin/glEnd instead: under Mesa's llvmpipe
// each separate draw, and so each list call, costs tens of microseconds.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// A rasterised glyph: 1 bit per pixel, most significant bit leftmost,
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

// Where a glyph's quad lies around the pen and in the font texture. Pixels
// count from the pen with y growing downwards, as in the text space; a blank
// glyph (the space) has left == right and draws nothing.
struct GlyphQuad {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  float s0 = 0.0f, t0 = 0.0f;  // texture coordinates at the left and top edges
  float s1 = 0.0f, t1 = 0.0f;  // at the right and bottom edges
  int32_t advance = 0;
};

// Every glyph in one alpha image (0 or 255), power-of-two sized, rows from
// the bottom up as glTexImage2D reads them.
struct GlyphAtlas {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> alpha;    // width * height
  std::vector<GlyphQuad> quads;  // one per glyph of the font, in code order
};

// The font's glyphs as a GL texture of the current context.
struct GlyphTexture {
  uint32_t texture = 0;          // 0 when there are no glyphs (or no lists were made)
  std::vector<GlyphQuad> quads;  // kGlyphCount, or empty with no texture
};

// Rasterises codes 32..127 of the font file at a character height of
// pixelHeight pixels. Weight 600 or more emboldens a face that has no bold of
// its own. False, with a reason in error, when the file is missing or no font.
bool rasteriseFont(const std::string& path, int32_t pixelHeight, int32_t weight, FontBitmaps& font, std::string& error);

// Packs the glyphs side by side in rows; no GL needed.
GlyphAtlas packGlyphs(const FontBitmaps& font);

// Uploads the packed glyphs as a new texture (the caller's binding is kept)
// and compiles kGlyphCount lists from listBase, one per glyph. A list draws
// with whatever texture state is current, so the caller binds the texture,
// enables GL_TEXTURE_2D and an alpha test, and sets a projection of window
// pixels with y = 0 at the top; the pen is the modelview's origin and the list
// moves it with glTranslatef. With no glyphs the lists are compiled empty and
// no texture is made. Needs a current GL context; the texture belongs to it,
// and the caller deletes it with the lists.
GlyphTexture compileGlyphLists(uint32_t listBase, const FontBitmaps& font);

// Emits the glyph's four textured vertices with the pen at (penX, penY)
// window pixels, y down, between glBegin(GL_QUADS) and glEnd. Nothing for a
// blank glyph.
void emitGlyphQuad(const GlyphQuad& quad, int32_t penX, int32_t penY);

// Both steps, with the face's family checked against faceName. The lists are
// always compiled (empty when the font cannot be read); error is empty on
// success and otherwise holds one line for the log.
GlyphTexture makeFontLists(const std::string& path, const std::string& faceName, int32_t pixelHeight, int32_t weight,
                           uint32_t listBase, std::string& error);

}  // namespace platform
