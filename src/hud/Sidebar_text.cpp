// The on-screen text queue: texts are queued during the frame and drawn
// together at its end with the bitmap font, newest first.
#include <SDL/SDL_opengl.h>

#include <cstdarg>
#include <cstdio>

#include "hud/Sidebar.h"
#include "menu/World.h"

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
  // Only codes 32..127 have glyph lists; any other byte would call some unrelated list.
  for (char& c : item.text)
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 127) c = '?';
  item.x = (x + textOffsetX) * static_cast<float>(windowWidth) / 640.0f;
  item.y = (y + textOffsetY) * static_cast<float>(windowHeight) / 480.0f;
  textQueue.push_back(std::move(item));
}

namespace {
const GLubyte kBlank = 0;  // a one-pixel bitmap with nothing set: moves the pen without drawing
}  // namespace

void Sidebar::flushText() {
  if (textQueue.empty()) return;
  if (fontListBase == 0) {
    textQueue.clear();
    return;
  }
  const World* world = World::existing();
  const bool multisampleOff = world && world->antialias != 0 && world->multisampleAvailable != 0;
  const float w = static_cast<float>(windowWidth), h = static_cast<float>(windowHeight);

  glPushAttrib(GL_ENABLE_BIT | GL_LIST_BIT | GL_CURRENT_BIT | GL_TRANSFORM_BIT);
  const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, white);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  // Bitmaps are textured and fogged like any fragment.
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_FOG);
  if (multisampleOff) glDisable(GL_MULTISAMPLE_ARB);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // y = 0 at the top edge, like the text space.
  glOrtho(0.0, w, h, 0.0, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  // Glyph lists are called by code - 32 from the lists' own base: drivers that
  // keep a glyph atlas for a run of bitmap lists find it by that base.
  glListBase(fontListBase);
  glColor3f(1.0f, 1.0f, 1.0f);

  for (auto item = textQueue.rbegin(); item != textQueue.rend(); ++item) {
    // From the centre, always a valid raster position, the pen moves to the text's start, so a
    // text that starts off screen is clipped instead of dropped.
    glRasterPos2f(0.5f * w, 0.5f * h);
    glBitmap(1, 1, 0.0f, 0.0f, item->x - 0.5f * w, 0.5f * h - item->y, &kBlank);
    glyphIndexes_.assign(item->text.begin(), item->text.end());
    for (uint8_t& code : glyphIndexes_) code = static_cast<uint8_t>(code - 32);
    glCallLists(static_cast<GLsizei>(glyphIndexes_.size()), GL_UNSIGNED_BYTE, glyphIndexes_.data());
  }
  textQueue.clear();

  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopAttrib();
}
