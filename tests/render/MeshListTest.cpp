/*
 * These tests load small hand-written mesh files and check the vertex normals, display lists, log
 * messages and OpenGL state that come out. The MeshListTest fixture writes the files into a
 * temporary working directory and opens a GL window before it creates the ShapeLibrary, because
 * the library reads relative paths and builds lists in that context. List contents are read back
 * as triangles through trianglesOf, in window coordinates, and compared with positions computed
 * from the files. The last two tests cover cel shading: its light value, and the state its drawing
 * passes leave behind.
 */
#include <SDL/SDL_opengl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "GlFixtures.h"
#include "app/Display.h"
#include "platform/Log.h"
#include "render/CelShading.h"
#include "render/GlExtensions.h"
#include "render/ShapeLibrary.h"
#include "render/TextureStore.h"
#include "support/TestSupport.h"

using gl_fixtures::FedTriangle;
using gl_fixtures::trianglesOf;
using testing_support::GlWindow;
using testing_support::readFile;
using testing_support::ScopedWorkingDirectory;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// Two triangles at right angles whose shared corners are separate vertices at
// (almost) the same positions, and one vertex on no face.
const char* kNormalsVertices = "[0,0,0][1,0,0][0,1,0][0.0000005,0,0][0,1,0][0,0,1][9,9,9]";
const float kHalfRoot = 0.70710677f;
// Face 1,2,3 points along +z and face 4,5,6 along +x. Vertices 0, 2, 3 and 4 sit at the two shared
// corners, so they get the sum (1, 0, 1) scaled to length 1. Vertices 1 and 5 keep their single
// face's normal, and vertex 6, on no face, stays zero.
const Vec3 kExpectedNormals[7] = {{kHalfRoot, 0, kHalfRoot},
                                  {0, 0, 1},
                                  {kHalfRoot, 0, kHalfRoot},
                                  {kHalfRoot, 0, kHalfRoot},
                                  {kHalfRoot, 0, kHalfRoot},
                                  {1, 0, 0},
                                  {0, 0, 0}};

// One record: 4 vertices, 2 triangles, the positions, then for each triangle a triple followed by
// its vertex numbers, counted from 1.
const char* kSignQuad = "4,2,[-0.5,-0.25,0][0.5,-0.25,0][0.5,0.25,0][-0.5,0.25,0][1,1,1][1,2,3][1,1,1][1,3,4]\n";

// Members are destroyed in reverse order after TearDown, so dir_ outlives everything that works
// inside it.
class MeshListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The working directory must change first, since every later path here is relative.
    cwd_ = std::make_unique<ScopedWorkingDirectory>(dir_.path());
    std::filesystem::create_directory("data");
    writeFixtures();
    ASSERT_TRUE(window_.ok()) << SDL_GetError();
    library_ = std::make_unique<ShapeLibrary>();
    ASSERT_TRUE(library_->loadShapes());
  }
  // Also called in the middle of a test to restore the complete set of files and start the log
  // afresh.
  void writeFixtures() {
    logResetForTests();
    writeFile("data/objects.dat", std::string("7,2,[0.2,0.4,0.6]") + kNormalsVertices + "[1,2,3][4,5,6]\n");
    // Two records with two triangles and one, so that their lists can be told apart by triangle
    // count.
    writeFile("data/faces.dat", std::string("7,2,") + kNormalsVertices +
                                    "[1,0,0][1,2,3][0,1,0][4,5,6]\n3,1,[0,0,0][1,0,0][0,1,0][0,0,1][1,2,3]\n");
    // The second record has three triangles: only it may show.
    writeFile("data/gameOver.dat",
              "3,1,[0,0,0][0.5,0,0][0,0.5,0][1,1,1][1,2,3]\n"
              "3,3,[0,0,0][0.5,0,0][0,0.5,0][1,1,1][1,2,3][1,1,1][1,3,2][1,1,1][2,3,1]\n");
    std::string signs;
    for (int k = 0; k < 4; ++k) signs += kSignQuad;
    writeFile("data/multipoints.dat", signs);
  }
  // The library and the texture store go while window_ still exists, and the working directory is
  // restored before dir_ is destroyed.
  void TearDown() override {
    library_.reset();
    TextureStore::destroy();
    cwd_.reset();
  }

  TempDir dir_;
  std::unique_ptr<ScopedWorkingDirectory> cwd_;
  GlWindow window_;
  std::unique_ptr<ShapeLibrary> library_;
};

