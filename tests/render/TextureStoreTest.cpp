#include <SDL/SDL_opengl.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ImageFixtures.h"
#include "render/TextureStore.h"
#include "support/TestSupport.h"

using image_fixtures::blockColour;
using image_fixtures::jpegBytes;
using image_fixtures::writePng;
using testing_support::GlWindow;
using testing_support::ScopedWorkingDirectory;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// Leaves `texture` bound, so a parameter query made after the call refers to it. `width` and
// `height` must be the texture's real size, because GL writes the whole level into a buffer sized
// from them.
std::vector<uint8_t> textureRgb(uint32_t texture, int width, int height) {
  std::vector<uint8_t> texels(static_cast<size_t>(width * height * 3));
  glBindTexture(GL_TEXTURE_2D, texture);
  // With GL's default pack alignment of 4, the 9-byte rows of a 3x5 picture would be padded to 12
  // and run past the 45-byte buffer.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
  return texels;
}

TEST(TextureStore, RegisteringANameTwiceDecodesItOnce) {
  TempDir dir;
  ScopedWorkingDirectory cwd(dir.path());
  writePng("pic.png", 2, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6});
  TextureStore store;
  store.load("pic.png");
  SDL_Surface* first = store.surface("pic.png");
  ASSERT_NE(first, nullptr);
  // A different picture under the same name must not be read again.
  writePng("pic.png", 5, 5, PNG_COLOR_TYPE_RGB, 8, std::vector<uint8_t>(75, 9));
  store.load("pic.png");
  // An equal pointer shows that the first surface was kept, not freed and decoded again.
  EXPECT_EQ(store.surface("pic.png"), first);
  EXPECT_EQ(store.surface("pic.png")->w, 2);
  EXPECT_EQ(store.surface("other.png"), nullptr);
  EXPECT_EQ(store.texture("other.png"), 0u);
}

