#include "render/ShapeLibrary.h"

#include <SDL/SDL_opengl.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "game/ShapeData.h"
#include "platform/Log.h"
#include "render/ShapeRecords.h"
#include "render/TextureStore.h"

namespace {

constexpr const char* kMultiplierPictures[ShapeLibrary::kMultiplierSigns] = {"data/x2.png", "data/x3.png",
                                                                             "data/x4.png", "data/x5.png"};

// A coloured mesh as one list: per face its material and normal, and each
// corner with a texture coordinate taken from its position, so a sign's
// picture spans the quad x -0.5..0.5, y -0.25..0.25. The faces share one
// glBegin/glEnd (a material may change between vertices), so the driver draws
// the mesh at once rather than face by face. The texture stays bound when the
// list ends.
void compileMeshList(const FaceMesh& mesh, uint32_t list, uint32_t texture) {
  glNewList(list, GL_COMPILE);
  if (mesh.faceCount > 0) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glBegin(GL_TRIANGLES);
    for (size_t i = 0; i < static_cast<size_t>(mesh.faceCount); ++i) {
      const Vec3& colour = mesh.faceColours[i];
      const GLfloat material[4] = {colour.x, colour.y, colour.z, 1.0f};
      glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, material);
      const Vec3& n = mesh.faceNormals[i];
      glNormal3f(n.x, n.y, n.z);
      for (const int32_t corner : {mesh.faces[i].a, mesh.faces[i].b, mesh.faces[i].c}) {
        const Vec3& p = vertexAt(mesh.vertices, corner);
        glTexCoord2f(p.x + 0.5f, -2.0f * (p.y + 0.25f));
        glVertex3f(p.x, p.y, p.z);
      }
    }
    glEnd();
  }
  glEndList();
}

}  // namespace

ShapeLibrary::ShapeLibrary() {
  TextureStore& store = TextureStore::instance();
  store.load("data/shader.png");
  store.load("data/shader2.png");
  faceMeshCount = 0;
  for (const char* picture : kMultiplierPictures) store.load(picture);
}

ShapeLibrary::~ShapeLibrary() {
  if (faceListBase != 0) {
    glDeleteLists(faceListBase, kMaxFaceMeshes);
    glDeleteLists(gameOverList, 1);
    glDeleteLists(multiplierListBase, kMultiplierLists);
  }
  // The shapes delete their own lists with the table.
}

bool ShapeLibrary::loadShapes() {
  shapeCount = 0;
  for (ShapeModel& shape : shapes) shape = ShapeModel();
  return readShapeFile("data/objects.dat", "ShapeLibrary::loadShapes",
                       [this](int32_t, int firstByte, ShapeStream& stream, std::string& why) {
                         if (shapeCount >= kMaxShapes) {
                           why = "more than 20 shapes";
                           return false;
                         }
                         ShapeModel shape;
                         if (!readSolidRecord(stream, firstByte, shape, why)) return false;
                         shapes[static_cast<size_t>(shapeCount++)] = std::move(shape);
                         return true;
                       });
}

ShapeGeometry geometryOf(const ShapeModel& model) {
  ShapeGeometry geometry;
  geometry.vertices = model.vertices;
  const size_t faces = std::min(model.faces.size(), static_cast<size_t>(std::max(model.faceCount, 0)));
  geometry.faces.assign(model.faces.begin(), model.faces.begin() + static_cast<std::ptrdiff_t>(faces));
  return geometry;
}

std::vector<ShapeGeometry> readShapeGeometry(const char* path) {
  std::vector<ShapeGeometry> shapes;
  readShapeFile(path, "readShapeGeometry", [&shapes](int32_t, int firstByte, ShapeStream& stream, std::string& why) {
    if (shapes.size() >= kMaxShapeDataShapes) {
      why = "more than 20 shapes";
      return false;
    }
    ShapeModel shape;
    if (!readSolidRecord(stream, firstByte, shape, why)) return false;
    shapes.push_back(geometryOf(shape));
    return true;
  });
  return shapes;
}