// The size is asserted first because the loop indexes seven entries. The tolerance of 1e-5 absorbs
// the 0.0000005 offset of the nearly shared corner.
void expectNormals(const std::vector<Vec3>& normals, const char* label) {
  ASSERT_EQ(normals.size(), 7u) << label;
  for (size_t j = 0; j < 7; ++j) {
    EXPECT_NEAR(normals[j].x, kExpectedNormals[j].x, 1e-5) << label << " vertex " << j;
    EXPECT_NEAR(normals[j].y, kExpectedNormals[j].y, 1e-5) << label << " vertex " << j;
    EXPECT_NEAR(normals[j].z, kExpectedNormals[j].z, 1e-5) << label << " vertex " << j;
  }
}

TEST_F(MeshListTest, VertexNormalsMergeCornersAtTheSamePosition) {
  ASSERT_TRUE(library_->loadMeshLists());
  ASSERT_EQ(library_->faceMeshCount, 2);
  expectNormals(library_->faceMesh(0)->vertexNormals, "face mesh");
  // Two meshes were loaded, so index 2 is the first one out of range and must give null.
  EXPECT_EQ(library_->faceMesh(2), nullptr);

  // A shape's normals wait for its lists.
  for (const Vec3& n : library_->shapes[0].vertexNormals) EXPECT_EQ(n.x * n.x + n.y * n.y + n.z * n.z, 0.0f);
}

TEST_F(MeshListTest, ShapeListsHoldTheShapeAndItsPieces) {
  ASSERT_TRUE(library_->loadMeshLists());
  ShapeModel& shape = library_->shapes[0];
  ASSERT_TRUE(shape.buildLists());
  expectNormals(shape.vertexNormals, "shape");
  EXPECT_EQ(trianglesOf(shape.shapeList).size(), 2u);
  // OpenGL never hands out 0 as a list name, so 0 here would mean that no piece lists were made.
  ASSERT_NE(shape.firstPieceList, 0u);
  // Piece 0 is a tetrahedron of face 0 and its centre (1/3, 1/3, -0.2).
  const std::vector<FedTriangle> piece = trianglesOf(shape.firstPieceList);
  ASSERT_EQ(piece.size(), 4u);
  // The window is taken to show x from -1 to 1 over 640 pixels, which puts the centre at 4/3 *
  // 320, about 426.67.
  const float centreX = (1.0f / 3.0f + 1.0f) * 320.0f;  // window x of x = 1/3 in a 640-wide viewport
  EXPECT_NEAR(piece[1].v[2].x, centreX, 0.01);
  // Depth maps z from -1..1 to 0..1, so z = -0.2 becomes 0.4. The centre lies 0.2 behind face 0,
  // against its +z normal.
  EXPECT_NEAR(piece[1].v[2].z, (-0.2f + 1.0f) * 0.5f, 1e-4);
  EXPECT_EQ(trianglesOf(shape.firstPieceList + 1).size(), 4u);
  const uint32_t names[2] = {shape.shapeList, shape.firstPieceList};
  // A rebuild in the same context reuses the names.
  ASSERT_TRUE(shape.buildLists());
  EXPECT_EQ(shape.shapeList, names[0]);
  EXPECT_EQ(shape.firstPieceList, names[1]);
}

TEST_F(MeshListTest, MeshListsCarryTheirPicturesAndTheLastGameOverRecord) {
  ASSERT_TRUE(library_->loadMeshLists());
  // Each record of faces.dat has its own list, numbered on from the base in file order.
  EXPECT_EQ(trianglesOf(library_->faceListBase).size(), 2u);
  EXPECT_EQ(trianglesOf(library_->faceListBase + 1).size(), 1u);
  EXPECT_EQ(trianglesOf(library_->gameOverList).size(), 3u);

  // A sign's texture coordinate is (x + 0.5, -2 (y + 0.25)) of its position.
  for (int k = 0; k < ShapeLibrary::kMultiplierSigns; ++k) {
    const std::vector<FedTriangle> sign = trianglesOf(library_->multiplierListBase + k);
    ASSERT_EQ(sign.size(), 2u) << k;
    bool sawCorner = false;
    for (const FedTriangle& t : sign) {
      for (const auto& v : t.v) {
        // Undoes the viewport of 640 x 480 to get back the position written in the file.
        const float x = v.x / 320.0f - 1.0f, y = v.y / 240.0f - 1.0f;
        EXPECT_NEAR(v.s, x + 0.5f, 1e-4);
        EXPECT_NEAR(v.t, -2.0f * (y + 0.25f), 1e-4);
        // The bottom right corner (0.5, -0.25) must map to exactly (1, 0). The flag proves that
        // this corner really was met, since otherwise the check could be skipped unnoticed.
        if (std::fabs(x - 0.5f) < 1e-4 && std::fabs(y + 0.25f) < 1e-4) {
          sawCorner = true;
          EXPECT_NEAR(v.s, 1.0f, 1e-4);
          EXPECT_NEAR(v.t, 0.0f, 1e-4);
        }
      }
    }
    EXPECT_TRUE(sawCorner) << k;
  }
  EXPECT_EQ(readFile("runtime.log"), "");
}

