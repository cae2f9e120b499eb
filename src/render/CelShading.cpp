#include "render/CelShading.h"

#include <SDL/SDL_opengl.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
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

// The corner order a, b, c decides which way the normal points.
Vec3 modelFaceNormal(const ShapeModel& model, const FaceIndices& f) {
  return faceNormal(vertexAt(model.vertices, f.a), vertexAt(model.vertices, f.b), vertexAt(model.vertices, f.c));
}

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

// The state of the outline pass, around `send`, which sends the faces.
template <typename Send>
void outlinePass(const Send& send) {
  glDepthFunc(GL_LEQUAL);
  glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  glEnable(GL_LINE_SMOOTH);
  glEnable(GL_BLEND);
  glPolygonMode(GL_BACK, GL_LINE);
  glLineWidth(2.0f);
  glCullFace(GL_FRONT);
  glColor3f(0.1f, 0.1f, 0.1f);
  glBegin(GL_TRIANGLES);
  send();
  glEnd();
  glCullFace(GL_BACK);
  glPolygonMode(GL_BACK, GL_FILL);
  glDisable(GL_BLEND);
  glDisable(GL_LINE_SMOOTH);
}

// How a face stands to the viewer, told apart in eye space only where the
// answer is plain: one too near edge-on is left to the driver's culling.
enum class Facing { Towards, Away, Unsure };

// Per edge of a closed shape (3 per face, as faceNeighbours gives them): the
// face across it, and whether the two faces lie in one plane (the edge only
// splits a flat side into triangles). Worked out once per shape and kept
// while its faces and vertices stay the same.
struct OutlineEdges {
  std::vector<int32_t> across;
  std::vector<bool> flat;
};

const OutlineEdges& outlineEdgesOf(const ShapeModel& model) {
  struct Known {
    std::vector<FaceIndices> faces;
    std::vector<Vec3> vertices;
    OutlineEdges edges;
  };
  static std::unordered_map<const ShapeModel*, Known> known;
  Known& entry = known[&model];
  const auto sameFace = [](const FaceIndices& x, const FaceIndices& y) {
    return x.a == y.a && x.b == y.b && x.c == y.c;
  };
  const auto samePoint = [](const Vec3& x, const Vec3& y) { return x.x == y.x && x.y == y.y && x.z == y.z; };
  if (std::equal(entry.faces.begin(), entry.faces.end(), model.faces.begin(), model.faces.end(), sameFace) &&
      std::equal(entry.vertices.begin(), entry.vertices.end(), model.vertices.begin(), model.vertices.end(), samePoint))
    return entry.edges;
  entry.faces = model.faces;
  entry.vertices = model.vertices;
  entry.edges.across = faceNeighbours(model.faces);
  entry.edges.flat.assign(entry.edges.across.size(), false);
  std::vector<Vec3> normals;
  for (const FaceIndices& f : model.faces) normals.push_back(modelFaceNormal(model, f));
  for (size_t e = 0; e < entry.edges.across.size(); ++e) {
    const Vec3& n = normals[e / 3];
    const Vec3& m = normals[static_cast<size_t>(entry.edges.across[e])];
    entry.edges.flat[e] = n.x * m.x + n.y * m.y + n.z * m.z > 0.9999f;
  }
  return entry.edges;
}

