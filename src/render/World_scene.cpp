// The World's drawing of the game: the graphics rebuild after each video mode
// and the game scene of every in-game frame (cube, shapes on their paths,
// multiplier signs, the game-over sign and the high-score name entry).
#include <SDL/SDL_opengl.h>

#include "game/CubeOrientation.h"
#include "game/FlyingShape.h"
#include "hud/Sidebar.h"
#include "input/Controls.h"
#include "menu/World.h"
#include "render/BackgroundGrid.h"
#include "render/SceneDraw.h"
#include "render/ShapeLibrary.h"
#include "render/TextureStore.h"
#include "render/TexturedQuad.h"

namespace {

constexpr int kPathCount = 5;

void setFrontMaterial(float r, float g, float b) {
  const GLfloat colour[4] = {r, g, b, 1.0f};
  glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, colour);
}

// One sail half: a 12 x 12 textured square between x0 and x1.
void compileSail(uint32_t list, uint32_t texture, float x0, float x1) {
  glNewList(list, GL_COMPILE);
  glNormal3f(0.0f, 0.0f, 1.0f);
  glBindTexture(GL_TEXTURE_2D, texture);
  drawTexturedQuad({x0, x1, -6.0f, 6.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f});
  glEndList();
}

// One strip of the name-entry panel, texture coordinates inset so that the
// edge texels do not blend with the opposite edge.
void drawStrip(uint32_t texture, float left, float right) {
  constexpr float lo = 0.002f, hi = 0.998f;
  glBindTexture(GL_TEXTURE_2D, texture);
  drawTexturedQuad({left, right, -0.5f, 0.5f, 0.0f, lo, hi, hi, lo});
}

void drawNameEntry(const World& world, const Controls& controls) {
  const TextureStore& store = TextureStore::instance();
  setFrontMaterial(1.0f, 1.0f, 1.0f);
  glPushMatrix();
  glTranslatef(0.0f, -3.0f, -1.0f);
  // Facing the light whatever normal the game-over sign's list left behind.
  glNormal3f(0.0f, 0.0f, 1.0f);
  drawStrip(store.texture("data/highScore.png"), -5.0f, 5.705f);
  drawStrip(store.texture("data/highScoreLeftSide.png"), -7.0f, -5.0f);
  drawStrip(store.texture("data/highScoreRightSideCurve.png"), 5.695f, 6.0f);
  glPopMatrix();
  glBindTexture(GL_TEXTURE_2D, 0);
  setFrontMaterial(1.0f, 1.0f, 1.0f);

  Sidebar& sidebar = Sidebar::instance();
  sidebar.print(90.0f, 325.0f, " ");
  // The cursor shows for 25 ticks and hides for 25.
  if ((world.game->gameTicks() / 25) % 2 == 0) {
    sidebar.print(90.0f, 325.0f, "Enter Name: %s_", controls.text.c_str());
  } else {
    sidebar.print(90.0f, 325.0f, "Enter Name: %s", controls.text.c_str());
  }
}

// The play area's view of the cube: a little from above and from the right.
void turnToPlayArea() {
  glTranslatef(0.0f, -0.5f, 0.0f);
  glRotatef(20.0f, 1.0f, 0.0f, 0.0f);
  glRotatef(-20.0f, 0.0f, 1.0f, 0.0f);
  glRotatef(-1.5f, 0.0f, 0.0f, 1.0f);
}

// The line from the previous point of the shape's path (the cube's centre for
// the first) to the shape, green while the shape is aligned.
void drawPathLine(const FlyingShape& shape, const Vec3& from) {
  if (shape.aligned) {
    setFrontMaterial(0.0f, 1.0f, 0.0f);
  } else {
    setFrontMaterial(1.0f, 1.0f, 1.0f);
  }
  glBegin(GL_LINES);
  glNormal3f(0.0f, 0.0f, 1.0f);
  glVertex3f(from.x, from.y, from.z);
  glVertex3f(shape.position.x, shape.position.y, shape.position.z);
  glEnd();
}