// A second load must drop what the first one left: the mesh count falls from 2 to 1 and index 1
// gives null again, while the list names stay the same for whoever holds them.
TEST_F(MeshListTest, EachRebuildReplacesTheFaceMeshes) {
  ASSERT_TRUE(library_->loadMeshLists());
  const uint32_t base = library_->faceListBase;
  writeFile("data/faces.dat", "3,1,[0,0,0][1,0,0][0,1,0][0,0,1][1,2,3]\n");
  ASSERT_TRUE(library_->loadMeshLists());
  EXPECT_EQ(library_->faceListBase, base);
  EXPECT_EQ(library_->faceMeshCount, 1);
  EXPECT_EQ(library_->faceMesh(0)->vertexCount, 3);
  EXPECT_EQ(library_->faceMesh(1), nullptr);
}

// Each round starts from complete files and a new library, then removes one file. The mesh counts
// show the order of loading: without faces.dat there are none, while a failure at either later
// file leaves the 2 face meshes in place.
TEST_F(MeshListTest, AMissingMeshFileFailsTheLoadWithTheFixedText) {
  struct Case {
    const char* missing;
    int meshesAfter;
  } cases[] = {{"data/faces.dat", 0}, {"data/gameOver.dat", 2}, {"data/multipoints.dat", 2}};
  for (const Case& c : cases) {
    writeFixtures();
    library_ = std::make_unique<ShapeLibrary>();
    std::filesystem::remove(c.missing);
    EXPECT_FALSE(library_->loadMeshLists()) << c.missing;
    EXPECT_EQ(library_->faceMeshCount, c.meshesAfter) << c.missing;
    // The text is the same whichever file is missing, and comparing the whole log also proves that
    // nothing else was written.
    EXPECT_EQ(readFile("runtime.log"), "ERROR: ShapeStream::open - cannot open file data/objects.dat for reading\r\n")
        << c.missing;
  }
}

// Surplus or faulty records are logged and skipped while the load as a whole still succeeds. The
// files hold 21 pictures for 20 places, 6 signs for 4, and a triangle naming vertex 7 of 3.
TEST_F(MeshListTest, ExtraOrBrokenMeshRecordsAreRefusedWithoutTouchingOtherLists) {
  std::string signs;
  for (int k = 0; k < 6; ++k) signs += kSignQuad;
  writeFile("data/multipoints.dat", signs);
  std::string faces;
  for (int k = 0; k < 21; ++k) faces += "3,1,[0,0,0][1,0,0][0,1,0][0,0,1][1,2,3]\n";
  writeFile("data/faces.dat", faces);
  writeFile("data/gameOver.dat", "3,1,[0,0,0][1,0,0][0,1,0][1,1,1][1,2,7]\n");
  ASSERT_TRUE(library_->loadMeshLists());
  EXPECT_EQ(library_->faceMeshCount, ShapeLibrary::kMaxFaceMeshes);
  EXPECT_TRUE(trianglesOf(library_->gameOverList).empty());
  // Offset 4 is where a fifth sign would go.
  EXPECT_TRUE(trianglesOf(library_->multiplierListBase + 4).empty());
  const std::string log = readFile("runtime.log");
  EXPECT_NE(log.find("data/faces.dat record 21 (line 21): more than 20 pictures"), std::string::npos) << log;
  EXPECT_NE(log.find("data/gameOver.dat record 1 (line 1): a vertex number outside 1..3"), std::string::npos) << log;
  EXPECT_NE(log.find("data/multipoints.dat record 5 (line 5): more than 4 multiplier signs"), std::string::npos) << log;
}

