#include <GL/glu.h>
#include <SDL/SDL_opengl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <utility>

#include "app/MainLoop.h"
#include "app/ScreenChoice.h"
#include "game/CubeOrientation.h"
#include "game/FlyingShape.h"
#include "hud/Sidebar.h"
#include "input/Controls.h"
#include "menu/Screen.h"
#include "menu/World.h"
#include "render/ShapeLibrary.h"
#include "render/TextureStore.h"
#include "support/GameAccess.h"
#include "support/GameInFolder.h"
#include "support/TestSupport.h"

using testing_support::GameInFolder;
using testing_support::writeFile;

namespace {

struct Rgb {
  int r, g, b;
  int brightness() const { return r + g + b; }
};

// A small triangle for every shape and picture, so the paths stay clear of them.
const char* kSmallSolid = "3,1,[1,0.5,0][-0.15,-0.15,0][0.15,-0.15,0][0,0.15,0][1,2,3]\n";
// Pictures are made facing +x; both windings, so one of them faces the viewer.
const char* kSmallMesh = "3,2,[0,-0.3,-0.3][0,0.3,-0.3][0,0,0.3][1,1,1][1,2,3][1,1,1][1,3,2]\n";

// The real start-up (window, texture upload, graphics rebuild) over shape files of the test's own.
class SceneTest : public ::testing::Test {
 protected:
  void start(bool withFaces) {
    std::filesystem::create_directory("data");
    std::string solids, meshes;
    for (int i = 0; i < 6; ++i) {
      solids += kSmallSolid;
      meshes += kSmallMesh;
    }
    writeFile("data/objects.dat", solids);
    writeFile("data/faces.dat", withFaces ? meshes : "/ no pictures\n");
    writeFile("data/gameOver.dat", kSmallMesh);
    writeFile("data/multipoints.dat", std::string(kSmallMesh) + kSmallMesh + kSmallMesh + kSmallMesh);
    ASSERT_TRUE(game_.start());
    World& world = World::instance();
    world.settings().setOption(backgroundOption, 0);  // the scene alone, without the grid behind it
    ASSERT_TRUE(world.startGame(0));
    for (int k = 0; k < 6; ++k) rulesOf(*world.game).facePicks[k] = k;
    world.cubeListVersion = 0;  // compiled again with these pictures
  }

  FlyingShape& send(int path, Vec3 position, bool aligned) {
    World& world = World::instance();
    auto shape = std::make_unique<FlyingShape>(&world.shapeGeometry->front(), 0, path);
    shape->picture = 0;
    shape->position = position;
    shape->aligned = aligned ? 1 : 0;
    FlyingShape& sent = *shape;
    rulesOf(*world.game).flyingShapes.push_back(IncomingShape{std::move(shape), 0, path});
    return sent;
  }

  // The frame as the main loop draws the screen of the state, without the side panel.
  void drawScene() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glPushMatrix();
    glTranslatef(-1.8f, 0.8f, -15.0f);
    World& world = World::instance();
    const screens::Screen* screen = screenFor(world);
    ASSERT_NE(screen, nullptr);
    screen->draw(world);
    glPopMatrix();
    glFinish();
  }

