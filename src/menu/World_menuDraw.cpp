// Drawing of the menus: the wheel of translucent sails behind them and the
// cube of six pages turned by menuOrientation, with the target page's value
// indicators, highlights and texts. What is drawn comes from MenuLayout; this
// file only hands it to OpenGL and to the side panel's text queue.
#include <SDL/SDL.h>
#include <SDL/SDL_opengl.h>

#include "hud/Sidebar.h"
#include "menu/MenuDefinition.h"
#include "menu/MenuLayout.h"
#include "menu/World.h"
#include "render/TextureStore.h"
#include "render/TexturedQuad.h"

namespace {

// The page picture is a square of this side centred on its face, half of it from the cube's centre.
constexpr float kPageSide = 10.4f;
constexpr float kPageHalf = kPageSide / 2.0f;

void setMaterial(GLenum faces, float alpha) {
  const GLfloat colour[4] = {1.0f, 1.0f, 1.0f, alpha};
  glMaterialfv(faces, GL_AMBIENT_AND_DIFFUSE, colour);
}

// A rectangle of the page (fractions, y down) facing the viewer.
void drawQuad(const MenuQuad& quad) {
  glBindTexture(GL_TEXTURE_2D, quad.texture.empty() ? 0 : TextureStore::instance().texture(quad.texture));
  glNormal3f(0.0f, 0.0f, 1.0f);
  TexturedQuad shown;
  shown.left = kPageSide * quad.left - kPageHalf;
  shown.right = kPageSide * quad.right - kPageHalf;
  shown.top = kPageHalf - kPageSide * quad.top;
  shown.bottom = kPageHalf - kPageSide * quad.bottom;
  shown.z = quad.z;
  shown.sLeft = quad.sLeft;
  shown.sRight = quad.sRight;
  shown.tTop = quad.tTop;
  shown.tBottom = quad.tBottom;
  drawTexturedQuad(shown);
}

// The cube's frame: its centre 25 units in front of the eye, turned by the menu's orientation.
void enterCubeFrame(const Quaternion& orientation) {
  glTranslatef(0.0f, 0.0f, -10.0f);
  glMultMatrixf(quatToMatrix(orientation).m);
}

// From the cube's frame to that of one face's page.
void enterFaceFrame(int32_t face) {
  const Vec3 direction = pageFaceDirection(face);
  glTranslatef(kPageHalf * direction.x, kPageHalf * direction.y, kPageHalf * direction.z);
  glMultMatrixf(quatToMatrix(pageOrientation(face)).m);
}

// While the cube rests on a page, the whole wheel of sails lies behind the
// page facing the viewer (its nearest point 2.6 units farther). Laying the
// pages' depth down before the sails lets the depth test drop the sails'
// pixels the page hides, which were blended and then painted over; the page
// itself, drawn later at the same depth, still passes (GL_LEQUAL), so the
// picture is the same. During a turn the sails may pass in front of a side
// of the cube, and there nothing is laid down early.
void layPageDepth(const World& world, const MenuDefinition& menu) {
  glPushMatrix();
  enterCubeFrame(world.menuOrientation);
  setMaterial(GL_FRONT, 1.0f);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  for (int32_t face = 0; face < kMenuPageCount; ++face) {
    glPushMatrix();
    enterFaceFrame(face);
    // The same pictures and corners as those drawn later, so the depth is
    // the same to the bit. The indicators and highlights in front of the
    // page go down too: the page's pixels under them are then dropped as well.
    for (const MenuQuad& quad : menuFaceQuads(world, menu, face)) drawQuad(quad);
    glPopMatrix();
  }
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glPopMatrix();
}

}  // namespace

void World::drawMenuBackground() {
  // As many sails as the menu screen's frame chose for the frame rate.
  if (settings_.option(backgroundOption) == 0 || sailCount <= 0) return;
  const int32_t step = 360 / sailCount;
  // One degree per 20 ms: a full turn in 7.2 s.
  const int32_t base = static_cast<int32_t>((SDL_GetTicks() / 20u) % 360u);
  if (targetPage == sourcePage && turnProgress >= 1.0f) layPageDepth(*this, menuDefinition());

  glPushMatrix();
  glTranslatef(-11.0f, -11.0f, -21.0f);
  glRotatef(30.0f, 0.0f, 1.0f, 0.5f);
  glEnable(GL_BLEND);
  glEnable(GL_POLYGON_SMOOTH);
  glDisable(GL_CULL_FACE);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
  setMaterial(GL_FRONT_AND_BACK, 0.5f);
  for (int32_t i = 0; i < sailCount; ++i) {
    const int32_t angle = i == 0 ? base : (i * step + base) % 360;
    glPushMatrix();
    glRotatef(static_cast<float>(angle), 1.0f, 0.0f, 0.0f);
    glTranslatef(0.0f, 6.2f, 0.0f);
    if (sailLists != 0) {
      glCallList(sailLists);
      glCallList(sailLists + 1);
    }
    glPopMatrix();
  }
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
  glEnable(GL_CULL_FACE);
  glDisable(GL_POLYGON_SMOOTH);
  glDisable(GL_BLEND);
  setMaterial(GL_FRONT_AND_BACK, 1.0f);
  glPopMatrix();
  glBindTexture(GL_TEXTURE_2D, 0);
}

void World::drawMenu() {
  const MenuDefinition& menu = menuDefinition();

  enterCubeFrame(menuOrientation);
  setMaterial(GL_FRONT, 1.0f);

  // All six faces, whatever the number of pages: a missing page is a blank face.
  for (int32_t face = 0; face < kMenuPageCount; ++face) {
    glPushMatrix();
    enterFaceFrame(face);
    for (const MenuQuad& quad : menuFaceQuads(*this, menu, face)) drawQuad(quad);
    glPopMatrix();
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  setMaterial(GL_FRONT, 1.0f);

  // The texts are laid out from the front face's top-left corner in the text space.
  Sidebar& sidebar = Sidebar::instance();
  for (const MenuText& text : menuOverlayTexts(*this, menu))
    sidebar.print(text.x + kMenuTextOffsetX, text.y + kMenuTextOffsetY, "%s", text.text.c_str());
}
