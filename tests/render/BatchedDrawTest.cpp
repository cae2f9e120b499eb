/*
 * Renders each scene twice in one window, first piece by piece with calls spelled out in the test
 * and then through the program's batched drawing or a compiled list, and compares the two pixel
 * buffers. SetUp writes small meshes into a temporary data directory, loads and uploads what they
 * need and poses eight fragments by hand. render() then turns a drawing callback into pixels, and
 * expectSamePicture() judges the pair. Both renders of a test use the same GL context, global
 * TextureStore and posed shape, so lists and textures must exist before a callback runs.
 */
#include <SDL/SDL_opengl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include "GlFixtures.h"
#include "app/Display.h"
#include "game/FlyingShape.h"
#include "game/Random.h"
#include "render/BackgroundGrid.h"
#include "render/CelShading.h"
#include "render/GlExtensions.h"
#include "render/SceneDraw.h"
#include "render/ShapeLibrary.h"
#include "render/TextureStore.h"
#include "support/TestSupport.h"

using testing_support::GlWindow;
using testing_support::ScopedWorkingDirectory;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// An octahedron: eight pieces when it blows up.
const char* kOctahedron =
    "6,8,[0.9,0.5,0.2][0.8,0,0][-0.8,0,0][0,0.8,0][0,-0.8,0][0,0,0.8][0,0,-0.8]"
    "[1,3,5][3,2,5][2,4,5][4,1,5][3,1,6][2,3,6][4,2,6][1,4,6]\n";

// A cube-side picture of two colours, each triangle in both windings so one
// of them faces the viewer.
const char* kTwoColourMesh =
    "6,4,[0,-0.8,-0.9][0,0.8,-0.9][0,0,-0.1][0,-0.8,0.1][0,0.8,0.1][0,0,0.9]"
    "[1,0,0][1,2,3][1,0,0][1,3,2][0,1,0][4,5,6][0,1,0][4,6,5]\n";
// Two white triangles forming a 1 by 0.5 rectangle. Corner numbers in these texts count from 1, so
// [1,3,4] names the first, third and fourth vertex.
const char* kSignQuad = "4,2,[-0.5,-0.25,0][0.5,-0.25,0][0.5,0.25,0][-0.5,0.25,0][1,1,1][1,2,3][1,1,1][1,3,4]\n";

// The window, the view and the pixel readback all take this size, so they stay in step.
constexpr int kWidth = 320, kHeight = 240;