TEST(TextureStore, EveryUploadGivesOpaqueTexturesChosenByName) {
  TempDir dir;
  ScopedWorkingDirectory cwd(dir.path());
  writePng("data_rgba.png", 1, 1, PNG_COLOR_TYPE_RGBA, 8, {200, 100, 50, 128});
  writeFile("flat.jpg", jpegBytes(8, 8, 20, 200, 60));
  GlWindow window;
  ASSERT_TRUE(window.ok()) << SDL_GetError();

  TextureStore store;
  store.load("data_rgba.png");
  store.load("flat.jpg");
  // A name without a file must not make uploadAll fail; it merely has no surface and no texture
  // afterwards.
  store.load("missing.png");
  EXPECT_EQ(store.texture("data_rgba.png"), 0u);  // not uploaded yet

  ASSERT_TRUE(store.uploadAll());
  const uint32_t png = store.texture("data_rgba.png");
  const uint32_t jpg = store.texture("flat.jpg");
  EXPECT_NE(png, 0u);
  EXPECT_NE(jpg, 0u);
  EXPECT_NE(png, jpg);
  EXPECT_EQ(store.texture("missing.png"), 0u);
  EXPECT_EQ(store.surface("missing.png"), nullptr);

  // Three components: the picture's alpha does not reach the texture.
  glBindTexture(GL_TEXTURE_2D, png);
  // Starts at -1 so that a query that writes nothing cannot pass for zero alpha bits.
  GLint alphaBits = -1;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_ALPHA_SIZE, &alphaBits);
  EXPECT_EQ(alphaBits, 0);
  const std::vector<uint8_t> pngTexel = textureRgb(png, 1, 1);
  // The colour must arrive unscaled: with the alpha of 128 multiplied in, it would come back near
  // 100, 50, 25.
  EXPECT_EQ(pngTexel, (std::vector<uint8_t>{200, 100, 50}));

  // The .jpg name uploads 3-byte pixels; read as 4-byte ones the colours would shift.
  const std::vector<uint8_t> jpgTexels = textureRgb(jpg, 8, 8);
  for (size_t i = 0; i < jpgTexels.size(); i += 3) {
    // JPEG is lossy, so each channel may be off by up to 6 levels.
    EXPECT_NEAR(jpgTexels[i], 20, 6) << i;
    EXPECT_NEAR(jpgTexels[i + 1], 200, 6) << i;
    EXPECT_NEAR(jpgTexels[i + 2], 60, 6) << i;
  }
  GLint minFilter = 0;
  // Reads the .jpg texture's filter, since textureRgb bound that one last.
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
  EXPECT_EQ(minFilter, GL_LINEAR);

  // A new mode's context has lost every texture. In this one context the old
  // ones are spoiled instead, so only a real second upload shows the pictures
  // again; the driver may hand the freed names out anew.
  const uint8_t black[3] = {0, 0, 0};
  // The .jpg texture is still bound from the read-back; without this bind the black texel would
  // replace the wrong picture.
  glBindTexture(GL_TEXTURE_2D, png);
  glTexImage2D(GL_TEXTURE_2D, 0, 3, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, black);
  ASSERT_TRUE(store.uploadAll());
  const uint32_t png2 = store.texture("data_rgba.png");
  const uint32_t jpg2 = store.texture("flat.jpg");
  ASSERT_NE(png2, 0u);
  ASSERT_NE(jpg2, 0u);
  EXPECT_NE(png2, jpg2);
  EXPECT_EQ(textureRgb(png2, 1, 1), (std::vector<uint8_t>{200, 100, 50}));
  EXPECT_NEAR(textureRgb(jpg2, 8, 8)[1], 200, 6);
  EXPECT_EQ(store.texture("missing.png"), 0u);
  // Names not handed out again were freed, not leaked.
  for (const uint32_t old : {png, jpg}) {
    // A name handed out again is a live texture, so only names that did not return can be tested
    // for deletion.
    if (old != png2 && old != jpg2) {
      EXPECT_FALSE(glIsTexture(old)) << old;
    }
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Once uploaded the store lets the decoded pixels go and keeps only each
// file's bytes: the next video mode's upload, and a surface asked for after
// an upload, decode those again, so they show the pictures as registered even
// when the files have changed or gone since.
TEST(TextureStore, LaterUploadsDecodeTheBytesKeptNotTheFiles) {
  TempDir dir;
  ScopedWorkingDirectory cwd(dir.path());
  writePng("pic.png", 2, 1, PNG_COLOR_TYPE_RGB, 8, {10, 20, 30, 200, 150, 100});
  writeFile("flat.jpg", jpegBytes(8, 8, 20, 200, 60));
  GlWindow window;
  ASSERT_TRUE(window.ok()) << SDL_GetError();
  TextureStore store;
  store.load("pic.png");
  store.load("flat.jpg");
  store.load("missing.png");
  const auto shown = [&] {
    SCOPED_TRACE("upload");
    EXPECT_EQ(textureRgb(store.texture("pic.png"), 2, 1), (std::vector<uint8_t>{10, 20, 30, 200, 150, 100}));
    EXPECT_NEAR(textureRgb(store.texture("flat.jpg"), 8, 8)[1], 200, 6);
    EXPECT_EQ(store.texture("missing.png"), 0u);
  };
  ASSERT_TRUE(store.uploadAll());
  shown();
  // Other pictures under the same names, and one file gone.
  writePng("pic.png", 3, 3, PNG_COLOR_TYPE_RGB, 8, std::vector<uint8_t>(27, 9));
  ASSERT_EQ(std::remove("flat.jpg"), 0);
  writePng("missing.png", 1, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3});
  ASSERT_TRUE(store.uploadAll());
  shown();
  SDL_Surface* again = store.surface("pic.png");
  ASSERT_NE(again, nullptr);
  ASSERT_EQ(again->w, 2);
  const auto* rgba = static_cast<const uint8_t*>(again->pixels);
  EXPECT_EQ((std::vector<uint8_t>(rgba, rgba + 8)), (std::vector<uint8_t>{10, 20, 30, 255, 200, 150, 100, 255}));
  EXPECT_EQ(store.surface("pic.png"), again);  // held until the next upload
  ASSERT_NE(store.surface("flat.jpg"), nullptr);
  EXPECT_EQ(store.surface("flat.jpg")->w, 8);
  EXPECT_EQ(store.surface("missing.png"), nullptr);
  ASSERT_TRUE(store.uploadAll());
  shown();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(TextureStore, PicturesThatAreNotSquareReachGlTheRightWayRound) {
  TempDir dir;
  ScopedWorkingDirectory cwd(dir.path());
  GlWindow window;
  ASSERT_TRUE(window.ok()) << SDL_GetError();
  // Texel (x, y) of a PNG: a colour no other texel of the picture has.
  const auto pngTexel = [](int x, int y) { return std::vector<int>{10 + 40 * x, 10 + 40 * y, 100 + x + 7 * y}; };
  // Width and height differ in every case, so swapping them shows. Rows of odd.png take 9 bytes
  // and those of odd.jpg 54, neither a multiple of four, so a wrong row alignment on upload would
  // skew them.
  struct Case {
    std::string name;
    int width, height;
  } cases[] = {{"wide.png", 4, 2},   {"tall.png", 2, 4},  {"odd.png", 3, 5},
               {"wide.jpg", 32, 16}, {"tall.jpg", 8, 32}, {"odd.jpg", 18, 24}};
  TextureStore store;
  for (const Case& c : cases) {
    if (c.name.ends_with(".png")) {
      std::vector<uint8_t> pixels;
      for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
          for (const int v : pngTexel(x, y)) pixels.push_back(static_cast<uint8_t>(v));
      writePng(c.name, c.width, c.height, PNG_COLOR_TYPE_RGB, 8, pixels);
    } else {
      writeFile(c.name, jpegBytes(c.width, c.height, blockColour));
    }
    store.load(c.name);
  }
  ASSERT_TRUE(store.uploadAll());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t texture = store.texture(c.name);
    ASSERT_NE(texture, 0u);
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    // A wrong size must end the test here: the read-back buffer below is sized from the expected
    // one, and a larger texture would overrun it.
    ASSERT_EQ(width, c.width);
    ASSERT_EQ(height, c.height);
    const std::vector<uint8_t> texels = textureRgb(texture, c.width, c.height);
    int wrong = 0;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        // Rows follow each other without padding: texel (2, 1) of a picture 3 wide starts at byte
        // (1 * 3 + 2) * 3 = 15.
        const uint8_t* t = &texels[static_cast<size_t>(y * c.width + x) * 3];
        std::vector<int> expected;
        int tolerance = 0;
        if (c.name.ends_with(".png")) {
          expected = pngTexel(x, y);
        } else {
          const image_fixtures::PaletteEntry e = blockColour(x, y);
          expected = {e.r, e.g, e.b};
          // PNG texels must match exactly; JPEG ones get leeway for compression loss.
          tolerance = 12;
        }
        // Counts every wrong channel but prints just the first three, so a skewed picture does not
        // flood the log; the check after the loops still sees the full count.
        for (int i = 0; i < 3; ++i)
          if (std::abs(t[i] - expected[i]) > tolerance && ++wrong <= 3)
            ADD_FAILURE() << "texel (" << x << ", " << y << ") channel " << i << " is " << int{t[i]} << " instead of "
                          << expected[i];
      }
    EXPECT_EQ(wrong, 0);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