// The shapes, front of the queue first, in the play area's view.
void drawShapesInFlight(const World& world) {
  // Every path's line starts at the cube's centre.
  Vec3 lanePoints[kPathCount] = {};
  const Matrix4 cubeRotation = quatToMatrix(world.game->cube().current);
  const bool linesShown = world.state == GameState::Playing || world.state == GameState::Tutorial;
  for (const IncomingShape& incoming : world.game->flyingShapes()) {
    if (!incoming.shape) continue;
    const FlyingShape& shape = *incoming.shape;
    if (shape.locked) {
      // Landed shapes turn with the cube.
      glPushMatrix();
      glMultMatrixf(cubeRotation.m);
      drawFlyingShape(shape, shapeModelFor(world, shape.picture));
      glPopMatrix();
    } else if (!shape.exploding && linesShown && shape.path >= 0 && shape.path < kPathCount) {
      // Each further shape on a path is joined to the one before it.
      Vec3& lane = lanePoints[shape.path];
      drawPathLine(shape, lane);
      lane = shape.position;
      drawFlyingShape(shape, shapeModelFor(world, shape.picture));
    } else {
      drawFlyingShape(shape, shapeModelFor(world, shape.picture));
    }
  }
}

// Multiplier signs, each later one a little in front of the earlier.
void drawMultiplierSigns(const World& world) {
  glPushMatrix();
  glTranslatef(-3.0f, -3.5f, 6.0f);
  const uint32_t firstSign = world.shapeLibrary ? world.shapeLibrary->multiplierListBase : 0;
  for (const MultiplierSign& sign : world.game->multiplierSigns()) {
    glPushMatrix();
    glTranslatef(sign.x, sign.y, 0.0f);
    // Before the first rebuild a sign's list would be a small number owned by someone else.
    const int32_t k = sign.multiplier - 2;
    if (firstSign != 0 && k >= 0 && k < ShapeLibrary::kMultiplierLists)
      glCallList(firstSign + static_cast<uint32_t>(k));
    glPopMatrix();
    glTranslatef(0.0f, 0.0f, 0.1f);
  }
  glPopMatrix();
  // The sign lists leave their picture bound.
  glBindTexture(GL_TEXTURE_2D, 0);
}

// The game-over sign and, while a high score's name is typed, the name entry.
void drawGameOverSign(const World& world) {
  glPushMatrix();
  glTranslatef(0.0f, 0.0f, 5.0f);
  if (world.shapeLibrary) glCallList(world.shapeLibrary->gameOverList);
  glPopMatrix();
  const Controls* controls = Controls::existing();
  if (world.nameEntry && controls && controls->textEntryActive) drawNameEntry(world, *controls);
}

}  // namespace

void World::rebuildGraphics() {
  // 1. The coloured meshes, then the shapes' own lists. A sign or picture
  // file that failed is a lost decoration; the shapes the game is played
  // with are built whatever it says.
  if (shapeLibrary) {
    shapeLibrary->loadMeshLists();
    for (int32_t i = 0; i < shapeLibrary->shapeCount; ++i) shapeLibrary->shapes[static_cast<size_t>(i)].buildLists();
  }

  // 2. The cube of a running game; a name from the previous context means nothing now.
  if (cubeList != 0 && !glIsList(cubeList)) cubeList = 0;
  if (game) compileCubeList(*this);

  // 3. The menu's sail, two halves side by side.
  const TextureStore& store = TextureStore::instance();
  sailLists = glGenLists(2);
  if (sailLists != 0) {
    compileSail(sailLists, store.texture("data/sail1.jpg"), -6.0f, 6.0f);
    compileSail(sailLists + 1, store.texture("data/sail2.jpg"), 6.0f, 18.0f);
  }

  // 4. The background cell.
  if (backgroundEffect) backgroundEffect->buildCellList();
}

void World::drawGame() {
  if (!game) return;
  // The scene is drawn untextured on unit 0 unless a list binds its own picture.
  glBindTexture(GL_TEXTURE_2D, 0);

  glPushMatrix();
  turnToPlayArea();
  drawCube(*this);
  drawShapesInFlight(*this);
  glPopMatrix();

  drawMultiplierSigns(*this);
}

void World::drawGameOver() {
  if (game) drawGameOverSign(*this);
}