// Drawing sent to the driver in fewer, larger batches must look as it did
// drawn part by part: an exploding shape's pieces and the background grid's
// cells with each one's turn and offset applied on the way, and a
// many-coloured mesh list in one glBegin/glEnd.
class BatchedDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The game's own shading ramp and cell picture, so bands and texture coordinates show.
    const std::filesystem::path ramp = std::filesystem::absolute("data/shader.png");
    const std::filesystem::path cell = std::filesystem::absolute("data/cell.jpg");
    // Relative paths resolve in the temporary directory from here on, which is why the two
    // pictures' absolute paths are taken first.
    cwd_ = std::make_unique<ScopedWorkingDirectory>(dir_.path());
    std::filesystem::create_directory("data");
    writeFile("data/objects.dat", kOctahedron);
    writeFile("data/faces.dat", kTwoColourMesh);
    writeFile("data/gameOver.dat", kSignQuad);
    writeFile("data/multipoints.dat", std::string(kSignQuad) + kSignQuad + kSignQuad + kSignQuad);
    std::error_code copied;
    // The error_code overload reports a missing picture through the assertion below instead of
    // throwing.
    std::filesystem::copy_file(ramp, "data/shader.png", copied);
    ASSERT_FALSE(copied) << "no data/shader.png beside the test";
    std::filesystem::copy_file(cell, "data/cell.jpg", copied);
    ASSERT_FALSE(copied) << "no data/cell.jpg beside the test";
    TextureStore::instance().load("data/cell.jpg");
    ASSERT_TRUE(window_.ok()) << SDL_GetError();
    library_ = std::make_unique<ShapeLibrary>();
    ASSERT_TRUE(library_->loadShapes());
    ASSERT_EQ(library_->shapeCount, 1);
    ShapeModel& model = library_->shapes[0];
    ASSERT_TRUE(model.buildLists());
    ASSERT_TRUE(TextureStore::instance().uploadAll());
    ASSERT_NE(TextureStore::instance().texture("data/shader.png"), 0u);
    ASSERT_NE(TextureStore::instance().texture("data/cell.jpg"), 0u);

    // The flying shape gets the same vertices and faces as the library's model, so piece i of one
    // matches piece i of the other.
    geometry_.vertices = model.vertices;
    geometry_.faces = model.faces;
    shape_ = std::make_unique<FlyingShape>(&geometry_, 0, 0);
    // The fixed seed makes the explosion repeatable; the positions and orientations it gives the
    // pieces are overwritten below.
    Random random(7);
    shape_->explode(random);
    ASSERT_EQ(shape_->fragmentPositions.size(), 8u);
    // Pieces well apart, each turned a different way by a good angle.
    for (size_t i = 0; i < 8; ++i) {
      const float f = static_cast<float>(i);
      // Piece 0 lands at (-1.05, -0.2, 0) and piece 7 at (1.05, 0.05, 0.7).
      shape_->fragmentPositions[i] = Vec3{0.3f * (f - 3.5f), 0.25f * static_cast<float>(i % 3) - 0.2f, 0.1f * f};
      // The axis is not of unit length (about 1.16 for piece 0), hence the normalizing before the
      // quaternion serves as a rotation. The angles run from 0.4 to 2.5 radians.
      Quaternion turn = quatFromAxisAngle(Vec3{0.3f + 0.1f * f, 1.0f - 0.1f * f, 0.5f}, 0.4f + 0.3f * f);
      quatNormalize(turn);
      shape_->fragmentOrientations[i] = turn;
    }
    shape_->orientation = quatFromAxisAngle(Vec3{0.0f, 1.0f, 0.0f}, 0.6f);
    shape_->position = Vec3{0.2f, -0.1f, 0.0f};
  }
  // The textures go while window_, a member destroyed only after TearDown, still holds the GL
  // context. The working directory is released before dir_ is destroyed.
  void TearDown() override {
    shape_.reset();
    library_.reset();
    TextureStore::destroy();
    cwd_.reset();
  }

  // One frame of `draw` in the game's fixed-function state; its pixels.
  std::vector<unsigned char> render(const std::function<void()>& draw) {
    setUpView(kWidth, kHeight);
    applyDrawingState();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Callbacks start 4 units in front of the eye, and their own translations add to this.
    glTranslatef(0.0f, 0.0f, -4.0f);
    draw();
    glFinish();
    std::vector<unsigned char> pixels(static_cast<size_t>(kWidth * kHeight * 3));
    // Rows must follow each other without padding, because the comparison walks the buffer in
    // steps of three bytes. At 320 pixels a row is 960 bytes, which the default alignment of 4
    // would also leave unpadded.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    // GL errors stay recorded until asked for, so this also catches one raised inside the
    // callback.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return pixels;
  }

  // The shape's pieces one by one, each under its own matrix, through `piece`.
  void drawPieceByPiece(const std::function<void(int32_t)>& piece) const {
    glPushMatrix();
    glTranslatef(shape_->position.x, shape_->position.y, shape_->position.z);
    // Matrices apply to a vertex in reverse order of the calls: the piece's own turn, its offset,
    // the shape's turn, then the shape's position. Swapping a translation with its rotation would
    // swing the pieces to other places.
    glMultMatrixf(quatToMatrix(shape_->orientation).m);
    for (int32_t i = 0; i < 8; ++i) {
      glPushMatrix();
      const Vec3& p = shape_->fragmentPositions[static_cast<size_t>(i)];
      glTranslatef(p.x, p.y, p.z);
      glMultMatrixf(quatToMatrix(shape_->fragmentOrientations[static_cast<size_t>(i)]).m);
      piece(i);
      glPopMatrix();
    }
    glPopMatrix();
  }

  // Both buffers must have the same size, since the reference's length bounds the loop over both.
  // Lit pixels are counted in the reference alone, while a difference counts wherever it occurs,
  // so stray drawing on the black background is caught too.
  static void expectSamePicture(const std::vector<unsigned char>& reference, const std::vector<unsigned char>& batch,
                                const char* label, int minimumLit = 1500) {
    int lit = 0, differing = 0;
    for (size_t p = 0; p < reference.size(); p += 3) {
      const int brightness = reference[p] + reference[p + 1] + reference[p + 2];
      if (brightness > 30) ++lit;
      for (size_t c = 0; c < 3; ++c) {
        // One channel off by more than 24 marks the pixel, and the break keeps it from being
        // counted twice. With 3000 lit pixels, up to 30 may differ.
        if (std::abs(reference[p + c] - batch[p + c]) > 24) {
          ++differing;
          break;
        }
      }
    }
    EXPECT_GT(lit, minimumLit) << label << ": the drawing should cover a good part of the picture";
    // Only pixels on a triangle's very edge may fall the other way.
    EXPECT_LE(differing, lit / 100) << label << ": " << differing << " of " << lit << " pixels differ";
  }

  TempDir dir_;
  std::unique_ptr<ScopedWorkingDirectory> cwd_;
  GlWindow window_{kWidth, kHeight};
  std::unique_ptr<ShapeLibrary> library_;
  ShapeGeometry geometry_;
  std::unique_ptr<FlyingShape> shape_;
};