uint64_t shapeFileHash(const char* path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return 0;
  const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  return shapeDataHash(bytes);
}

const FaceMesh* ShapeLibrary::faceMesh(int32_t index) const {
  if (index < 0 || index >= faceMeshCount) return nullptr;
  return &faceMeshes[static_cast<size_t>(index)];
}

bool ShapeLibrary::loadMeshLists() {
  logMessage(1, "Loading Cube Faces");
  // Names held from an earlier OpenGL context mean nothing in this one; any
  // of them could be handed out again to someone else, so reserve afresh.
  if (faceListBase != 0 && !glIsList(faceListBase)) {
    faceListBase = gameOverList = multiplierListBase = 0;
    for (ShapeModel& shape : shapes) shape.shapeList = shape.firstPieceList = 0;
  }
  if (faceListBase == 0) {
    gameOverList = glGenLists(1);
    multiplierListBase = glGenLists(kMultiplierLists);
    faceListBase = glGenLists(kMaxFaceMeshes);
    if (faceListBase == 0) return false;
  }

  // The pictures of the cube's sides; the first twenty stay as face meshes.
  bool meshesReplaced = false;
  const bool facesRead =
      readShapeFile("data/faces.dat", "ShapeLibrary::loadMeshLists",
                    [this, &meshesReplaced](int32_t record, int firstByte, ShapeStream& stream, std::string& why) {
                      if (!meshesReplaced) {
                        for (FaceMesh& old : faceMeshes) old = FaceMesh();
                        faceMeshCount = 0;
                        meshesReplaced = true;
                      }
                      if (record >= kMaxFaceMeshes) {
                        why = "more than 20 pictures";
                        return false;
                      }
                      FaceMesh mesh;
                      if (!readMeshRecord(stream, firstByte, mesh, why)) return false;
                      compileMeshList(mesh, faceListBase + static_cast<uint32_t>(record), 0);
                      faceMeshes[static_cast<size_t>(record)] = std::move(mesh);
                      faceMeshCount = record + 1;
                      return true;
                    });
  // An empty or missing faces.dat still replaces what the last rebuild held.
  // Each file is a decoration of its own: one that fails costs its own lists
  // only, and the files after it are read all the same.
  if (!meshesReplaced) {
    for (FaceMesh& old : faceMeshes) old = FaceMesh();
    faceMeshCount = 0;
  }

  logMessage(1, "Loading Game Over");
  const bool gameOverRead = readShapeFile("data/gameOver.dat", "ShapeLibrary::loadMeshLists",
                                          [this](int32_t, int firstByte, ShapeStream& stream, std::string& why) {
                                            FaceMesh mesh;
                                            if (!readMeshRecord(stream, firstByte, mesh, why)) return false;
                                            compileMeshList(mesh, gameOverList, 0);  // a later record replaces the sign
                                            return true;
                                          });

  const TextureStore& store = TextureStore::instance();
  uint32_t multiplierTextures[kMultiplierSigns];
  for (int k = 0; k < kMultiplierSigns; ++k) multiplierTextures[k] = store.texture(kMultiplierPictures[k]);
  logMessage(1, "Loading Multiscore");
  const bool multipliersRead = readShapeFile(
      "data/multipoints.dat", "ShapeLibrary::loadMeshLists",
      [this, &multiplierTextures](int32_t record, int firstByte, ShapeStream& stream, std::string& why) {
        if (record >= kMultiplierSigns) {
          why = "more than 4 multiplier signs";
          return false;
        }
        FaceMesh mesh;
        if (!readMeshRecord(stream, firstByte, mesh, why)) return false;
        compileMeshList(mesh, multiplierListBase + static_cast<uint32_t>(record), multiplierTextures[record]);
        return true;
      });
  if (!facesRead || !gameOverRead || !multipliersRead) return false;
  logMessage(1, "Graphics Rebuilt");
  return true;
}
