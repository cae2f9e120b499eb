// On-screen text drawn for real under the test's X server: the game's font,
// where texts land to the pixel, the state it leaves, the glyph lists, their
// order, and what a missing font does.
#include <SDL/SDL_opengl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "hud/HudGlWindow.h"
#include "hud/Sidebar.h"
#include "platform/FontRasteriser.h"
#include "platform/Log.h"
#include "render/GlExtensions.h"
#include "support/TestSupport.h"

namespace {

using hud_testing::LitPixels;
using hud_testing::openWindow;
using hud_testing::readLit;
using testing_support::readFile;
using testing_support::ScopedWorkingDirectory;
using testing_support::TempDir;

// Black matters because compareFrames takes a pixel with any nonzero colour channel for a drawn
// one.
void clearFrame() {
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// The expected box is worked out from the same font file rasterised separately at the sidebar's
// own height, so the bounds follow the font and no pixel numbers are fixed here.
TEST(SidebarTextGl, ScoreTextLightsOnlyItsOwnBoxInTheGameFont) {
  struct Case {
    int width, height;
  };
  for (const Case c : {Case{640, 480}, Case{1024, 768}}) {
    SCOPED_TRACE(c.width);
    const auto window = openWindow(c.width, c.height);
    ASSERT_TRUE(window) << SDL_GetError();
    Sidebar sidebar;
    sidebar.build(c.width, c.height);
    ASSERT_NE(sidebar.fontListBase, 0u);

    platform::FontBitmaps font;
    std::string error;
    ASSERT_TRUE(platform::rasteriseFont("data/fonts/squareunique.ttf", sidebar.fontHeight(), 600, font, error));
    // Glyphs are stored from code 32 on, so 'S' (83) is entry 51. Its advance stands for that of
    // every character in the width bounds below.
    const int pitch = font.glyphs['S' - 32].advance;
    const int ascent = sidebar.fontHeight();

    clearFrame();
    const std::string text = "Score: 1,234";
    sidebar.print(100, 200, "Score: %s", "1,234");
    sidebar.flushText();
    EXPECT_TRUE(sidebar.textQueue.empty());
    const LitPixels lit = readLit(c.width, c.height);

    // Text space is 640 x 480 whatever the window. At 1024 x 768 both axes scale by 1.6, so (100,
    // 200) becomes a pen at 160 and a baseline at 320.
    const float penX = 100.0f * static_cast<float>(c.width) / 640.0f,
                baseline = 200.0f * static_cast<float>(c.height) / 480.0f;
    EXPECT_GT(lit.count, 60);
    EXPECT_GE(lit.left, static_cast<int>(penX) - 1);
    EXPECT_LE(lit.right, static_cast<int>(penX) + pitch * static_cast<int>(text.size()) + 1);
    // The text has 12 characters, so it must span more than 10 advances; the two spare ones allow
    // for blank margins in the first and last glyph.
    EXPECT_GT(lit.right - lit.left, pitch * (static_cast<int>(text.size()) - 2));  // the whole text, not a part
    EXPECT_GE(lit.top, static_cast<int>(baseline) - ascent - 1);
    EXPECT_LE(lit.bottom, static_cast<int>(baseline) + ascent / 3 + 1);  // the comma's tail at most
    EXPECT_LT(lit.top, static_cast<int>(baseline) - ascent / 2);         // capitals reach well above the baseline
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

// At 640 x 480 text space and window pixels are the same, so the numbers passed to print can be
// compared directly with the lit rows and columns.
TEST(SidebarTextGl, TextSpaceStartsAtTheTopEdge) {
  const auto window = openWindow(640, 480);
  ASSERT_TRUE(window) << SDL_GetError();
  Sidebar sidebar;
  sidebar.build(640, 480);
  clearFrame();
  // A baseline 10 rows below the top leaves nothing lit under row 13. If y were counted from the
  // bottom edge, the text would land near row 470 and fail that bound.
  sidebar.print(1, 10, "FPS: %.2f", 59.5);
  sidebar.flushText();
  const LitPixels top = readLit(640, 480);
  EXPECT_GT(top.count, 20);
  EXPECT_LE(top.bottom, 13);
  EXPECT_GE(top.left, 1);
  EXPECT_LT(top.left, 4);

  // A text that starts left of the window is clipped, not dropped.
  clearFrame();
  sidebar.print(-20, 100, "WWWWWWWWWW");
  sidebar.flushText();
  const LitPixels clipped = readLit(640, 480);
  EXPECT_GT(clipped.count, 20);
  // Column 0 being lit shows a glyph cut by the edge with its remainder still drawn.
  EXPECT_EQ(clipped.left, 0);
}

// The drawing the font texture has to match pixel for pixel: each glyph's
// bitmap put down by glBitmap at the raster position, which is moved from the
// centre of the window to the text's pen by an empty bitmap.
void drawWithBitmaps(const platform::FontBitmaps& font, const TextItem& item, int width, int height) {
  // Pixel storage is client state, which glPushAttrib does not cover, hence the second push.
  // Neither stack holds the contents of the projection and modelview matrices, so those stay as
  // set here after the call.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  // Glyph rows are read as whole bytes with no padding. Under the default alignment of 4, a glyph
  // 10 pixels wide would be read at 4 bytes a row instead of 2 and come out sheared.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0.0, width, height, 0.0, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // glRasterPos2f latches the current colour for the bitmaps that follow, so the colour has to be
  // set before it.
  glColor3f(1.0f, 1.0f, 1.0f);
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  static const GLubyte kBlank = 0;
  // A raster position outside the view volume is invalid, and glBitmap then draws nothing. The
  // centre is always inside, and glBitmap's own move may leave the window without making the
  // position invalid, which keeps texts starting at a negative x.
  glRasterPos2f(0.5f * w, 0.5f * h);
  // The move is in window pixels with y up, hence the swapped sign for y. In a 640 x 480 window an
  // item at (-20, 100) moves by (-340, +140) from the centre (320, 240), to x = -20 and 380 rows
  // above the bottom, which is 100 below the top.
  glBitmap(1, 1, 0.0f, 0.0f, item.x - 0.5f * w, 0.5f * h - item.y, &kBlank);
  for (const char c : item.text) {
    // Texts may hold only characters from 32 up; a smaller code would turn into a huge index in
    // the cast.
    const platform::GlyphBitmap& g = font.glyphs[static_cast<size_t>(c - 32)];
    // The advance is applied by glBitmap itself, so a glyph without bits, such as a blank, still
    // has to be passed to move the pen.
    glBitmap(g.width, g.rows, static_cast<float>(g.originX), static_cast<float>(g.originY),
             static_cast<float>(g.advance), 0.0f, g.bits.empty() ? nullptr : g.bits.data());
  }
  glPopClientAttrib();
  glPopAttrib();
}

// A match leaves both first coordinates at -1. Rows count in the order of the frame's bytes, which
// the failure messages give as from the bottom.
struct FrameDifference {
  int lit = 0;        // lit pixels in the drawing under test
  int different = 0;  // pixels whose colour differs from the reference
  int firstX = -1, firstY = -1;
};

// Takes four bytes a pixel and ignores the fourth, alpha. The reference must be at least as long
// as the drawn frame. With a width of 640, a first difference at byte 2600 is pixel 650, reported
// as (10, 1).
FrameDifference compareFrames(const std::vector<unsigned char>& drawn, const std::vector<unsigned char>& reference,
                              int width) {
  FrameDifference d;
  for (size_t i = 0; i + 3 < drawn.size(); i += 4) {
    if (drawn[i] != 0 || drawn[i + 1] != 0 || drawn[i + 2] != 0) ++d.lit;
    if (std::equal(drawn.begin() + i, drawn.begin() + i + 3, reference.begin() + i)) continue;
    if (d.different++ == 0) {
      d.firstX = static_cast<int>(i / 4) % width;
      d.firstY = static_cast<int>(i / 4) / width;
    }
  }
  return d;
}

// Queues one text, flushes it, and draws the same text the glBitmap way; both frames come back.
FrameDifference flushAgainstBitmaps(Sidebar& sidebar, const platform::FontBitmaps& font, const std::string& text,
                                    float x, float y, int width, int height) {
  // The text goes through "%s" because one of the cases contains a percent sign, which print would
  // otherwise read as a format.
  sidebar.print(x, y, "%s", text.c_str());
  // Copied before the flush, which empties the queue. The item already holds the position scaled
  // to window pixels, as drawWithBitmaps needs it.
  const TextItem item = sidebar.textQueue.back();
  clearFrame();
  sidebar.flushText();
  const std::vector<unsigned char> drawn = hud_testing::readFrame(width, height);
  clearFrame();
  drawWithBitmaps(font, item, width, height);
  return compareFrames(drawn, hud_testing::readFrame(width, height), width);
}

TEST(SidebarTextGl, GlyphsCoverExactlyThePixelsTheirBitmapsDo) {
  struct Case {
    const char* text;
    float x, y;  // text space; every size scales them, most to a pen between pixels
  };
  // The last case's pen (10.3, 33.7) becomes (16.48, 53.92) at 1024 x 768 and (12.875, 42.125) at
  // 800 x 600, so the texture's way of drawing must round a pen to the same pixel as glBitmap
  // does.
  const Case cases[] = {
      {"Score: 1,234", 100.0f, 200.0f},
      {"Part 5: Scoring", 1.0f, 419.0f},
      {"                        ***  Press the SPACE key to continue *** ", 1.0f, 475.0f},
      {"WWWWWWWWWW gjpqy", -20.0f, 100.0f},  // starts left of the window
      {"gjpqy |_ Ag", 50.0f, 3.0f},          // capitals reach above the top edge
      {"~{}[]@#$%&", 600.0f, 479.5f},        // runs off the right and past the bottom
      {"0123456789", 10.3f, 33.7f},
  };
  // One Sidebar through every window, as the game keeps it through video modes.
  Sidebar sidebar;
  for (const auto& [width, height] : {std::pair{640, 480}, std::pair{1024, 768}, std::pair{800, 600}}) {
    SCOPED_TRACE(width);
    const auto window = openWindow(width, height);
    ASSERT_TRUE(window) << SDL_GetError();
    sidebar.build(width, height);
    ASSERT_NE(sidebar.fontTexture, 0u);
    // A nonzero name could be left over from the build for the previous window; this asks the
    // current context whether the texture exists in it.
    EXPECT_TRUE(glIsTexture(sidebar.fontTexture));
    platform::FontBitmaps font;
    std::string error;
    ASSERT_TRUE(platform::rasteriseFont("data/fonts/squareunique.ttf", sidebar.fontHeight(), 600, font, error));
    for (const Case& c : cases) {
      SCOPED_TRACE(c.text);
      const FrameDifference d = flushAgainstBitmaps(sidebar, font, c.text, c.x, c.y, width, height);
      // Two black frames would also match, so the comparison counts only when something was drawn.
      EXPECT_GT(d.lit, 20);
      EXPECT_EQ(d.different, 0) << "first at " << d.firstX << ", " << d.firstY << " from the bottom";
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

// What the game's drawing leaves behind at the end of a frame, each bit set so
// that text drawn under it would come out wrong: unit 0 with a red texture,
// texture coordinates generated to 0 and a texture matrix of 0, unit 1 active
// with cel shading's black band texture, fog and lighting to black, a depth
// test and culling that pass nothing, outlines for polygons, an alpha test
// that fails everything.
struct LeftoverState {
  // The constructor makes both textures and the destructor deletes them, so the window's context
  // must be current for the object's whole life.
  GLuint red = 0, band = 0;
  LeftoverState() {
    // Saves the enables, bindings and modes of both texture units, but not the contents of
    // matrices; the texture matrix needs its own push below.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    const GLubyte redTexel[4] = {255, 0, 0, 255}, blackTexel[4] = {0, 0, 0, 255};
    glGenTextures(1, &red);
    glBindTexture(GL_TEXTURE_2D, red);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, redTexel);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glEnable(GL_TEXTURE_2D);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    const GLfloat zeroPlane[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // With a plane of zeros the generated s is 0 at every vertex, whatever coordinate the text
    // passes.
    glTexGenfv(GL_S, GL_OBJECT_PLANE, zeroPlane);
    glEnable(GL_TEXTURE_GEN_S);
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glScalef(0.0f, 0.0f, 0.0f);
    glMatrixMode(GL_MODELVIEW);
    // Unit 1 stays active on purpose: drawing that enables or binds a texture without choosing its
    // unit would then act on the wrong one. The function pointer must be loaded before this object
    // is made.
    gl::activeTextureARB(GL_TEXTURE1_ARB);
    glGenTextures(1, &band);
    glBindTexture(GL_TEXTURE_1D, band);
    glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, blackTexel);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glEnable(GL_TEXTURE_1D);
    const GLfloat black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glFogfv(GL_FOG_COLOR, black);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    // Linear fog keeps (end - distance) / (end - start) of the fragment's colour. At distance 0
    // that is (-1 - 0) / (-1 + 2) = -1, clamped to 0, so everything drawn with fog turns black.
    glFogf(GL_FOG_START, -2.0f);
    glFogf(GL_FOG_END, -1.0f);
    glEnable(GL_FOG);
    glEnable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_NEVER);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT_AND_BACK);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_NEVER, 0.0f);
  }
  // The texture matrix was pushed on unit 0's stack, so that unit and matrix mode must be chosen
  // before the pop. glPopAttrib then restores the bindings, and the textures are deleted last.
  ~LeftoverState() {
    gl::activeTextureARB(GL_TEXTURE0_ARB);
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
    glDeleteTextures(1, &red);
    glDeleteTextures(1, &band);
  }
  // A copy would pop the stacks and delete the textures a second time.
  LeftoverState(const LeftoverState&) = delete;
  LeftoverState& operator=(const LeftoverState&) = delete;
};

// For state of a single value only: GL_POLYGON_MODE writes two integers and is read into an array
// instead. For a name GL rejects, the result is 0.
GLint integerOf(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

TEST(SidebarTextGl, TextIgnoresTheFramesLeftoverStateAndGivesItBack) {
  const auto window = openWindow(1024, 768);
  ASSERT_TRUE(window) << SDL_GetError();
  const gl::ActiveTextureFn before = gl::activeTextureARB;
  // The address is asked for once a window has made a context, and LeftoverState calls through
  // this pointer. The earlier value is put back at the end of the test.
  gl::activeTextureARB = reinterpret_cast<gl::ActiveTextureFn>(SDL_GL_GetProcAddress("glActiveTextureARB"));
  ASSERT_NE(gl::activeTextureARB, nullptr);
  Sidebar sidebar;
  sidebar.build(1024, 768);
  platform::FontBitmaps font;
  std::string error;
  ASSERT_TRUE(platform::rasteriseFont("data/fonts/squareunique.ttf", sidebar.fontHeight(), 600, font, error));

  sidebar.print(1, 433, "You get points for each shape that hits the cube");
  const TextItem item = sidebar.textQueue.back();
  clearFrame();
  std::vector<unsigned char> drawn;
  {
    LeftoverState leftover;
    sidebar.flushText();
    // Read while the leftovers are still in force and kept outside the scope for the comparison
    // below.
    drawn = hud_testing::readFrame(1024, 768);

    EXPECT_EQ(integerOf(GL_ACTIVE_TEXTURE_ARB), GL_TEXTURE1_ARB);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_1D));
    EXPECT_EQ(integerOf(GL_MATRIX_MODE), GL_MODELVIEW);
    for (const GLenum cap : {GL_FOG, GL_LIGHTING, GL_DEPTH_TEST, GL_CULL_FACE, GL_ALPHA_TEST})
      EXPECT_TRUE(glIsEnabled(cap)) << cap;
    EXPECT_EQ(integerOf(GL_ALPHA_TEST_FUNC), GL_NEVER);
    GLint polygonModes[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, polygonModes);
    EXPECT_EQ(polygonModes[0], GL_LINE);
    // State of unit 0 can be queried only while it is active; unit 1 is chosen again afterwards,
    // as LeftoverState left it.
    gl::activeTextureARB(GL_TEXTURE0_ARB);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S));
    // The font's texture must not remain bound in place of the red one.
    EXPECT_EQ(integerOf(GL_TEXTURE_BINDING_2D), static_cast<GLint>(leftover.red));
    GLfloat textureMatrix[16] = {};
    glGetFloatv(GL_TEXTURE_MATRIX, textureMatrix);
    EXPECT_EQ(textureMatrix[0], 0.0f);
    gl::activeTextureARB(GL_TEXTURE1_ARB);
  }
  // The reference waits until the leftovers are gone, because drawWithBitmaps switches off only 2D
  // texturing, lighting and the depth test; fog or the alpha test would spoil it.
  clearFrame();
  drawWithBitmaps(font, item, 1024, 768);
  const FrameDifference d = compareFrames(drawn, hud_testing::readFrame(1024, 768), 1024);
  EXPECT_GT(d.lit, 100);
  EXPECT_EQ(d.different, 0) << "first at " << d.firstX << ", " << d.firstY << " from the bottom";
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  gl::activeTextureARB = before;
}

