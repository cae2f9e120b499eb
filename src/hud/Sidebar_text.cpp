// The on-screen text queue: texts are queued during the frame and drawn
// together at its end from the font texture, newest first.
#include <SDL/SDL_opengl.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "hud/Sidebar.h"
#include "menu/World.h"
#include "platform/FontRasteriser.h"
#include "render/GlExtensions.h"

void Sidebar::print(float x, float y, const char* format, ...) {
  if (!format) return;
  char buffer[kTextBufferSize];
  va_list arguments;
  va_start(arguments, format);
  const int written = std::vsnprintf(buffer, sizeof buffer, format, arguments);
  va_end(arguments);
  if (written < 0) return;

  TextItem item;
  item.text.assign(buffer);
  // Only codes 32..127 have glyphs; any other byte would read past them.
  for (char& c : item.text)
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 127) c = '?';
  item.x = (x + textOffsetX) * static_cast<float>(windowWidth) / 640.0f;
  item.y = (y + textOffsetY) * static_cast<float>(windowHeight) / 480.0f;
  textQueue.push_back(std::move(item));
}

namespace {
// glBitmap's rounding of a raster position to a pixel, kept so a pen between
// pixels lands where it always has.
constexpr float kPenEpsilon = 0.0001f;
}  // namespace

void Sidebar::flushText() {
  if (textQueue.empty()) return;
  if (fontListBase == 0 || fontTexture == 0 || glyphQuads_.empty()) {
    textQueue.clear();
    return;
  }
  const World* world = World::existing();
  const bool multisampleOff = world && world->settings().antialias() != 0 && world->multisampleAvailable != 0;
  const float w = static_cast<float>(windowWidth), h = static_cast<float>(windowHeight);

  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_TRANSFORM_BIT | GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT |
               GL_POLYGON_BIT);
  const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, white);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  glDisable(GL_CULL_FACE);
  glDisable(GL_POLYGON_STIPPLE);
  glDisable(GL_POLYGON_SMOOTH);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  if (multisampleOff) glDisable(GL_MULTISAMPLE_ARB);
  // Cel shading bands through unit 1; only the glyph texture may colour the text.
  if (gl::activeTextureARB) {
    gl::activeTextureARB(GL_TEXTURE1_ARB);
    glDisable(GL_TEXTURE_1D);
    glDisable(GL_TEXTURE_2D);
    gl::activeTextureARB(GL_TEXTURE0_ARB);
  }
  glDisable(GL_TEXTURE_1D);
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, fontTexture);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  // The texture holds 0 or 255: a glyph's set pixels pass whole, the rest not at all.
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, 0.5f);
  glMatrixMode(GL_TEXTURE);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // Window pixels with y = 0 at the top edge, like the text space.
  glOrtho(0.0, w, h, 0.0, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glColor3f(1.0f, 1.0f, 1.0f);

  // Every glyph of the queue in one draw: llvmpipe makes each separate draw
  // (a list call too) cost tens of microseconds. A text that starts off
  // screen is clipped like any quad.
  glBegin(GL_QUADS);
  for (auto item = textQueue.rbegin(); item != textQueue.rend(); ++item) {
    int32_t penX = static_cast<int32_t>(std::floor(item->x + kPenEpsilon));
    const int32_t penY = windowHeight - static_cast<int32_t>(std::floor(h - item->y + kPenEpsilon));
    for (const char c : item->text) {
      const uint8_t code = static_cast<uint8_t>(c);
      if (code < 32 || code > 127) continue;  // print() never queues one; a direct push might
      const platform::GlyphQuad& quad = glyphQuads_[code - 32];
      platform::emitGlyphQuad(quad, penX, penY);
      penX += quad.advance;
    }
  }
  glEnd();
  textQueue.clear();

  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_TEXTURE);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopAttrib();
}