  // Window position of a point of the shapes' frame (inside drawGame's turn of the play area).
  static void project(const Vec3& p, bool inPlayArea, double& x, double& y) {
    glPushMatrix();
    glTranslatef(-1.8f, 0.8f, -15.0f);
    if (inPlayArea) {
      // These steps repeat what drawGame applies to the play area and must change with it, or the
      // probes miss their targets.
      glTranslatef(0.0f, -0.5f, 0.0f);
      glRotatef(20.0f, 1.0f, 0.0f, 0.0f);
      glRotatef(-20.0f, 0.0f, 1.0f, 0.0f);
      glRotatef(-1.5f, 0.0f, 0.0f, 1.0f);
    }
    GLdouble model[16], projection[16], z = 0;
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, model);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    // gluProject and glReadPixels both count y from the bottom of the window, so no flip is
    // needed.
    gluProject(p.x, p.y, p.z, model, projection, viewport, &x, &y, &z);
    glPopMatrix();
  }

  // The brightest pixel within two pixels of the point: lines are thin.
  static Rgb colourNear(const Vec3& p, bool inPlayArea = true) {
    double x = 0, y = 0;
    project(p, inPlayArea, x, y);
    unsigned char pixels[5 * 5 * 4] = {};
    glReadPixels(static_cast<int>(x) - 2, static_cast<int>(y) - 2, 5, 5, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    // Taking the brightest pixel also makes the black checks strict: a spot passes only if all 25
    // pixels are dark.
    Rgb best{0, 0, 0};
    for (int i = 0; i < 25; ++i) {
      const Rgb c{pixels[static_cast<ptrdiff_t>(i) * 4], pixels[static_cast<ptrdiff_t>(i) * 4 + 1],
                  pixels[static_cast<ptrdiff_t>(i) * 4 + 2]};
      if (c.brightness() > best.brightness()) best = c;
    }
    return best;
  }

  // The three bands do not overlap and leave gaps between them, so a grey such as (100, 100, 100)
  // fails all of them.
  static bool isGreen(const Rgb& c) { return c.g > 150 && c.r < 60 && c.b < 60; }
  static bool isWhite(const Rgb& c) { return c.r > 150 && c.g > 150 && c.b > 150; }
  static bool isBlack(const Rgb& c) { return c.brightness() < 30; }

  GameInFolder game_;
};