TEST(SidebarTextGl, EachGlyphListDrawsItsGlyphAndMovesThePen) {
  const auto window = openWindow(640, 480);
  ASSERT_TRUE(window) << SDL_GetError();
  Sidebar sidebar;
  sidebar.build(640, 480);
  const std::string text = "Level 7: gj!";
  sidebar.print(40, 120, "%s", text.c_str());
  clearFrame();
  sidebar.flushText();
  const std::vector<unsigned char> flushed = hud_testing::readFrame(640, 480);

  // The lists' own contract: the caller binds the texture, enables it with an
  // alpha test, and puts the pen at the modelview's origin in y-down pixels.
  clearFrame();
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, sidebar.fontTexture);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, 0.5f);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0.0, 640.0, 480.0, 0.0, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // The same numbers as in print above, which works because text space equals window pixels at 640
  // x 480.
  glTranslatef(40.0f, 120.0f, 0.0f);
  glColor3f(1.0f, 1.0f, 1.0f);
  std::vector<GLubyte> offsets(text.begin(), text.end());
  // List offsets start at character 32: 'L' (76) becomes 44 and calls the list fontListBase + 44.
  for (GLubyte& code : offsets) code = static_cast<GLubyte>(code - 32);
  glListBase(sidebar.fontListBase);
  // No pen is set between glyphs, so a list that failed to move it would pile the next glyph on
  // its own and show up as a difference.
  glCallLists(static_cast<GLsizei>(offsets.size()), GL_UNSIGNED_BYTE, offsets.data());
  glPopAttrib();
  const FrameDifference d = compareFrames(hud_testing::readFrame(640, 480), flushed, 640);
  EXPECT_GT(d.lit, 50);
  EXPECT_EQ(d.different, 0) << "first at " << d.firstX << ", " << d.firstY << " from the bottom";
}

