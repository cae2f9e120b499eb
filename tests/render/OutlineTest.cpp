#include <SDL/SDL_opengl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GlFixtures.h"
#include "app/Display.h"
#include "render/CelShading.h"
#include "render/GlExtensions.h"
#include "render/ShapeLibrary.h"
#include "render/TextureStore.h"
#include "support/TestSupport.h"

using testing_support::GlWindow;
using testing_support::ScopedWorkingDirectory;
using testing_support::TempDir;

namespace {

// A tetrahedron whose faces all run their shared edges opposite ways.
const std::vector<FaceIndices> kTetrahedron = {{0, 1, 2}, {0, 3, 1}, {1, 3, 2}, {2, 3, 0}};

TEST(FaceNeighbours, NamesTheFaceAcrossEachEdgeOfAClosedMeshOnly) {
  // Face 0 runs 0-1, 1-2, 2-0: across them lie faces 1 (3-1... runs 1-0), 2 and 3.
  EXPECT_EQ(faceNeighbours(kTetrahedron), (std::vector<int32_t>{1, 2, 3, 3, 2, 0, 1, 3, 0, 2, 1, 0}));
  const struct {
    const char* what;
    std::vector<FaceIndices> faces;
  } open[] = {
      {"a face missing", {kTetrahedron[0], kTetrahedron[1], kTetrahedron[2]}},
      {"a face wound the other way", {{0, 2, 1}, kTetrahedron[1], kTetrahedron[2], kTetrahedron[3]}},
      {"an edge shared by three faces",
       {kTetrahedron[0], kTetrahedron[1], kTetrahedron[2], kTetrahedron[3], {0, 1, 4}, {1, 0, 4}}},
      {"a degenerate face", {{0, 0, 1}}},
      {"a flat picture in both windings", {{0, 1, 2}, {0, 2, 1}, {1, 2, 3}}},
  };
  for (const auto& c : open) EXPECT_TRUE(faceNeighbours(c.faces).empty()) << c.what;
  EXPECT_TRUE(faceNeighbours({}).empty());
}

constexpr int kWidth = 320, kHeight = 240;

// The shape pass leaves out what its outline cannot show: faces turned to the
// viewer and the edges between faces turned away. Its picture must be the one
// of every back face drawn as lines, shape by shape of the game's own set,
// turned many ways, near (large) and far (a few pixels).
class OutlineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::filesystem::path data = std::filesystem::absolute("data");
    cwd_ = std::make_unique<ScopedWorkingDirectory>(dir_.path());
    std::filesystem::create_directory("data");
    std::error_code copied;
    for (const char* file : {"objects.dat", "shader.png"}) {
      std::filesystem::copy_file(data / file, std::filesystem::path("data") / file, copied);
      ASSERT_FALSE(copied) << "no data/" << file << " beside the test";
    }
    ASSERT_TRUE(window_.ok()) << SDL_GetError();
    ASSERT_TRUE(gl_fixtures::loadMultitexture());
    library_ = std::make_unique<ShapeLibrary>();
    ASSERT_TRUE(library_->loadShapes());
    ASSERT_GE(library_->shapeCount, 6);
    for (int32_t i = 0; i < library_->shapeCount; ++i)
      ASSERT_TRUE(library_->shapes[static_cast<size_t>(i)].buildLists());
    ASSERT_TRUE(TextureStore::instance().uploadAll());
  }
  void TearDown() override {
    library_.reset();
    TextureStore::destroy();
    cwd_.reset();
  }

  std::vector<unsigned char> render(const std::function<void()>& draw) {
    setUpView(kWidth, kHeight);
    applyDrawingState();
    glClearColor(0.45f, 0.5f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    draw();
    glFinish();
    std::vector<unsigned char> pixels(static_cast<size_t>(kWidth * kHeight * 3));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return pixels;
  }

  // The whole-shape pass as it was: every face banded, then every face sent
  // to the back-face line outline.
  static void everyBackFace(const ShapeModel& model) {
    gl::activeTextureARB(GL_TEXTURE1_ARB);
    glEnable(GL_TEXTURE_2D);
    gl::activeTextureARB(GL_TEXTURE0_ARB);
    glShadeModel(GL_SMOOTH);
    for (int32_t i = 0; i < model.faceCount; ++i) drawCelPiece(model, i);
    glDepthFunc(GL_LEQUAL);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_BLEND);
    glPolygonMode(GL_BACK, GL_LINE);
    glLineWidth(2.0f);
    glCullFace(GL_FRONT);
    glDisable(GL_LIGHTING);
    glColor3f(0.1f, 0.1f, 0.1f);
    glBegin(GL_TRIANGLES);
    for (const FaceIndices& f : model.faces)
      for (const int32_t corner : {f.a, f.b, f.c}) {
        const Vec3& p = vertexAt(model.vertices, corner);
        glVertex3f(p.x, p.y, p.z);
      }
    glEnd();
    glCullFace(GL_BACK);
    glPolygonMode(GL_BACK, GL_FILL);
    glDisable(GL_BLEND);
    glDisable(GL_LINE_SMOOTH);
    glEnable(GL_LIGHTING);
  }

  TempDir dir_;
  std::unique_ptr<ScopedWorkingDirectory> cwd_;
  GlWindow window_{kWidth, kHeight};
  std::unique_ptr<ShapeLibrary> library_;
};

