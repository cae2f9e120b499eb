#include "render/SceneDraw.h"

#include <SDL/SDL_opengl.h>

#include <algorithm>

#include "game/CubeOrientation.h"
#include "game/FlyingShape.h"
#include "menu/World.h"
#include "render/CelShading.h"
#include "render/GlExtensions.h"
#include "render/ShapeLibrary.h"

namespace {

// Every piece of an exploding shape in one batch: each piece's turn and offset
// are applied here rather than by a matrix and a list call per piece, which
// cost the driver far more than the piece's four triangles. The triangles,
// normals and material are those of the piece lists.
void drawPieces(const ShapeModel& model, const FlyingShape& shape, size_t pieces) {
  const GLfloat material[4] = {model.colour[0], model.colour[1], model.colour[2], 1.0f};
  glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, material);
  glBegin(GL_TRIANGLES);
  for (size_t i = 0; i < pieces; ++i) {
    const FaceIndices& f = model.faces[i];
    const Matrix4 turn = quatToMatrix(shape.fragmentOrientations[i]);
    const Vec3& offset = shape.fragmentPositions[i];
    // Each corner is turned once for the piece's four triangles.
    Vec3 placed[4];
    const Vec3* corners[4] = {&vertexAt(model.vertices, f.a), &vertexAt(model.vertices, f.b),
                              &vertexAt(model.vertices, f.c), &model.pieceCentres[i]};
    for (size_t k = 0; k < 4; ++k) {
      const Vec3 p = rotateByMatrix(*corners[k], turn);
      placed[k] = Vec3{p.x + offset.x, p.y + offset.y, p.z + offset.z};
    }
    for (size_t k = 0; k < 4; ++k) {
      const Vec3 n = rotateByMatrix(model.pieceNormals[4 * i + k], turn);
      glNormal3f(n.x, n.y, n.z);
      for (const int32_t corner : kPieceTriangles[k]) glVertex3f(placed[corner].x, placed[corner].y, placed[corner].z);
    }
  }
  glEnd();
}

}  // namespace

bool celModeActive(const World& world) {
  return world.multitextureAvailable && world.celShading && gl::activeTextureARB && gl::multiTexCoord1fARB;
}

// The face list of each side's picture at this level.
static void sideLists(const World& world, uint32_t lists[6]) {
  const uint32_t base = world.shapeLibrary ? world.shapeLibrary->faceListBase : 0;
  for (int side = 0; side < 6; ++side)
    lists[side] = world.game ? base + static_cast<uint32_t>(world.game->facePicks()[side]) : 0;
}

void compileCubeList(World& world) {
  if (!world.game) return;
  if (world.cubeList == 0) world.cubeList = glGenLists(1);
  if (world.cubeList == 0) return;
  uint32_t lists[6];
  sideLists(world, lists);
  glNewList(world.cubeList, GL_COMPILE);
  for (int side = 0; side < 6; ++side) {
    glPushMatrix();
    const Vec3& d = kFaceDirections[side];
    glTranslatef(d.x * kCubeSideOffset, d.y * kCubeSideOffset, d.z * kCubeSideOffset);
    const Matrix4 turn = quatToMatrix(kFaceOrientations[side]);
    glMultMatrixf(turn.m);
    glCallList(lists[side]);
    glPopMatrix();
  }
  glEndList();
  world.cubeListVersion = world.game->picturesVersion();
}

void drawCube(World& world) {
  if (!world.game) return;
  if (world.cubeListVersion != world.game->picturesVersion() || world.cubeList == 0) compileCubeList(world);
  glPushMatrix();
  const Matrix4 rotation = quatToMatrix(world.game->cube().current);
  glMultMatrixf(rotation.m);
  if (celModeActive(world) && world.shapeLibrary) {
    uint32_t lists[6];
    sideLists(world, lists);
    drawCelCube(*world.shapeLibrary, lists);
  } else {
    glCallList(world.cubeList);
  }
  glPopMatrix();
}

const ShapeModel* shapeModelFor(const World& world, int32_t picture) {
  const ShapeLibrary* const library = world.shapeLibrary.get();
  if (!library || picture < 0 || picture >= library->shapeCount) return nullptr;
  return &library->shapes[static_cast<size_t>(picture)];
}

void drawFlyingShape(const FlyingShape& shape, const ShapeModel* model) {
  if (!model) return;
  const World* const world = World::existing();
  const bool cel = world && celModeActive(*world);
  glPushMatrix();
  glTranslatef(shape.position.x, shape.position.y, shape.position.z);
  const Matrix4 turn = quatToMatrix(shape.orientation);
  glMultMatrixf(turn.m);
  if (!shape.exploding) {
    if (cel) {
      drawCelShape(*model);
    } else if (model->shapeList) {
      glCallList(model->shapeList);
    }
  } else {
    // Pieces exist only once the shape has exploded. In plain mode a model
    // without its lists has not been rebuilt for this context and shows nothing.
    size_t pieces = std::min(shape.fragmentPositions.size(), shape.fragmentOrientations.size());
    pieces = std::min({pieces, static_cast<size_t>(std::max(model->faceCount, 0)), model->faces.size(),
                       model->pieceCentres.size(), model->pieceNormals.size() / 4});
    if (cel) {
      drawCelPieces(*model, shape, pieces);
    } else if (model->firstPieceList != 0) {
      drawPieces(*model, shape, pieces);
    }
  }
  glPopMatrix();
}
