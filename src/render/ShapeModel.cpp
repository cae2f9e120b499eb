/*
 * Computes the normals and piece points of a triangle mesh and compiles one shape into OpenGL
 * display lists. computePieceCentres needs only the vertices and faces, and has to run before
 * buildLists, which puts the stored centres into the piece lists. faceNormal is the one rule
 * behind face, piece and vertex normals, so lighting agrees between them. A ShapeModel owns its
 * list names: they travel with a move, and deleteLists relies on faceCount still being the count
 * they were reserved with.
 */
#include "render/ShapeModel.h"

#include <SDL/SDL_opengl.h>

#include <cmath>
#include <utility>

Vec3 faceNormal(const Vec3& a, const Vec3& b, const Vec3& c) {
  // Corner order decides which side the normal points to: (0,0,0), (1,0,0), (0,1,0) gives u =
  // (-1,0,0), v = (1,-1,0) and n = (0,0,1). Swapping two corners flips it.
  const Vec3 u{a.x - b.x, a.y - b.y, a.z - b.z};
  const Vec3 v{b.x - c.x, b.y - c.y, b.z - c.z};
  const Vec3 n = vecCross(u, v);
  const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  // A degenerate triangle has no direction; zero keeps it out of the vertex normals.
  if (!(length > 0.0f)) return Vec3{};
  return Vec3{n.x / length, n.y / length, n.z / length};
}

namespace {
bool samePosition(const Vec3& p, const Vec3& q) {
  return std::fabs(static_cast<double>(p.x) - q.x) < 1e-6 && std::fabs(static_cast<double>(p.y) - q.y) < 1e-6 &&
         std::fabs(static_cast<double>(p.z) - q.z) < 1e-6;
}
}  // namespace

std::vector<Vec3> vertexNormalsFor(const std::vector<Vec3>& vertices, const std::vector<FaceIndices>& faces,
                                   const std::vector<Vec3>& faceNormals) {
  std::vector<Vec3> normals(vertices.size());
  for (size_t j = 0; j < vertices.size(); ++j) {
    const Vec3& p = vertices[j];
    double x = 0.0, y = 0.0, z = 0.0;
    for (size_t i = 0; i < faces.size(); ++i) {
      const FaceIndices& f = faces[i];
      // Corners match by position, not index, so faces with their own copies of a shared corner
      // still smooth together. The single joined test adds a face once even if two of its corners
      // coincide.
      if (samePosition(vertexAt(vertices, f.a), p) || samePosition(vertexAt(vertices, f.b), p) ||
          samePosition(vertexAt(vertices, f.c), p)) {
        x += faceNormals[i].x;
        y += faceNormals[i].y;
        z += faceNormals[i].z;
      }
    }
    const double length = std::sqrt(x * x + y * y + z * z);
    // Opposing normals can cancel to length 0; the vertex then keeps the zero vector and nothing
    // is divided by zero.
    if (length > 0.0)
      normals[j] = Vec3{static_cast<float>(x / length), static_cast<float>(y / length), static_cast<float>(z / length)};
  }
  return normals;
}

ShapeModel::~ShapeModel() { deleteLists(); }

// The members start with list name 0, so the assignment finds nothing to delete here.
ShapeModel::ShapeModel(ShapeModel&& other) noexcept { *this = std::move(other); }

ShapeModel& ShapeModel::operator=(ShapeModel&& other) noexcept {
  if (this == &other) return *this;
  // Must come before faceCount is overwritten, because the old count says how many piece lists to
  // free. Taking the names out of other then keeps its destructor from deleting lists that now
  // belong here.
  deleteLists();
  shapeList = std::exchange(other.shapeList, 0);
  firstPieceList = std::exchange(other.firstPieceList, 0);
  vertexCount = std::exchange(other.vertexCount, 0);
  faceCount = std::exchange(other.faceCount, 0);
  for (int i = 0; i < 3; ++i) colour[i] = other.colour[i];
  vertices = std::move(other.vertices);
  vertexNormals = std::move(other.vertexNormals);
  faces = std::move(other.faces);
  pieceCentres = std::move(other.pieceCentres);
  pieceNormals = std::move(other.pieceNormals);
  return *this;
}