TEST_F(OutlineTest, LooksAsEveryBackFaceDrawnAsLines) {
  // Shapes side by side in a row, turned differently per row.
  for (const float distance : {-4.0f, -9.0f}) {
    for (int turn = 0; turn < 4; ++turn) {
      SCOPED_TRACE("distance " + std::to_string(distance) + ", turn " + std::to_string(turn));
      const auto scene = [&](const std::function<void(const ShapeModel&)>& drawShape) {
        return render([&] {
          for (int32_t i = 0; i < library_->shapeCount; ++i) {
            glPushMatrix();
            const float spread = distance > -5.0f ? 0.75f : 1.4f;
            const int32_t column = i % 5, row = i / 5;
            glTranslatef(spread * (static_cast<float>(column) - 2.0f), spread * (static_cast<float>(row) - 1.0f),
                         distance);
            glRotatef(25.0f + 40.0f * static_cast<float>(turn) + 9.0f * static_cast<float>(i), 0.3f, 1.0f, 0.2f);
            glRotatef(70.0f * static_cast<float>(turn), 1.0f, 0.0f, 0.0f);
            glScalef(0.45f, 0.45f, 0.45f);
            drawShape(library_->shapes[static_cast<size_t>(i)]);
            glPopMatrix();
          }
        });
      };
      const std::vector<unsigned char> reference = scene(everyBackFace);
      const std::vector<unsigned char> drawn = scene([](const ShapeModel& model) { drawCelShape(model); });
      int outline = 0, differing = 0;
      for (size_t p = 0; p < reference.size(); p += 3) {
        // The outline's dark grey, where it covers a pixel fully or mostly.
        if (reference[p] < 40 && reference[p + 1] < 40 && reference[p + 2] < 40) ++outline;
        for (size_t c = 0; c < 3; ++c)
          if (std::abs(reference[p + c] - drawn[p + c]) > 24) {
            ++differing;
            break;
          }
      }
      EXPECT_GT(outline, distance > -5.0f ? 1000 : 350) << "the outlines should show";
      // Only single pixels of the silhouette, where the end of a hidden
      // edge's 2-pixel line reached past it and darkened it a little more
      // (about a tenth of the outline's pixels near, a quarter far); a
      // silhouette left out, or the wrong faces kept, differs everywhere.
      EXPECT_LE(differing, outline / 2) << differing << " pixels differ, of " << outline << " outline pixels";
    }
  }
}

}  // namespace
