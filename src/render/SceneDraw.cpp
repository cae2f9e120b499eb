#include "render/SceneDraw.h"

#include <SDL/SDL_opengl.h>

#include "game/CubeOrientation.h"
#include "game/FlyingShape.h"
#include "menu/World.h"
#include "render/CelShading.h"
#include "render/GlExtensions.h"
#include "render/ShapeLibrary.h"

bool celModeActive(const World& world) {
  return world.multitextureAvailable && world.celShading && gl::activeTextureARB && gl::multiTexCoord1fARB;
}

void compileCubeList(World& world) {
  CubeOrientation* const cube = world.cube;
  if (!cube) return;
  if (cube->displayList == 0) cube->displayList = glGenLists(1);
  if (cube->displayList == 0) return;
  glNewList(cube->displayList, GL_COMPILE);
  for (int side = 0; side < 6; ++side) {
    glPushMatrix();
    const Vec3& d = kFaceDirections[side];
    glTranslatef(d.x * kCubeSideOffset, d.y * kCubeSideOffset, d.z * kCubeSideOffset);
    const Matrix4 turn = quatToMatrix(kFaceOrientations[side]);
    glMultMatrixf(turn.m);
    glCallList(world.faceLists[side]);
    glPopMatrix();
  }
  glEndList();
  cube->displayListStale = 0;
}

void drawCube(World& world) {
  CubeOrientation* const cube = world.cube;
  if (!cube) return;
  if (cube->displayListStale || cube->displayList == 0) compileCubeList(world);
  glPushMatrix();
  const Matrix4 rotation = quatToMatrix(cube->current);
  glMultMatrixf(rotation.m);
  if (celModeActive(world) && world.shapeLibrary) {
    drawCelCube(*world.shapeLibrary, world.faceLists);
  } else {
    glCallList(cube->displayList);
  }
  glPopMatrix();
}

void drawFlyingShape(const FlyingShape& shape) {
  const ShapeModel* const model = shape.model;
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
    // Pieces exist only once the shape has exploded; without its own piece
    // lists a model must not call lists 0 + i, which belong to others.
    const size_t pieces = shape.fragmentPositions.size() < shape.fragmentOrientations.size()
                              ? shape.fragmentPositions.size()
                              : shape.fragmentOrientations.size();
    for (int32_t i = 0; i < model->faceCount && static_cast<size_t>(i) < pieces; ++i) {
      if (!cel && model->firstPieceList == 0) break;
      glPushMatrix();
      const Vec3& p = shape.fragmentPositions[i];
      glTranslatef(p.x, p.y, p.z);
      const Matrix4 pieceTurn = quatToMatrix(shape.fragmentOrientations[i]);
      glMultMatrixf(pieceTurn.m);
      if (cel) {
        drawCelPiece(*model, i);
      } else {
        glCallList(model->firstPieceList + i);
      }
      glPopMatrix();
    }
  }
  glPopMatrix();
}