// Smallest x of each polygon drawn by one flush, in drawing order.
std::vector<float> polygonLeftEdges(Sidebar& sidebar) {
  // A quad takes 10 values here (token, corner count, four x and y pairs), so the buffer holds
  // about 800 of them.
  std::vector<GLfloat> buffer(8192);
  glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_2D, buffer.data());
  glRenderMode(GL_FEEDBACK);
  sidebar.flushText();
  // Leaving feedback mode returns the number of values written, or a negative number if the buffer
  // overflowed. The loop then does not run and the list comes back empty.
  const GLint used = glRenderMode(GL_RENDER);
  std::vector<float> edges;
  for (GLint i = 0; i < used;) {
    // Other values are stepped over singly. The polygon token is 1795, which no coordinate inside
    // a 640 x 480 window can equal.
    if (buffer[i] != GL_POLYGON_TOKEN) {
      ++i;
      continue;
    }
    // The token is followed by the corner count and then x, y pairs, so corner k has its x at i +
    // 2 + 2k and a quad's record ends 10 values on.
    const GLint corners = static_cast<GLint>(buffer[i + 1]);
    float left = buffer[i + 2];
    for (GLint k = 0; k < corners; ++k) left = std::min(left, buffer[i + 2 + 2 * k]);
    edges.push_back(left);
    i += 2 + 2 * corners;
  }
  return edges;
}

