// The background grid's cell list and drawing: 20 x 20 textured cells 30
// units behind the scene, each turning about its vertical axis.
#include <SDL/SDL.h>
#include <SDL/SDL_opengl.h>

#include <numbers>

#include "game/Rotation.h"
#include "render/BackgroundGrid.h"
#include "render/TextureStore.h"

namespace {
const char* const kCellTexture = "data/cell.jpg";
constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0f;

// The look every cell shares: facing +z, white, the cell picture bound. The
// cells' triangles are sent by draw() in one batch after it; 0 when no list
// name was had.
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
  glEndList();
  return list;
}

// Inside an open GL_TRIANGLES: one 1.2 x 1.2 textured cell centred on
// `centre`, facing +z, or turned by `turn` when one is given.
void emitCell(const Vec3& centre, const Matrix4* turn) {
  struct Corner {
    float s, t, x, y;
  };
  static constexpr Corner kCorners[6] = {{1.0f, 1.0f, 0.6f, -0.6f},  {1.0f, 0.0f, 0.6f, 0.6f},
                                         {0.0f, 1.0f, -0.6f, -0.6f}, {0.0f, 0.0f, -0.6f, 0.6f},
                                         {0.0f, 1.0f, -0.6f, -0.6f}, {1.0f, 0.0f, 0.6f, 0.6f}};
  const Vec3 normal = turn ? rotateByMatrix(Vec3{0.0f, 0.0f, 1.0f}, *turn) : Vec3{0.0f, 0.0f, 1.0f};
  glNormal3f(normal.x, normal.y, normal.z);
  for (const Corner& c : kCorners) {
    const Vec3 p = turn ? rotateByMatrix(Vec3{c.x, c.y, 0.0f}, *turn) : Vec3{c.x, c.y, 0.0f};
    glTexCoord2f(c.s, c.t);
    glVertex3f(centre.x + p.x, centre.y + p.y, centre.z + p.z);
  }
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

  // All 400 cells in one batch, each placed and turned here: a matrix and a
  // list call per cell cost the driver far more time and memory than the cells.
  glPushMatrix();
  glTranslatef(-5.3f, -1.6f, -30.0f);
  glTranslatef(-18.0f, 18.0f, 0.0f);
  glCallList(cellList);
  glBegin(GL_TRIANGLES);
  for (int32_t row = 0; row < kSide; ++row) {
    for (int32_t column = 0; column < kSide; ++column) {
      const int32_t cell = kSide * row + column;
      const Vec3 centre{1.8f * static_cast<float>(column + 1), -1.8f * static_cast<float>(row), 0.0f};
      switch (cellState[cell]) {
        case kShown:
        case kTurnedIn:
          emitCell(centre, nullptr);
          break;
        case kTurningAway:
        case kTurningIn: {
          const float t = cellTurn[cell];
          if (t >= 1.0f) {
            emitCell(centre, nullptr);
          } else if (t > 0.0f) {
            const Matrix4 turn = quatToMatrix(quatSlerp(edgeOn, facing, t));
            emitCell(centre, &turn);
          }
          break;
        }
        default:
          break;
      }
    }
  }
  glEnd();
  glBindTexture(GL_TEXTURE_2D, 0);
  glPopMatrix();
}