// Back faces as smoothed 2-pixel dark lines: at the silhouette, where the
// front faces do not hide them, they form the outline. A face plainly turned
// to the viewer is not sent (the culling would drop it). Given the edges of a
// closed shape, an edge that only splits a flat side turned away is flagged
// off as well: it lies behind the shape's own front faces, which the banded
// pass has just drawn, so its line would fail the depth test, and
// rasterising those hidden lines was most of the outline's cost.
void drawOutline(const std::vector<Vec3>& vertices, const std::vector<FaceIndices>& faces, const float m[16],
                 const OutlineEdges* edges) {
  if (edges && edges->across.size() != 3 * faces.size()) edges = nullptr;
  static std::vector<Vec3> eye;
  static std::vector<Facing> facing;
  eye.resize(vertices.size());
  for (size_t i = 0; i < vertices.size(); ++i) {
    const Vec3& p = vertices[i];
    eye[i] = Vec3{m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                  m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
  }
  facing.resize(faces.size());
  for (size_t i = 0; i < faces.size(); ++i) {
    const FaceIndices& f = faces[i];
    const Vec3 &a = vertexAt(eye, f.a), &b = vertexAt(eye, f.b), &c = vertexAt(eye, f.c);
    const Vec3 u{b.x - a.x, b.y - a.y, b.z - a.z}, v{c.x - a.x, c.y - a.y, c.z - a.z};
    const Vec3 n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    // Counter-clockwise seen from the eye at the origin: the normal points back at it.
    const float towardsEye = -(n.x * a.x + n.y * a.y + n.z * a.z);
    const float margin = 1e-3f * std::sqrt((n.x * n.x + n.y * n.y + n.z * n.z) * (a.x * a.x + a.y * a.y + a.z * a.z));
    facing[i] = towardsEye > margin ? Facing::Towards : towardsEye < -margin ? Facing::Away : Facing::Unsure;
  }
  outlinePass([&] {
    for (size_t i = 0; i < faces.size(); ++i) {
      if (facing[i] == Facing::Towards) continue;
      const FaceIndices& f = faces[i];
      const int32_t corners[3] = {f.a, f.b, f.c};
      for (size_t k = 0; k < 3; ++k) {
        if (edges) {
          // The edge from this corner to the next.
          const size_t e = 3 * i + k;
          const bool hidden = edges->flat[e] && facing[i] == Facing::Away &&
                              facing[static_cast<size_t>(edges->across[e])] == Facing::Away;
          glEdgeFlag(hidden ? GL_FALSE : GL_TRUE);
        }
        const Vec3& p = vertexAt(vertices, corners[k]);
        glVertex3f(p.x, p.y, p.z);
      }
    }
  });
  if (edges) glEdgeFlag(GL_TRUE);
}

void restoreLighting() {
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
}

}  // namespace

std::vector<int32_t> faceNeighbours(const std::vector<FaceIndices>& faces) {
  // Each directed edge, as (from, to) in one 64-bit key, to the face that runs it.
  const auto key = [](int32_t from, int32_t to) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(from)) << 32) | static_cast<uint32_t>(to);
  };
  std::unordered_map<uint64_t, int32_t> runBy;
  runBy.reserve(3 * faces.size());
  for (size_t i = 0; i < faces.size(); ++i) {
    const FaceIndices& f = faces[i];
    for (const auto& [from, to] : {std::pair{f.a, f.b}, std::pair{f.b, f.c}, std::pair{f.c, f.a}})
      if (from == to || !runBy.emplace(key(from, to), static_cast<int32_t>(i)).second) return {};
  }
  std::vector<int32_t> across;
  across.reserve(3 * faces.size());
  for (const FaceIndices& f : faces)
    for (const auto& [from, to] : {std::pair{f.a, f.b}, std::pair{f.b, f.c}, std::pair{f.c, f.a}}) {
      const auto other = runBy.find(key(to, from));
      if (other == runBy.end()) return {};
      across.push_back(other->second);
    }
  return across;
}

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
  glBindTexture(GL_TEXTURE_2D, 0);
  gl::activeTextureARB(GL_TEXTURE0_ARB);
  drawOutline(model.vertices, model.faces, modelView, &outlineEdgesOf(model));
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
    const int64_t picture = static_cast<int64_t>(faceLists[side]) - static_cast<int64_t>(library.faceListBase);
    const FaceMesh* mesh = picture >= 0 && picture < ShapeLibrary::kMaxFaceMeshes
                               ? library.faceMesh(static_cast<int32_t>(picture))
                               : nullptr;
    if (!mesh) continue;
    glPushMatrix();
    const Vec3& d = kFaceDirections[side];
    glTranslatef(d.x * kCubeSideOffset, d.y * kCubeSideOffset, d.z * kCubeSideOffset);
    const Matrix4 turn = quatToMatrix(kFaceOrientations[side]);
    glMultMatrixf(turn.m);
    float modelView[16];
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
    drawOutline(mesh->vertices, mesh->faces, modelView, nullptr);
    glPopMatrix();
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  gl::activeTextureARB(GL_TEXTURE0_ARB);
  restoreLighting();
}
