#include <GL/glu.h>
#include <SDL/SDL_opengl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include "GlFixtures.h"
#include "game/FlyingShape.h"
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

constexpr int kWidth = 320, kHeight = 240;

// An exploding shape is drawn in one batch with each piece's turn and offset
// applied on the way; it must look as it did piece by piece, each under its
// own matrix.
class PieceBatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The game's own shading ramp, so the cel pieces show their bands.
    const std::filesystem::path ramp = std::filesystem::absolute("data/shader.png");
    cwd_ = std::make_unique<ScopedWorkingDirectory>(dir_.path());
    std::filesystem::create_directory("data");
    writeFile("data/objects.dat", kOctahedron);
    std::error_code copied;
    std::filesystem::copy_file(ramp, "data/shader.png", copied);
    ASSERT_FALSE(copied) << "no data/shader.png beside the test";
    ASSERT_TRUE(window_.ok()) << SDL_GetError();
    library_ = std::make_unique<ShapeLibrary>();
    ASSERT_TRUE(library_->loadShapes());
    ASSERT_EQ(library_->shapeCount, 1);
    ShapeModel& model = library_->shapes[0];
    ASSERT_TRUE(model.buildLists());
    ASSERT_TRUE(TextureStore::instance().uploadAll());
    ASSERT_NE(TextureStore::instance().texture("data/shader.png"), 0u);

    shape_ = std::make_unique<FlyingShape>(&model, 0, 0);
    std::srand(7);
    shape_->explode();
    ASSERT_EQ(shape_->fragmentPositions.size(), 8u);
    // Pieces well apart, each turned a different way by a good angle.
    for (size_t i = 0; i < 8; ++i) {
      const float f = static_cast<float>(i);
      shape_->fragmentPositions[i] = Vec3{0.3f * (f - 3.5f), 0.25f * static_cast<float>(i % 3) - 0.2f, 0.1f * f};
      Quaternion turn = quatFromAxisAngle(Vec3{0.3f + 0.1f * f, 1.0f - 0.1f * f, 0.5f}, 0.4f + 0.3f * f);
      quatNormalize(turn);
      shape_->fragmentOrientations[i] = turn;
    }
    shape_->orientation = quatFromAxisAngle(Vec3{0.0f, 1.0f, 0.0f}, 0.6f);
    shape_->position = Vec3{0.2f, -0.1f, 0.0f};
  }
  void TearDown() override {
    shape_.reset();
    library_.reset();
    TextureStore::destroy();
    cwd_.reset();
  }

  // One frame of `draw` in the game's fixed-function state; its pixels.
  std::vector<unsigned char> render(const std::function<void()>& draw) {
    glViewport(0, 0, kWidth, kHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, static_cast<double>(kWidth) / kHeight, 0.1, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gl_fixtures::setGameState();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glTranslatef(0.0f, 0.0f, -4.0f);
    draw();
    glFinish();
    std::vector<unsigned char> pixels(static_cast<size_t>(kWidth * kHeight * 3));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return pixels;
  }

  // The shape's pieces one by one, each under its own matrix, through `piece`.
  void drawPieceByPiece(const std::function<void(int32_t)>& piece) const {
    glPushMatrix();
    glTranslatef(shape_->position.x, shape_->position.y, shape_->position.z);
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

  static void expectSamePicture(const std::vector<unsigned char>& reference, const std::vector<unsigned char>& batch,
                                const char* label) {
    int lit = 0, differing = 0;
    for (size_t p = 0; p < reference.size(); p += 3) {
      const int brightness = reference[p] + reference[p + 1] + reference[p + 2];
      if (brightness > 30) ++lit;
      for (size_t c = 0; c < 3; ++c) {
        if (std::abs(reference[p + c] - batch[p + c]) > 24) {
          ++differing;
          break;
        }
      }
    }
    EXPECT_GT(lit, 1500) << label << ": the pieces should cover a good part of the picture";
    // Only pixels on a triangle's very edge may fall the other way.
    EXPECT_LE(differing, lit / 100) << label << ": " << differing << " of " << lit << " pixels differ";
  }

  TempDir dir_;
  std::unique_ptr<ScopedWorkingDirectory> cwd_;
  GlWindow window_{kWidth, kHeight};
  std::unique_ptr<ShapeLibrary> library_;
  std::unique_ptr<FlyingShape> shape_;
};

TEST_F(PieceBatchTest, PlainPiecesLookAsTheirListsDo) {
  const ShapeModel& model = library_->shapes[0];
  const auto reference = render([&] { drawPieceByPiece([&](int32_t i) { glCallList(model.firstPieceList + i); }); });
  const auto batch = render([&] { drawFlyingShape(*shape_); });
  expectSamePicture(reference, batch, "plain");
}

TEST_F(PieceBatchTest, CelPiecesLookAsPieceByPiece) {
  ASSERT_TRUE(gl_fixtures::loadMultitexture());
  const ShapeModel& model = library_->shapes[0];
  // The piece pass textures unit 1 only once an earlier pass of the frame has enabled it.
  const auto enableRampUnit = [] {
    gl::activeTextureARB(GL_TEXTURE1_ARB);
    glEnable(GL_TEXTURE_2D);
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

}  // namespace