// The expected value is the z part of the turned, normalised normal, with negative results raised
// to 0. Under the scaled matrix (0, 0.6, 0.8) becomes (0, 1.8, 2.4), and dividing by its length of
// 3 gives 0.8 again. A zero normal must give 0 rather than a division by zero.
TEST(CelShading, ShadingValueIsTheEyeNormalAgainstTheLight) {
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // A quarter turn about y: object +x ends up facing the viewer (+z).
  const float quarter[16] = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1};
  // Scaling must not change the value: the normal is normalised after the turn.
  const float scaled[16] = {3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1};
  struct Case {
    const float* m;
    Vec3 n;
    float s;
  } cases[] = {
      {identity, {0, 0, 1}, 1.0f},       {identity, {0, 0, -1}, 0.0f},        {identity, {0, 1, 0}, 0.0f},
      {identity, {0, 0.6f, 0.8f}, 0.8f}, {identity, {0, -0.6f, -0.8f}, 0.0f}, {quarter, {1, 0, 0}, 1.0f},
      {quarter, {0, 0, 1}, 0.0f},        {scaled, {0, 0.6f, 0.8f}, 0.8f},     {identity, {0, 0, 0}, 0.0f},
  };
  for (const Case& c : cases) EXPECT_NEAR(shadingValue(c.m, c.n), c.s, 1e-6) << c.n.x << c.n.y << c.n.z;
}

TEST_F(MeshListTest, EveryCelPassLeavesTheStateItPromises) {
  ASSERT_TRUE(gl_fixtures::loadMultitexture());
  ASSERT_TRUE(library_->loadMeshLists());
  ShapeModel& shape = library_->shapes[0];
  ASSERT_TRUE(shape.buildLists());
  // Mixes lists filled from the two records with an offset past them and with 0, so the cube pass
  // also meets sides without a picture.
  const uint32_t faceLists[6] = {library_->faceListBase, library_->faceListBase + 1, library_->faceListBase + 5,
                                 library_->faceListBase, library_->faceListBase + 1, 0};
  struct Pass {
    const char* name;
    std::function<void()> draw;
  } passes[] = {
      {"whole shape", [&] { drawCelShape(shape); }},
      {"piece", [&] { drawCelPiece(shape, 1); }},
      {"cube", [&] { drawCelCube(*library_, faceLists); }},
  };
  for (const Pass& pass : passes) {
    // Restores the starting state for each pass, so that one pass cannot hide what another leaves
    // behind. The width of 1 makes it visible whether a pass set its own.
    applyDrawingState();
    glLineWidth(1.0f);
    pass.draw();
    // The starting values differ from the expected ones, for instance -1 where 0 is wanted, so a
    // query that writes nothing cannot pass.
    GLint unit = 0, cull = 0, polygonModes[2] = {0, 0}, boundOnUnit1 = -1;
    GLfloat width = 0.0f;
    glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &unit);
    EXPECT_EQ(unit, GL_TEXTURE0_ARB) << pass.name;
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING)) << pass.name;
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0)) << pass.name;
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE)) << pass.name;
    glGetIntegerv(GL_CULL_FACE_MODE, &cull);
    EXPECT_EQ(cull, GL_BACK) << pass.name;
    glGetIntegerv(GL_POLYGON_MODE, polygonModes);
    EXPECT_EQ(polygonModes[1], GL_FILL) << pass.name;  // back faces
    EXPECT_FALSE(glIsEnabled(GL_BLEND)) << pass.name;
    glGetFloatv(GL_LINE_WIDTH, &width);
    // Only the passes with an outline set the width; the piece pass leaves it.
    EXPECT_FLOAT_EQ(width, std::string(pass.name) == "piece" ? 1.0f : 2.0f) << pass.name;
    // The binding is kept per texture unit, so unit 1 has to be selected to read it. This comes
    // after the active unit was checked, and unit 0 is selected again for the next pass.
    gl::activeTextureARB(GL_TEXTURE1_ARB);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundOnUnit1);
    EXPECT_EQ(boundOnUnit1, 0) << pass.name;
    gl::activeTextureARB(GL_TEXTURE0_ARB);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << pass.name;
  }
}

}  // namespace
