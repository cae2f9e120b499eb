/*
 * Draws shapes, loose pieces and cubes in flat bands of light with fixed-function OpenGL. A pass
 * switches to texture unit 1 with lighting off, binds a ramp, reads back the model-view matrix and
 * sends triangles whose corners carry a shading value as ramp coordinate. Whole shapes and cube
 * sides then get their back faces redrawn as lines; pieces do not. The multitexture entry points
 * are called without a null check, so they must have been fetched before any drawing here.
 */
#include "render/CelShading.h"

#include <SDL/SDL_opengl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "game/FlyingShape.h"
#include "render/GlExtensions.h"
#include "render/ShapeLibrary.h"
#include "render/TextureStore.h"

namespace {

constexpr const char* kShapeRamp = "data/shader.png";
constexpr const char* kCubeRamp = "data/shader2.png";

// Binds on whichever unit is active, so beginBanding must come first. Nearest filtering keeps the
// band edges hard; linear filtering would blend neighbouring bands.
void bindRamp(const char* name) {
  glBindTexture(GL_TEXTURE_2D, TextureStore::instance().texture(name));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

// Must run before glBegin, since OpenGL allows no state queries inside an open primitive.
void readModelView(float m[16]) { glGetFloatv(GL_MODELVIEW_MATRIX, m); }

// Inside an open GL_TRIANGLES: the face normal, then each corner's shading value and position.
void celTriangle(const float modelView[16], const Vec3& normal, const std::vector<Vec3>& vertices,
                 const std::vector<Vec3>& vertexNormals, const FaceIndices& face) {
  glNormal3f(normal.x, normal.y, normal.z);
  for (const int32_t corner : {face.a, face.b, face.c}) {
    // Sent before the position because glVertex3f takes the current texture coordinate with it.
    // Only s is given; t falls to 0, so the lookup runs along one edge of the ramp.
    gl::multiTexCoord1fARB(GL_TEXTURE1_ARB, shadingValue(modelView, vertexAt(vertexNormals, corner)));
    const Vec3& p = vertexAt(vertices, corner);
    glVertex3f(p.x, p.y, p.z);
  }
}

// Shared start of every pass: unit 1 active, plain colour, no blending.
void beginBanding(bool setShadeModel) {
  gl::activeTextureARB(GL_TEXTURE1_ARB);
  // With lighting off, glColor3f sets the base colour directly and the ramp alone supplies the
  // light.
  glDisable(GL_LIGHTING);
  glDisable(GL_LIGHT0);
  glDepthFunc(GL_LESS);
  glDisable(GL_BLEND);
  if (setShadeModel) glShadeModel(GL_SMOOTH);
  glDisable(GL_LINE_SMOOTH);
}

// Back faces as smoothed 2-pixel dark lines: at the silhouette, where the
// front faces do not hide them, they form the outline.
void drawOutline(const std::vector<Vec3>& vertices, const std::vector<FaceIndices>& faces) {
  // Outline edges share their depth with front faces already drawn; GL_LESS would reject them
  // there. This depth test stays set until the next beginBanding.
  glDepthFunc(GL_LEQUAL);
  glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  glEnable(GL_LINE_SMOOTH);
  // Line smoothing works through alpha, so it needs blending; the blend function is whatever the
  // caller has set.
  glEnable(GL_BLEND);
  glPolygonMode(GL_BACK, GL_LINE);
  glLineWidth(2.0f);
  // Leaves just the back faces, provided the caller has face culling enabled.
  glCullFace(GL_FRONT);
  glColor3f(0.1f, 0.1f, 0.1f);
  glBegin(GL_TRIANGLES);
  for (const FaceIndices& f : faces)
    for (const int32_t corner : {f.a, f.b, f.c}) {
      const Vec3& p = vertexAt(vertices, corner);
      glVertex3f(p.x, p.y, p.z);
    }
  glEnd();
  glCullFace(GL_BACK);
  glPolygonMode(GL_BACK, GL_FILL);
  glDisable(GL_BLEND);
  glDisable(GL_LINE_SMOOTH);
}

void restoreLighting() {
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
}

// The corner order a, b, c decides which way the normal points.
Vec3 modelFaceNormal(const ShapeModel& model, const FaceIndices& f) {
  return faceNormal(vertexAt(model.vertices, f.a), vertexAt(model.vertices, f.b), vertexAt(model.vertices, f.c));
}

}  // namespace

// Reads only the turning part of the matrix, so translation has no effect and uniform scale
// cancels in the division. With an identity matrix, normal (0, 3, 4) has length 5 and gives 0.8,
// while (0, 0, -1) gives 0.
float shadingValue(const float m[16], const Vec3& n) {
  const float x = m[0] * n.x + m[4] * n.y + m[8] * n.z;
  const float y = m[1] * n.x + m[5] * n.y + m[9] * n.z;
  const float z = m[2] * n.x + m[6] * n.y + m[10] * n.z;
  const float length = std::sqrt(x * x + y * y + z * z);
  // Written as a negation so that a NaN length also ends here.
  if (!(length > 0.0f)) return 0.0f;  // a vertex on no face has no normal
  const float s = z / length;
  return s < 0.0f ? 0.0f : s;
}

void drawCelShape(const ShapeModel& model) {
  // A corner indexes both arrays, so without one normal per vertex nothing is drawn, not even the
  // outline.
  if (model.faceCount == 0 || model.vertexNormals.size() != model.vertices.size()) return;
  beginBanding(true);
  glEnable(GL_TEXTURE_2D);
  glColor3f(model.colour[0], model.colour[1], model.colour[2]);
  bindRamp(kShapeRamp);
  float modelView[16];
  readModelView(modelView);
  glBegin(GL_TRIANGLES);
  for (const FaceIndices& f : model.faces)
    celTriangle(modelView, modelFaceNormal(model, f), model.vertices, model.vertexNormals, f);
  glEnd();
  // Unbound while unit 1 is still active; after the switch this would clear unit 0's binding
  // instead. It also leaves the outline untinted by the ramp.
  glBindTexture(GL_TEXTURE_2D, 0);
  gl::activeTextureARB(GL_TEXTURE0_ARB);
  drawOutline(model.vertices, model.faces);
  restoreLighting();
}

namespace {

// The piece pass around `emit(modelView)`, which sends the pieces' triangles
// with the shape's model-view matrix.
template <typename Emit>
void piecePass(const ShapeModel& model, const Emit& emit) {
  beginBanding(false);
  glColor3f(model.colour[0], model.colour[1], model.colour[2]);
  bindRamp(kShapeRamp);
  float modelView[16];
  readModelView(modelView);
  glBegin(GL_TRIANGLES);
  // Runs between glBegin and glEnd, so the callback may send vertex data only.
  emit(modelView);
  glEnd();
  glBindTexture(GL_TEXTURE_2D, 0);
  gl::activeTextureARB(GL_TEXTURE0_ARB);
  restoreLighting();
}

// Face `face` as a banded triangle, turned by `turn` and moved by `offset` in
// the model-view frame: as celTriangle under that turn and offset, since a
// shading value only reads the matrix's turn.
void placedCelTriangle(const float modelView[16], const ShapeModel& model, int32_t face, const Matrix4& turn,
                       const Vec3& offset) {
  const FaceIndices& f = model.faces[static_cast<size_t>(face)];
  // Normals are directions: they take the turn but never the offset.
  const Vec3 normal = rotateByMatrix(modelFaceNormal(model, f), turn);
  glNormal3f(normal.x, normal.y, normal.z);
  for (const int32_t corner : {f.a, f.b, f.c}) {
    gl::multiTexCoord1fARB(GL_TEXTURE1_ARB,
                           shadingValue(modelView, rotateByMatrix(vertexAt(model.vertexNormals, corner), turn)));
    // Turned about the model's origin first, then moved: (1, 0, 0) under a half turn about z
    // becomes (-1, 0, 0), and offset (5, 0, 0) puts it at (4, 0, 0).
    const Vec3 p = rotateByMatrix(vertexAt(model.vertices, corner), turn);
    glVertex3f(p.x + offset.x, p.y + offset.y, p.z + offset.z);
  }
}

}  // namespace

void drawCelPiece(const ShapeModel& model, int32_t face) {
  if (face < 0 || face >= model.faceCount || model.vertexNormals.size() != model.vertices.size()) return;
  piecePass(model, [&](const float modelView[16]) {
    const FaceIndices& f = model.faces[static_cast<size_t>(face)];
    celTriangle(modelView, modelFaceNormal(model, f), model.vertices, model.vertexNormals, f);
  });
}

void drawCelPieces(const ShapeModel& model, const FlyingShape& shape, size_t pieces) {
  // Clamping at 0 keeps a negative faceCount from becoming a huge size_t. Asking for 12 pieces
  // with 8 faces and 10 positions and orientations draws 8.
  pieces = std::min({pieces, static_cast<size_t>(std::max(model.faceCount, 0)), model.faces.size(),
                     shape.fragmentPositions.size(), shape.fragmentOrientations.size()});
  if (pieces == 0 || model.vertexNormals.size() != model.vertices.size()) return;
  piecePass(model, [&](const float modelView[16]) {
    for (size_t i = 0; i < pieces; ++i)
      placedCelTriangle(modelView, model, static_cast<int32_t>(i), quatToMatrix(shape.fragmentOrientations[i]),
                        shape.fragmentPositions[i]);
  });
}

void drawCelCube(const ShapeLibrary& library, const uint32_t faceLists[6]) {
  beginBanding(true);
  glEnable(GL_TEXTURE_2D);
  bindRamp(kCubeRamp);
  for (int side = 0; side < 6; ++side) {
    // Turns a display list name into a mesh index: with base 100, list 103 is picture 3. Signed
    // 64-bit arithmetic makes a name below the base negative, so it is skipped rather than
    // wrapping.
    const int64_t picture = static_cast<int64_t>(faceLists[side]) - static_cast<int64_t>(library.faceListBase);
    const FaceMesh* mesh = picture >= 0 && picture < ShapeLibrary::kMaxFaceMeshes
                               ? library.faceMesh(static_cast<int32_t>(picture))
                               : nullptr;
    if (!mesh) continue;
    glPushMatrix();
    const Vec3& d = kFaceDirections[side];
    glTranslatef(d.x * kCubeSideOffset, d.y * kCubeSideOffset, d.z * kCubeSideOffset);
    const Matrix4 turn = quatToMatrix(kFaceOrientations[side]);
    // OpenGL applies the last multiplied matrix first, so the picture is turned about its own
    // centre and then pushed out to its side.
    glMultMatrixf(turn.m);
    float modelView[16];
    // Read after the side's own turn, so each side is shaded by the direction it faces.
    readModelView(modelView);
    glBegin(GL_TRIANGLES);
    for (size_t i = 0; i < static_cast<size_t>(mesh->faceCount); ++i) {
      const Vec3& colour = mesh->faceColours[i];
      glColor3f(colour.x, colour.y, colour.z);
      celTriangle(modelView, mesh->faceNormals[i], mesh->vertices, mesh->vertexNormals, mesh->faces[i]);
    }
    glEnd();
    // Unlike the shape pass the ramp stays bound here, so the outline takes
    // the tint of the last shading value sent.
    drawOutline(mesh->vertices, mesh->faces);
    // Returns to the cube's frame for the next side; skipped sides never reach the push, so the
    // stack stays balanced.
    glPopMatrix();
  }
  // Waits until after the loop because the ramp is bound once for all six sides.
  glBindTexture(GL_TEXTURE_2D, 0);
  gl::activeTextureARB(GL_TEXTURE0_ARB);
  restoreLighting();
}
