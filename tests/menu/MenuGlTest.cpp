// The menu cube drawn into a real OpenGL window (Xvfb with llvmpipe).
#include <SDL/SDL_opengl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "MenuFixture.h"
#include "app/Display.h"
#include "hud/Sidebar.h"

namespace menu_testing {
namespace {

class MenuGlTest : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    // SDL 1.2 under Xvfb now and then fails to reopen the display right after a window closed.
    for (int attempt = 0; attempt < 10 && !(window_ && window_->ok()); ++attempt) {
      window_.reset();
      window_ = std::make_unique<testing_support::GlWindow>(640, 480);
      if (!window_->ok()) SDL_Delay(20);
    }
    ASSERT_TRUE(window_->ok()) << SDL_GetError();
    setUpGlState(640, 480);
  }
  void TearDown() override {
    Sidebar::destroy();
    MenuTest::TearDown();
  }
  // Brightness (0..255, the largest channel) at (x, y) counted from the window's top-left corner.
  static int brightness(int x, int y) {
    unsigned char rgb[3] = {};
    glReadPixels(x, 479 - y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    return std::max({rgb[0], rgb[1], rgb[2]});
  }
  void drawFrame() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glPushMatrix();
    glTranslatef(-1.8f, 0.8f, -15.0f);
    world().drawMenuBackground();
    world().drawMenu();
    glPopMatrix();
    glFinish();
  }
  static std::vector<unsigned char> readFrame() {
    std::vector<unsigned char> rgb(size_t{640} * 480u * 3u);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 640, 480, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
  }
  // Untextured stand-ins for the two halves of the sail, at its corners.
  static uint32_t compileSails() {
    const uint32_t lists = glGenLists(2);
    for (const auto& [list, left, right] : {std::tuple{lists, -6.0f, 6.0f}, std::tuple{lists + 1, 6.0f, 18.0f}}) {
      glNewList(list, GL_COMPILE);
      glNormal3f(0.0f, 0.0f, 1.0f);
      glBegin(GL_TRIANGLES);
      for (const auto& [x, y] : {std::pair{right, -6.0f}, std::pair{right, 6.0f}, std::pair{left, -6.0f},
                                 std::pair{left, 6.0f}, std::pair{left, -6.0f}, std::pair{right, 6.0f}})
        glVertex3f(x, y, 0.0f);
      glEnd();
      glEndList();
    }
    return lists;
  }
  std::unique_ptr<testing_support::GlWindow> window_;
};

TEST_F(MenuGlTest, TheSailsPassBehindTheRestingPageAndShowAroundIt) {
  showPage(0);
  world().menuOrientation = quatConjugate(pageOrientation(0));
  world().settings().setOption(backgroundOption, 0);
  drawFrame();
  const std::vector<unsigned char> bare = readFrame();

  world().sailLists = compileSails();
  ASSERT_NE(world().sailLists, 0u);
  world().settings().setOption(backgroundOption, 1);
  world().sailCount = 6;
  // The page's depth goes down before the sails: the page must still be
  // drawn whole over them, exactly as without them, and the sails seen
  // beside it, at whichever angle the clock has turned the wheel to.
  for (int frame = 0; frame < 3; ++frame) {
    drawFrame();
    const std::vector<unsigned char> sails = readFrame();
    GLboolean written[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, written);
    EXPECT_TRUE(written[0] && written[1] && written[2] && written[3]) << "colour writes left off";
    size_t pageDiffers = 0, aroundDiffers = 0;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) {
        const size_t at = (static_cast<size_t>(479 - y) * 640u + static_cast<size_t>(x)) * 3u;
        const bool differs = !std::equal(&bare[at], &bare[at] + 3, &sails[at]);
        // The front square of the first test, a few pixels inside its edges.
        const bool onPage = x >= 126 && x <= 408 && y >= 78 && y <= 358;
        (onPage ? pageDiffers : aroundDiffers) += differs ? 1u : 0u;
      }
    EXPECT_EQ(pageDiffers, 0u) << "the page shows the sails behind it";
    EXPECT_GT(aroundDiffers, 1000u) << "no sails beside the page";
  }
  glDeleteLists(world().sailLists, 2);
  world().sailLists = 0;
}

TEST_F(MenuGlTest, TheFrontFaceFillsTheSquareThePointerIsMappedTo) {
  // The fixture's pictures do not exist, so every face is an untextured, lit square.
  for (int page : {0, 5}) {
    SCOPED_TRACE(page);
    showPage(page);
    world().menuOrientation = quatConjugate(pageOrientation(page));
    drawFrame();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The square of side 0.63 H with its top-left corner at (0.24 H, 0.14 H) used by the pointer test,
    // within a few pixels.
    for (const auto& [x, y] :
         {std::pair{122, 74}, std::pair{412, 74}, std::pair{122, 362}, std::pair{412, 362}, std::pair{266, 218}})
      EXPECT_GT(brightness(x, y), 60) << x << "," << y;
    for (const auto& [x, y] : {std::pair{108, 218}, std::pair{426, 218}, std::pair{266, 58}, std::pair{266, 376}})
      EXPECT_LT(brightness(x, y), 20) << x << "," << y;
  }
}

TEST_F(MenuGlTest, HalfwayThroughATurnTheCubeShowsItsCorner) {
  showPage(0);
  world().settings().setOption(backgroundOption, 0);
  world().targetPage = 4;  // the right face turns to the front about the vertical axis
  world().turnProgress = 0.0f;
  world().inputCooldown = 10.0f;
  for (int f = 0; f < 10; ++f) frame();
  ASSERT_NEAR(world().turnProgress, 0.5f, 1e-5f);
  drawFrame();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // Turned by 45 degrees the cube is wider than a face: its corner reaches past the right edge of
  // the front square (which ends near x 419 at rest).
  EXPECT_GT(brightness(440, 218), 40);
  EXPECT_LT(brightness(266, 40), 20) << "but no taller";
}

}  // namespace
}  // namespace menu_testing