TEST(SidebarTextGl, QueuedTextsAreDrawnNewestFirst) {
  const auto window = openWindow(640, 480);
  ASSERT_TRUE(window) << SDL_GetError();
  Sidebar sidebar;
  sidebar.build(640, 480);
  sidebar.print(100, 100, "A");
  sidebar.print(300, 200, "B");
  const std::vector<float> drawn = polygonLeftEdges(sidebar);
  ASSERT_GE(drawn.size(), 2u);
  EXPECT_NEAR(drawn.front(), 300.0f, 3.0f);
  EXPECT_NEAR(drawn.back(), 100.0f, 3.0f);
  // The first and last polygons alone would not reveal glyphs of the two texts mixed in between;
  // this requires every polygon of B to come before every one of A.
  EXPECT_TRUE(std::is_partitioned(drawn.begin(), drawn.end(), [](float x) { return x > 200.0f; }));
  EXPECT_TRUE(sidebar.textQueue.empty());
}

TEST(SidebarTextGl, MissingFontLeavesEmptyListsAndOneErrorLine) {
  TempDir folder;
  // The font's path is relative, so from an empty folder it cannot be found, and the log read
  // below is the one in this folder.
  ScopedWorkingDirectory cwd(folder.path());
  logResetForTests();
  const auto window = openWindow(640, 480);
  ASSERT_TRUE(window) << SDL_GetError();
  Sidebar sidebar;
  sidebar.build(640, 480);
  ASSERT_NE(sidebar.fontListBase, 0u);
  // One list for each code from 32 to 127 must exist even without a font, so that calling them
  // stays valid.
  for (uint32_t i = 0; i < 96; ++i) EXPECT_TRUE(glIsList(sidebar.fontListBase + i)) << i;
  EXPECT_EQ(sidebar.fontTexture, 0u);

  clearFrame();
  sidebar.print(100, 100, "Score: %d", 10);
  sidebar.flushText();
  EXPECT_EQ(readLit(640, 480).count, 0);

  const std::string log = readFile("runtime.log");
  size_t lines = 0;
  // Counts each mention of the build in the log, searching on from one character past the last
  // find.
  for (size_t at = log.find("Sidebar::build"); at != std::string::npos; at = log.find("Sidebar::build", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u) << log;
}

TEST(SidebarTextGl, FrameRateTextOnlyWithItsFlag) {
  const auto window = openWindow(800, 600);
  ASSERT_TRUE(window) << SDL_GetError();
  Sidebar sidebar;
  sidebar.build(800, 600);
  // Only the difference matters, so the test does not depend on what build leaves in the counter.
  const int32_t counted = sidebar.frameCount;
  sidebar.update(SidePanel::kMenu, 1.0f);
  sidebar.draw(SidePanel::kMenu);
  EXPECT_TRUE(sidebar.textQueue.empty());
  EXPECT_EQ(sidebar.frameCount, counted + 1) << "counted in the menus too, by the panel's frame alone";

  sidebar.flags |= Sidebar::kShowFrameRate;
  // Set after the last update, so that draw formats exactly this value.
  sidebar.framesPerSecond = 59.5f;
  sidebar.draw(SidePanel::kMenu);
  ASSERT_EQ(sidebar.textQueue.size(), 1u);
  EXPECT_EQ(sidebar.textQueue[0].text, "FPS: 59.50");
  // At 800 x 600 the scale is 1.25, so (5, 12.5) in window pixels is (4, 10) in text space.
  EXPECT_FLOAT_EQ(sidebar.textQueue[0].x, 5.0f);
  EXPECT_FLOAT_EQ(sidebar.textQueue[0].y, 12.5f);
  sidebar.flushText();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
