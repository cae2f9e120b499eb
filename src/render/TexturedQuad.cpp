/*
 * Emits a rectangle as two separate triangles; each texture coordinate precedes its vertex,
 * because glVertex3f takes the coordinate current at that moment.
 */
#include "render/TexturedQuad.h"

#include <SDL/SDL_opengl.h>

void drawTexturedQuad(const TexturedQuad& quad) {
  glBegin(GL_TRIANGLES);
  glTexCoord2f(quad.sRight, quad.tBottom);
  glVertex3f(quad.right, quad.bottom, quad.z);
  glTexCoord2f(quad.sRight, quad.tTop);
  glVertex3f(quad.right, quad.top, quad.z);
  glTexCoord2f(quad.sLeft, quad.tBottom);
  glVertex3f(quad.left, quad.bottom, quad.z);
  // The second triangle repeats the two corners on the shared diagonal.
  glTexCoord2f(quad.sLeft, quad.tTop);
  glVertex3f(quad.left, quad.top, quad.z);
  glTexCoord2f(quad.sLeft, quad.tBottom);
  glVertex3f(quad.left, quad.bottom, quad.z);
  glTexCoord2f(quad.sRight, quad.tTop);
  glVertex3f(quad.right, quad.top, quad.z);
  glEnd();
}
