// The side panel's artwork lists and its per-frame drawing: the panel, and
// during play the life bar, the spinning next-shape preview and the score
// and level texts.
#include <SDL/SDL.h>
#include <SDL/SDL_opengl.h>

#include "game/FlyingShape.h"
#include "hud/Sidebar.h"
#include "hud/SidebarArtwork.h"
#include "menu/World.h"
#include "render/SceneDraw.h"
#include "render/TextureStore.h"
#include "render/TexturedQuad.h"

namespace {

constexpr float kInset0 = 0.002f;  // keeps the edge texels from blending with the opposite edge
constexpr float kInset1 = 0.998f;

void whiteMaterial() {
  const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, white);
}

void bindPicture(const char* name) {
  const TextureStore* store = TextureStore::existing();
  glBindTexture(GL_TEXTURE_2D, store ? store->texture(name) : 0);
}

// A panel picture from y0 (t = tBottom) to y1 (t = tTop).
void rectangle(float x0, float x1, float y0, float y1, float s0, float s1, float tBottom, float tTop) {
  drawTexturedQuad({x0, x1, y0, y1, 0.0f, s0, s1, tBottom, tTop});
}

}  // namespace

void Sidebar::buildPanelLists() {
  const float p = panelHalfWidth();

  gamePanelList = glGenLists(1);
  if (gamePanelList != 0) {
    glNewList(gamePanelList, GL_COMPILE);
    glNormal3f(0.0f, 0.0f, 1.0f);
    whiteMaterial();
    bindPicture(sidebar_artwork::kGame[0]);
    rectangle(-p, p, -p, p, kInset0, kInset1, kInset1, kInset0);
    glTranslatef(0.0f, -1.996f * p, 0.0f);
    bindPicture(sidebar_artwork::kGame[1]);
    rectangle(-p, p, -p, p, kInset0, kInset1, kInset1, kInset0);
    glTranslatef(0.0f, -1.996f * p, 0.0f);
    // The third picture leaves a window open for the next-shape preview.
    bindPicture(sidebar_artwork::kGame[2]);
    rectangle(-p, -0.58f * p, -p, p, kInset0, 0.21f, kInset1, kInset0);
    rectangle(-0.58f * p, 0.64f * p, -p, -0.86f * p, 0.21f, 0.82f, kInset1, 0.93f);
    rectangle(-0.58f * p, 0.64f * p, -0.1f * p, p, 0.21f, 0.82f, 0.55f, kInset0);
    rectangle(0.64f * p, p, -p, p, 0.82f, kInset1, kInset1, kInset0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glEndList();
  }

  menuPanelList = glGenLists(1);
  if (menuPanelList != 0) {
    glNewList(menuPanelList, GL_COMPILE);
    glNormal3f(0.0f, 0.0f, 1.0f);
    whiteMaterial();
    for (const char* picture : sidebar_artwork::kMenu) {
      bindPicture(picture);
      rectangle(-p, p, -1.01f * p, 1.01f * p, kInset0, kInset1, kInset1, kInset0);
      glTranslatef(0.0f, -2.0f * p, 0.0f);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glEndList();
  }
}

void Sidebar::drawLifeBar(int32_t livesLeft) const {
  glPushMatrix();
  glTranslatef(lifebarX, lifebarY, 0.0f);
  glNormal3f(0.0f, 0.0f, 1.0f);
  for (const LifeBlock& block : lifeBarBlocks(livesLeft)) {
    // Lost lives show as empty frames.
    glPolygonMode(GL_FRONT, block.filled ? GL_FILL : GL_LINE);
    const GLfloat colour[4] = {block.red, block.green, block.blue, 1.0f};
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, colour);
    const float b = block.half, y0 = block.y - b, y1 = block.y + b;
    // Edge flags keep the shared diagonal out of the outline.
    glBegin(GL_TRIANGLES);
    glEdgeFlag(GL_TRUE);
    glVertex3f(-block.bottomLeft, y0, 0.0f);
    glVertex3f(b, y0, 0.0f);
    glEdgeFlag(GL_FALSE);
    glVertex3f(b, y1, 0.0f);
    glVertex3f(-block.bottomLeft, y0, 0.0f);
    glEdgeFlag(GL_TRUE);
    glVertex3f(b, y1, 0.0f);
    glVertex3f(-block.topLeft, y1, 0.0f);
    glEnd();
  }
  glPolygonMode(GL_FRONT, GL_FILL);
  glPopMatrix();
}

void Sidebar::drawPreview() const {
  const World* world = World::existing();
  if (!world || !world->game || !world->game->nextShape() || !world->game->nextShape()->shape) return;
  glPushMatrix();
  glTranslatef(nextX, nextY, -15.0f);
  const Matrix4 turn = quatToMatrix(previewRotation);
  glMultMatrixf(turn.m);
  // A shape not yet sent still stands at its origin, so it spins in place.
  const FlyingShape& next = *world->game->nextShape()->shape;
  drawFlyingShape(next, shapeModelFor(*world, next.picture));
  glPopMatrix();
}

void Sidebar::draw(SidePanel panel) {
  const float p = panelHalfWidth();
  glPushMatrix();
  glTranslatef(panelCentreX, 2.0f * p + panelCentreYOffset, 0.0f);
  const uint32_t list = panel == SidePanel::kMenu ? menuPanelList : gamePanelList;
  if (list != 0) glCallList(list);
  glPopMatrix();

  const World* world = World::existing();
  if (panel != SidePanel::kMenu) {
    glTranslatef(0.0f, 0.0f, 0.1f);
    drawLifeBar(world && world->game ? world->game->life() : 0);
    if (panel == SidePanel::kGame) drawPreview();
    whiteMaterial();
    print(scoreX, scoreY, "Score: %s", world && world->game ? world->game->scoreText().c_str() : "0");
    print(levelX, levelY, "Level: %d", world && world->game ? world->game->level() : 0);
  }

  // A few pixels off the window's left edge, like the tutorial's lines.
  if (flags & kShowFrameRate) print(4.0f, 10.0f, "FPS: %.2f", framesPerSecond);
}