TEST_F(BatchedDrawTest, PlainPiecesLookAsTheirListsDo) {
  const ShapeModel& model = library_->shapes[0];
  const auto reference = render([&] { drawPieceByPiece([&](int32_t i) { glCallList(model.firstPieceList + i); }); });
  // No matrix is set here, unlike in the cel test: drawFlyingShape applies the shape's position
  // and orientation itself.
  const auto batch = render([&] { drawFlyingShape(*shape_, &library_->shapes[0]); });
  expectSamePicture(reference, batch, "plain");
}

TEST_F(BatchedDrawTest, CelPiecesLookAsPieceByPiece) {
  // The extension's entry points must be loaded before enableRampUnit calls through them.
  ASSERT_TRUE(gl_fixtures::loadMultitexture());
  const ShapeModel& model = library_->shapes[0];
  // The piece pass textures unit 1 only once an earlier pass of the frame has enabled it.
  const auto enableRampUnit = [] {
    gl::activeTextureARB(GL_TEXTURE1_ARB);
    glEnable(GL_TEXTURE_2D);
    // Unit 0 is made active again so that later texture calls do not land on unit 1.
    gl::activeTextureARB(GL_TEXTURE0_ARB);
  };
  const auto reference = render([&] {
    enableRampUnit();
    drawPieceByPiece([&](int32_t i) { drawCelPiece(model, i); });
  });
  const auto batch = render([&] {
    enableRampUnit();
    glPushMatrix();
    glTranslatef(shape_->position.x, shape_->position.y, shape_->position.z);
    glMultMatrixf(quatToMatrix(shape_->orientation).m);
    drawCelPieces(model, *shape_, 8);
    glPopMatrix();
  });
  expectSamePicture(reference, batch, "cel");
}

TEST_F(BatchedDrawTest, AMeshListShowsEachFaceInItsOwnColour) {
  ASSERT_TRUE(library_->loadMeshLists());
  const FaceMesh* mesh = library_->faceMesh(0);
  ASSERT_NE(mesh, nullptr);
  // The picture faces +x; turned towards the viewer.
  const auto facing = [](const std::function<void()>& draw) {
    glPushMatrix();
    // This turn takes +x to +z and +z to -x, so the red half, at negative z, appears on the right
    // and the green half on the left.
    glRotatef(-90.0f, 0.0f, 1.0f, 0.0f);
    draw();
    glPopMatrix();
  };
  const auto reference = render([&] {
    facing([&] {
      for (int32_t i = 0; i < mesh->faceCount; ++i) {
        const Vec3& c = mesh->faceColours[i];
        const GLfloat material[4] = {c.x, c.y, c.z, 1.0f};
        glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, material);
        const Vec3& n = mesh->faceNormals[i];
        glNormal3f(n.x, n.y, n.z);
        glBegin(GL_TRIANGLES);
        for (const int32_t corner : {mesh->faces[i].a, mesh->faces[i].b, mesh->faces[i].c})
          glVertex3f(mesh->vertices[corner].x, mesh->vertices[corner].y, mesh->vertices[corner].z);
        glEnd();
      }
    });
  });
  const auto list = render([&] { facing([&] { glCallList(library_->faceListBase); }); });
  int red = 0, green = 0;
  for (size_t p = 0; p < list.size(); p += 3) {
    // Checks the colours directly, without relying on the reference: a list that kept one colour
    // for all its faces would leave one of the counts at zero.
    if (list[p] > 100 && list[p + 1] < 40) ++red;
    if (list[p + 1] > 100 && list[p] < 40) ++green;
  }
  EXPECT_GT(red, 800) << "the red face";
  EXPECT_GT(green, 800) << "the green face";
  expectSamePicture(reference, list, "mesh", 1600);
}