void ShapeModel::computePieceCentres() {
  pieceCentres.assign(faces.size(), Vec3{});
  constexpr float kThird = 0.33333334f;
  for (size_t i = 0; i < faces.size(); ++i) {
    const Vec3& a = vertexAt(vertices, faces[i].a);
    const Vec3& b = vertexAt(vertices, faces[i].b);
    const Vec3& c = vertexAt(vertices, faces[i].c);
    const Vec3 n = faceNormal(a, b, c);
    // Corners (0,0,0), (1,0,0), (0,1,0) have normal (0,0,1), so the point lands at about (0.333,
    // 0.333, -0.2), behind the face, and the piece becomes a flat tetrahedron.
    pieceCentres[i] = Vec3{(a.x + b.x + c.x) * kThird - 0.2f * n.x, (a.y + b.y + c.y) * kThird - 0.2f * n.y,
                           (a.z + b.z + c.z) * kThird - 0.2f * n.z};
  }
  pieceNormals.assign(faces.size() * 4, Vec3{});
  for (size_t i = 0; i < faces.size(); ++i) {
    const Vec3 corners[4] = {vertexAt(vertices, faces[i].a), vertexAt(vertices, faces[i].b),
                             vertexAt(vertices, faces[i].c), pieceCentres[i]};
    for (size_t k = 0; k < 4; ++k) {
      const auto& t = kPieceTriangles[k];
      // Slot 4 * i + k must follow the order of kPieceTriangles, since the drawing code pairs
      // normals and triangles by that index.
      pieceNormals[4 * i + k] = faceNormal(corners[t[0]], corners[t[1]], corners[t[2]]);
    }
  }
}

namespace {
void setMaterial(const float colour[3]) {
  const GLfloat material[4] = {colour[0], colour[1], colour[2], 1.0f};
  glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, material);
}

void emitTriangle(const Vec3& p, const Vec3& q, const Vec3& r) {
  const Vec3 n = faceNormal(p, q, r);
  glNormal3f(n.x, n.y, n.z);
  glVertex3f(p.x, p.y, p.z);
  glVertex3f(q.x, q.y, q.z);
  glVertex3f(r.x, r.y, r.z);
}
}  // namespace

bool ShapeModel::buildLists() {
  if (vertexCount == 0 || faceCount == 0) return false;
  // A name already held is compiled over, so a repeated call reserves nothing new.
  if (shapeList == 0) shapeList = glGenLists(1);
  if (shapeList == 0) return false;
  glNewList(shapeList, GL_COMPILE);
  setMaterial(colour);
  for (const FaceIndices& f : faces) {
    glBegin(GL_TRIANGLES);
    emitTriangle(vertexAt(vertices, f.a), vertexAt(vertices, f.b), vertexAt(vertices, f.c));
    glEnd();
  }
  glEndList();

  // One block of consecutive names, which is why piece i can be addressed as firstPieceList + i.
  // If this fails, shapeList stays compiled but vertexNormals is not refilled.
  if (firstPieceList == 0) firstPieceList = glGenLists(faceCount);
  if (firstPieceList == 0) return false;
  for (uint32_t i = 0; i < static_cast<uint32_t>(faceCount); ++i) {
    const Vec3 corners[4] = {vertexAt(vertices, faces[i].a), vertexAt(vertices, faces[i].b),
                             vertexAt(vertices, faces[i].c), pieceCentres[i]};
    glNewList(firstPieceList + i, GL_COMPILE);
    setMaterial(colour);
    glBegin(GL_TRIANGLES);
    for (const auto& t : kPieceTriangles) emitTriangle(corners[t[0]], corners[t[1]], corners[t[2]]);
    glEnd();
    glEndList();
  }

  std::vector<Vec3> normals(faces.size());
  for (size_t i = 0; i < faces.size(); ++i)
    normals[i] =
        faceNormal(vertexAt(vertices, faces[i].a), vertexAt(vertices, faces[i].b), vertexAt(vertices, faces[i].c));
  vertexNormals = vertexNormalsFor(vertices, faces, normals);
  return true;
}

void ShapeModel::deleteLists() {
  if (shapeList) glDeleteLists(shapeList, 1);
  if (firstPieceList && faceCount > 0) glDeleteLists(firstPieceList, faceCount);
  shapeList = 0;
  firstPieceList = 0;
}
