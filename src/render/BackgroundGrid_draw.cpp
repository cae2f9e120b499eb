// The background grid's cell list and drawing: 20 x 20 textured cells 30
// units behind the scene, each turning about its vertical axis.
#include <SDL/SDL.h>
#include <SDL/SDL_opengl.h>

#include "game/BackgroundGrid.h"
#include "game/Rotation.h"
#include "render/TextureStore.h"

namespace {
const char* const kCellTexture = "data/cell.jpg";
constexpr float kHalfPi = 1.57079632679f;

// One 1.2 x 1.2 textured square facing +z; 0 when no list name was had.
GLuint compileCellList() {
  const TextureStore* store = TextureStore::existing();
  const GLuint texture = store ? store->texture(kCellTexture) : 0;
  const GLuint list = glGenLists(1);
  if (list == 0) return 0;
  glNewList(list, GL_COMPILE);
  glNormal3f(0.0f, 0.0f, 1.0f);
  const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, white);
  glBindTexture(GL_TEXTURE_2D, texture);
  glBegin(GL_TRIANGLES);
  glTexCoord2f(1.0f, 1.0f);
  glVertex3f(0.6f, -0.6f, 0.0f);
  glTexCoord2f(1.0f, 0.0f);
  glVertex3f(0.6f, 0.6f, 0.0f);
  glTexCoord2f(0.0f, 1.0f);
  glVertex3f(-0.6f, -0.6f, 0.0f);
  glTexCoord2f(0.0f, 0.0f);
  glVertex3f(-0.6f, 0.6f, 0.0f);
  glTexCoord2f(0.0f, 1.0f);
  glVertex3f(-0.6f, -0.6f, 0.0f);
  glTexCoord2f(1.0f, 0.0f);
  glVertex3f(0.6f, 0.6f, 0.0f);
  glEnd();
  glBindTexture(GL_TEXTURE_2D, 0);
  glEndList();
  return list;
}
}  // namespace

BackgroundGrid::~BackgroundGrid() {
  // At shut-down the last context still stands; without a window there is nothing to free.
  if (cellList != 0 && SDL_GetVideoSurface()) glDeleteLists(cellList, 1);
}

void BackgroundGrid::registerCellTexture() { TextureStore::instance().load(kCellTexture); }

void BackgroundGrid::buildCellList() { cellList = compileCellList(); }

void BackgroundGrid::draw() const {
  if (cellList == 0) cellList = compileCellList();
  if (cellList == 0) return;

  const Quaternion edgeOn = quatFromEuler(0.0f, kHalfPi, 0.0f);
  const Quaternion facing{};

  glPushMatrix();
  glTranslatef(-5.3f, -1.6f, -30.0f);
  glTranslatef(-18.0f, 18.0f, 0.0f);
  for (int32_t row = 0; row < kSide; ++row) {
    glPushMatrix();
    for (int32_t column = 0; column < kSide; ++column) {
      const int32_t cell = kSide * row + column;
      glTranslatef(1.8f, 0.0f, 0.0f);
      switch (cellState[cell]) {
        case kShown:
        case kTurnedIn:
          glCallList(cellList);
          break;
        case kTurningAway:
        case kTurningIn: {
          const float t = cellTurn[cell];
          if (t >= 1.0f) {
            glCallList(cellList);
          } else if (t > 0.0f) {
            const Matrix4 turn = quatToMatrix(quatSlerp(edgeOn, facing, t));
            glPushMatrix();
            glMultMatrixf(turn.m);
            glCallList(cellList);
            glPopMatrix();
          }
          break;
        }
        default:
          break;
      }
    }
    glPopMatrix();
    glTranslatef(0.0f, -1.8f, 0.0f);
  }
  glPopMatrix();
}