TEST_F(BatchedDrawTest, TheGridLooksAsItsCellsDrawnOneByOne) {
  BackgroundGrid grid;
  grid.buildCellList();
  ASSERT_NE(grid.cellList, 0u);
  // Every kind of cell: hidden, full, and turning by various amounts, some past full.
  for (int32_t cell = 0; cell < BackgroundGrid::kCells; ++cell) {
    const int32_t kinds[6] = {BackgroundGrid::kHidden,    BackgroundGrid::kShown,       BackgroundGrid::kTurnedIn,
                              BackgroundGrid::kTurningIn, BackgroundGrid::kTurningAway, BackgroundGrid::kTurnedAway};
    // Since 6 and 7 share no factor, each state meets each turn value from 0 to 1.2 within 42
    // cells. Cell 45 is turning in at 0.6; cell 34 is turning away at 1.2, past full.
    grid.cellState[cell] = kinds[cell % 6];
    grid.cellTurn[cell] = static_cast<float>(cell % 7) / 5.0f;
  }
  // One textured cell as a list, placed and turned cell by cell.
  const GLuint texture = TextureStore::instance().texture("data/cell.jpg");
  const GLuint cellList = glGenLists(1);
  glNewList(cellList, GL_COMPILE);
  glNormal3f(0.0f, 0.0f, 1.0f);
  const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, white);
  glBindTexture(GL_TEXTURE_2D, texture);
  glBegin(GL_TRIANGLES);
  // Each row holds s, t, x, y. Both triangles run counter-clockwise, so they face the viewer, and
  // t grows downwards.
  const float corners[6][4] = {{1, 1, 0.6f, -0.6f}, {1, 0, 0.6f, 0.6f},   {0, 1, -0.6f, -0.6f},
                               {0, 0, -0.6f, 0.6f}, {0, 1, -0.6f, -0.6f}, {1, 0, 0.6f, 0.6f}};
  for (const auto& c : corners) {
    glTexCoord2f(c[0], c[1]);
    glVertex3f(c[2], c[3], 0.0f);
  }
  glEnd();
  glBindTexture(GL_TEXTURE_2D, 0);
  glEndList();
  // A quarter turn about the vertical axis. Blending from it towards no turn by t = 0.6 leaves the
  // cell 36 degrees from facing the viewer.
  const Quaternion edgeOn = quatFromEuler(0.0f, 1.57079632679f, 0.0f);
  const auto reference = render([&] {
    // The batch makes this first move as well; the next two reproduce the placing that grid.draw()
    // does itself. With render()'s own 4 units the cells lie at depth 45.
    glTranslatef(-1.8f, 0.8f, -11.0f);
    glTranslatef(-5.3f, -1.6f, -30.0f);
    glTranslatef(-18.0f, 18.0f, 0.0f);
    for (int32_t row = 0; row < BackgroundGrid::kSide; ++row) {
      glPushMatrix();
      for (int32_t column = 0; column < BackgroundGrid::kSide; ++column) {
        const int32_t cell = BackgroundGrid::kSide * row + column;
        // The step comes before the drawing and is taken for hidden cells too, otherwise the cells
        // after a gap would slide left. Column 0 thus sits 1.8 right of the row's start.
        glTranslatef(1.8f, 0.0f, 0.0f);
        const int32_t state = grid.cellState[cell];
        const float t = grid.cellTurn[cell];
        // Shown and turned-in cells ignore their turn value, so a turned-in cell at 0 is drawn
        // full. A turning cell at 1 or more is also full rather than turned beyond facing, and one
        // at 0 is not drawn.
        const bool full = state == BackgroundGrid::kShown || state == BackgroundGrid::kTurnedIn ||
                          ((state == BackgroundGrid::kTurningIn || state == BackgroundGrid::kTurningAway) && t >= 1.0f);
        const bool turning =
            (state == BackgroundGrid::kTurningIn || state == BackgroundGrid::kTurningAway) && t > 0.0f && t < 1.0f;
        if (full) glCallList(cellList);
        if (turning) {
          // The turn is confined to this cell; left on the matrix, it would tilt the steps to the
          // following columns.
          glPushMatrix();
          glMultMatrixf(quatToMatrix(quatSlerp(edgeOn, Quaternion{}, t)).m);
          glCallList(cellList);
          glPopMatrix();
        }
      }
      // Undoes the twenty column steps, so the move down starts from the row's left end.
      glPopMatrix();
      glTranslatef(0.0f, -1.8f, 0.0f);
    }
  });
  const auto batch = render([&] {
    glTranslatef(-1.8f, 0.8f, -11.0f);
    grid.draw();
  });
  glDeleteLists(cellList, 1);
  expectSamePicture(reference, batch, "grid", 8000);
}

}  // namespace