TEST_F(SceneTest, PathLinesShowAlignmentAndChainShapesOnOnePath) {
  start(true);
  World& world = World::instance();
  for (const int cel : {0, 1}) {
    world.celShading = static_cast<uint8_t>(cel);
    rulesOf(*world.game).flyingShapes.clear();
    send(0, {0.0f, 2.6f, 0.0f}, true);   // first on path 0: from the centre, green
    send(0, {2.0f, 5.0f, 0.0f}, false);  // second on path 0: from the first, white
    send(1, {4.0f, 0.0f, 0.0f}, false);  // path 1 starts at the centre again
    drawScene();
    EXPECT_TRUE(isGreen(colourNear({0.0f, 1.8f, 0.0f}))) << "cel " << cel;
    EXPECT_TRUE(isWhite(colourNear({1.0f, 3.8f, 0.0f}))) << "cel " << cel;
    EXPECT_TRUE(isBlack(colourNear({1.0f, 2.5f, 0.0f}))) << "cel " << cel << ": no line from the centre to the second";
    EXPECT_TRUE(isWhite(colourNear({2.4f, 0.0f, 0.0f}))) << "cel " << cel;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

TEST_F(SceneTest, NoPathLineForLandedOrExplodingShapesOrOutsidePlay) {
  start(true);
  World& world = World::instance();
  struct Case {
    const char* label;
    GameState state;
    bool locked, exploding;
    bool line;
  } cases[] = {
      {"flying in play", GameState::Playing, false, false, true},
      {"landed", GameState::Playing, true, false, false},
      {"exploding", GameState::Playing, false, true, false},
      {"level complete", GameState::LevelComplete, false, false, false},
      {"game over", GameState::GameOver, false, false, false},
  };
  for (const Case& c : cases) {
    rulesOf(*world.game).flyingShapes.clear();
    FlyingShape& shape = send(0, {0.0f, 4.0f, 0.0f}, true);
    shape.locked = c.locked ? 1 : 0;
    shape.exploding = c.exploding ? 1 : 0;
    world.state = c.state;
    drawScene();
    const Rgb at = colourNear({0.0f, 2.4f, 0.0f});
    EXPECT_EQ(isGreen(at), c.line) << c.label;
    if (!c.line) {
      EXPECT_TRUE(isBlack(at)) << c.label;
    }
  }
}

TEST_F(SceneTest, EachSideShowsItsPictureAndASideWithoutAMeshIsLeftOutInCelMode) {
  start(true);
  World& world = World::instance();
  const Vec3 front{0.0f, 0.0f, 0.75f}, top{0.0f, 0.75f, 0.0f};
  for (const int cel : {0, 1}) {
    world.celShading = static_cast<uint8_t>(cel);
    drawScene();
    EXPECT_GT(colourNear(front).brightness(), 300) << "cel " << cel;
    EXPECT_GT(colourNear(top).brightness(), 300) << "cel " << cel;
  }
  // A picture index past the retained meshes: the front list is empty and the cel pass skips it.
  rulesOf(*world.game).facePicks[0] = 10;
  world.cubeListVersion = 0;
  for (const int cel : {0, 1}) {
    world.celShading = static_cast<uint8_t>(cel);
    drawScene();
    EXPECT_TRUE(isBlack(colourNear(front))) << "cel " << cel;
    EXPECT_GT(colourNear(top).brightness(), 300) << "cel " << cel;
  }
}

TEST_F(SceneTest, ACubeWithoutPicturesDrawsNothingInEitherMode) {
  start(false);
  World& world = World::instance();
  ASSERT_EQ(world.shapeLibrary->faceMeshCount, 0);
  // Pictures that were never read, and one list name far outside the library.
  rulesOf(*world.game).facePicks[5] = 1000;
  world.cubeListVersion = 0;
  for (const int cel : {0, 1}) {
    world.celShading = static_cast<uint8_t>(cel);
    drawScene();
    EXPECT_TRUE(isBlack(colourNear({0.0f, 0.0f, 0.75f}))) << "cel " << cel;
    EXPECT_TRUE(isBlack(colourNear({0.75f, 0.0f, 0.0f}))) << "cel " << cel;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "cel " << cel;
  }
}

TEST_F(SceneTest, TheNameEntryPanelShowsOnlyWhileTheNameIsTyped) {
  start(true);
  World& world = World::instance();
  Controls& controls = Controls::instance();
  world.state = GameState::GameOver;
  struct Case {
    bool nameEntry, typing, panel;
  } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
  for (const Case& c : cases) {
    world.nameEntry = c.nameEntry ? 1 : 0;
    controls.textEntryActive = c.typing ? 1 : 0;
    drawScene();
    // The middle strip spans x -5 .. 5.705 at y -3, z -1 of the scene.
    const Rgb at = colourNear({3.0f, -3.0f, -1.0f}, false);
    EXPECT_EQ(at.brightness() > 300, c.panel) << c.nameEntry << c.typing;
  }

  // The typed name with a cursor that shows for 25 ticks and hides for 25.
  world.nameEntry = 1;
  controls.textEntryActive = 1;
  controls.text = "ADA";
  Sidebar& sidebar = Sidebar::instance();
  struct Blink {
    int32_t ticks;
    const char* text;
  } blinks[] = {{0, "Enter Name: ADA_"},
                {24, "Enter Name: ADA_"},
                {25, "Enter Name: ADA"},
                {49, "Enter Name: ADA"},
                {50, "Enter Name: ADA_"}};
  for (const Blink& b : blinks) {
    sidebar.textQueue.clear();
    rulesOf(*world.game).gameTicks = b.ticks;
    drawScene();
    ASSERT_EQ(sidebar.textQueue.size(), 2u) << b.ticks;
    EXPECT_EQ(sidebar.textQueue[0].text, " ");
    EXPECT_EQ(sidebar.textQueue[1].text, b.text) << b.ticks;
    EXPECT_FLOAT_EQ(sidebar.textQueue[1].x, 90.0f);
    EXPECT_FLOAT_EQ(sidebar.textQueue[1].y, 325.0f);
  }
  sidebar.textQueue.clear();
  controls.textEntryActive = 0;
}

}  // namespace
