// The game started in-process with each data file in turn missing, empty,
// cut in half and replaced by random bytes: it must start, run the menus
// and a game to its end, and shut down, taking the fallback each loader
// promises and logging the lines it names.
//
// Each case gets a folder of its own whose data/ holds symbolic links to the
// real files, except the damaged one. Images and sounds are loaded one by one
// and independently, so each damage is applied to all of them in a single
// start (and every image is also decoded on its own, without a window).
// Needs the X server in $DISPLAY.
#include <SDL/SDL_opengl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>

#include "app/MainLoop.h"
#include "game/FlyingShape.h"
#include "hud/Sidebar.h"
#include "input/Controls.h"
#include "menu/MenuDefinition.h"
#include "menu/World.h"
#include "platform/Log.h"
#include "render/ImageLoader.h"
#include "render/SceneDraw.h"
#include "render/ShapeLibrary.h"
#include "render/TextureStore.h"
#include "scores/HighScoreTable.h"
#include "support/GameAccess.h"
#include "support/GameInFolder.h"
#include "support/ShapeArrangement.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using testing_support::arrangeHit;
using testing_support::arrangeMiss;
using testing_support::fileExists;
using testing_support::gameData;
using testing_support::GameInFolder;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

enum class Damage { None, Missing, Empty, Truncated, Random };
const Damage kDamages[] = {Damage::Missing, Damage::Empty, Damage::Truncated, Damage::Random};

const char* nameOf(Damage damage) {
  switch (damage) {
    case Damage::None:
      return "intact";
    case Damage::Missing:
      return "missing";
    case Damage::Empty:
      return "empty";
    case Damage::Truncated:
      return "truncated";
    case Damage::Random:
      return "random";
  }
  return "?";
}

// A settings file that differs from the defaults, so falling back shows.
const char* const kGoodSettings =
    "<settings><gfx><gamma>12</gamma></gfx>"
    "<controls><mouse><snappause>400</snappause></mouse></controls></settings>\n";

// Three lists of ten, none of them the default table.
std::string goodScores() { return testing_support::scoresFile("Kept", 1000); }

std::string damaged(const std::string& good, Damage damage, const std::string& name) {
  switch (damage) {
    case Damage::None:
      return good;
    case Damage::Missing:
    case Damage::Empty:
      return "";
    case Damage::Truncated:
      return good.substr(0, good.size() / 2);
    case Damage::Random: {
      std::mt19937 random(static_cast<uint32_t>(std::hash<std::string>{}(name)));
      std::string bytes(good.size() < 64 ? 64 : good.size(), '\0');
      for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
      return bytes;
    }
  }
  return good;
}

// Every file under data/, as "data/..." paths.
const std::vector<std::string>& dataFiles() {
  static const std::vector<std::string> files = [] {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(gameData()))
      if (entry.is_regular_file()) found.push_back("data/" + fs::relative(entry.path(), gameData()).string());
    std::sort(found.begin(), found.end());
    return found;
  }();
  return files;
}

bool hasSuffix(const std::string& s, const char* suffix) {
  const std::string end = suffix;
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}
bool isImage(const std::string& path) { return hasSuffix(path, ".png") || hasSuffix(path, ".jpg"); }
bool isSound(const std::string& path) { return hasSuffix(path, ".ogg"); }

// Pixels lit by each thing the shape files give the scene, each drawn alone
// on a black frame the way the game draws it (plain mode, the default).
struct Picture {
  int shape = 0;       // a flying shape, whole, from data/objects.dat
  int cube = 0;        // the cube with this level's side pictures (data/faces.dat)
  int gameOver = 0;    // the game-over sign (data/gameOver.dat)
  int multiplier = 0;  // the x2 sign (data/multipoints.dat)
};

int litPixels(const std::function<void()>& draw) {
  GLfloat clear[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glPushMatrix();
  glTranslatef(-1.8f, 0.8f, -15.0f);  // the scene's origin
  draw();
  glPopMatrix();
  glFinish();
  glClearColor(clear[0], clear[1], clear[2], clear[3]);
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  std::vector<unsigned char> pixels(static_cast<size_t>(viewport[2]) * static_cast<size_t>(viewport[3]) * 4);
  glReadPixels(0, 0, viewport[2], viewport[3], GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  int lit = 0;
  for (size_t i = 0; i < pixels.size(); i += 4) lit += pixels[i] + pixels[i + 1] + pixels[i + 2] > 48;
  return lit;
}

Picture lookAt(World& world) {
  Picture seen;
  const ShapeLibrary& library = *world.shapeLibrary;
  if (library.shapeCount > 0) {
    FlyingShape probe(nullptr, 0, 0);
    probe.position = Vec3{0.0f, 0.0f, 0.0f};
    seen.shape = litPixels([&] { drawFlyingShape(probe, &library.shapes[0]); });
  }
  if (world.game) seen.cube = litPixels([&] { drawCube(world); });
  seen.gameOver = litPixels([&] { glCallList(library.gameOverList); });
  seen.multiplier = litPixels([&] { glCallList(library.multiplierListBase); });
  return seen;
}

// Far more than a stray pixel, far less than any of them covers at 640 x 480.
constexpr int kSeen = 200;

// What one start saw, read before the shut-down.
struct Outcome {
  std::string log;
  int32_t shapeCount = 0;
  int32_t faceMeshCount = 0;
  bool menuHasPages = false;
  int32_t lastItemOfFirstPage = 0;
  int32_t lifebarBlocks = 0;
  int32_t snapPause = 0;
  int32_t gamma = 0;
  HighScoreEntry firstScore, lastScore;
  bool gamePlayed = false;
  GameState stateAfterGame = GameState::None;
  std::vector<std::string> decodedImages;  // registered images that have a picture and a texture
  int32_t samplesLoaded = 0;
  Picture picture;  // looked at once a game is under way (the cube only exists then)
};

class BadDataTest : public ::testing::Test {
 protected:
  // Starts the game in a fresh folder where the files `damage` applies to are
  // damaged, runs the menus, a game to its end and the menus again, then shuts down.
  Outcome play(const std::function<bool(const std::string&)>& isDamaged, Damage damage) {
    GameInFolder game;
    for (const std::string& file : dataFiles()) {
      const fs::path target = fs::path(game.path()) / file;
      fs::create_directories(target.parent_path());
      const fs::path real = fs::path(gameData()) / fs::path(file).lexically_relative("data");
      if (!isDamaged(file)) {
        fs::create_symlink(real, target);
      } else if (damage != Damage::Missing) {
        writeFile(target.string(), damaged(readFile(real.string()), damage, file));
      }
    }
    for (const auto& [name, good] : {std::pair<std::string, std::string>{"user.xml", kGoodSettings},
                                     std::pair<std::string, std::string>{"scores.xml", goodScores()}}) {
      const Damage own = isDamaged(name) ? damage : Damage::None;
      if (own != Damage::Missing) writeFile(game.file(name), damaged(good, own, name));
    }

    Outcome seen;
    {
      logResetForTests();
      if (!game.start()) {
        ADD_FAILURE() << "no window";
        return seen;
      }
      MainLoop& loop = game.loop();
      World& world = World::instance();
      for (int i = 0; i < 10; ++i) loop.runFrame(1.0f);

      seen.shapeCount = world.shapeLibrary->shapeCount;
      seen.faceMeshCount = world.shapeLibrary->faceMeshCount;
      seen.menuHasPages = world.menuDefinition().page(0).exists;
      seen.lastItemOfFirstPage = world.lastItemOfFirstPage;
      seen.lifebarBlocks = Sidebar::instance().lifebarBlocks;
      seen.snapPause = Controls::instance().snapPause;
      seen.gamma = world.settings().option(gammaOption);
      seen.firstScore = world.highScores->entry(0, 0);
      seen.lastScore = world.highScores->entry(2, 9);
      for (const std::string& file : dataFiles())
        if (isImage(file) && TextureStore::instance().surface(file) != nullptr &&
            TextureStore::instance().texture(file) != 0)
          seen.decodedImages.push_back(file);
      for (int slot = 0; slot < kSampleCount; ++slot) seen.samplesLoaded += world.audio().sample(slot) != nullptr;

      // A game: two quick hits (a multiplier sign), then a miss with the last life, game over, menus.
      seen.gamePlayed = world.startGame(0);
      if (seen.gamePlayed) game.frames(5, 2.0f);
      seen.picture = lookAt(world);
      if (seen.gamePlayed) {
        for (int hit = 0; hit < 2; ++hit) {
          arrangeHit(world);
          for (int i = 0; i < 3; ++i) loop.runFrame(1.0f);
        }
        rulesOf(*world.game).life = 1;
        arrangeMiss(world);
        for (int i = 0; i < 50 && world.state == GameState::Playing; ++i) loop.runFrame(1.0f);
        seen.stateAfterGame = world.state;
        for (int i = 0; i < 60 && world.state != GameState::Menu; ++i) loop.runFrame(20.0f);
      }
      for (int i = 0; i < 5; ++i) loop.runFrame(1.0f);
      EXPECT_FALSE(loop.finished());
      game.shutDown();
    }
    seen.log = readFile(game.file("runtime.log"));
    // The settings are rewritten whole, whatever was there before.
    const std::string settings = readFile(game.file("user.xml"));
    EXPECT_EQ(std::count(settings.begin(), settings.end(), '\n'), 43) << settings;
    if (isDamaged("scores.xml") && damage != Damage::Missing) {
      EXPECT_EQ(readFile(game.file("scores.xml")), damaged(goodScores(), damage, "scores.xml"))
          << "a table that could not be read is not overwritten at start";
    }
    return seen;
  }

  static bool errorLogged(const Outcome& seen, const std::string& text) {
    return seen.log.find("ERROR: " + text) != std::string::npos;
  }
};

// Intact data: the baseline every damaged case is measured against.
TEST_F(BadDataTest, IntactDataLoadsEverythingAndLogsNoError) {
  const Outcome seen = play([](const std::string&) { return false; }, Damage::None);
  EXPECT_EQ(seen.log.find("ERROR"), std::string::npos) << seen.log;
  EXPECT_EQ(seen.shapeCount, 16);
  EXPECT_EQ(seen.faceMeshCount, 16);
  EXPECT_TRUE(seen.menuHasPages);
  EXPECT_GT(seen.lifebarBlocks, 0);
  EXPECT_EQ(seen.snapPause, 400);
  EXPECT_EQ(seen.gamma, 12);
  EXPECT_EQ(seen.firstScore.name, "Kept0");
  EXPECT_GE(seen.decodedImages.size(), 25u) << "every image the game registers";
  EXPECT_EQ(seen.samplesLoaded, 11);
  EXPECT_TRUE(seen.gamePlayed);
  EXPECT_EQ(seen.stateAfterGame, GameState::GameOver);
  EXPECT_GT(seen.picture.shape, kSeen);
  EXPECT_GT(seen.picture.cube, kSeen);
  EXPECT_GT(seen.picture.gameOver, kSeen);
  EXPECT_GT(seen.picture.multiplier, kSeen);
}

// The menu, the side panel, the two save files and the font are read by
// loaders that do not depend on one another: one start per kind of damage
// damages all five.
TEST_F(BadDataTest, LayoutSaveAndFontFiles) {
  const std::vector<std::string> files = {"data/menu.xml", "data/sidebar.xml", "user.xml", "scores.xml",
                                          "data/fonts/squareunique.ttf"};
  for (const Damage damage : kDamages) {
    SCOPED_TRACE(nameOf(damage));
    const Outcome seen =
        play([&](const std::string& f) { return std::find(files.begin(), files.end(), f) != files.end(); }, damage);
    EXPECT_TRUE(seen.gamePlayed);
    EXPECT_EQ(seen.stateAfterGame, GameState::GameOver);
    // No menu pages: blank faces.
    EXPECT_FALSE(seen.menuHasPages);
    EXPECT_EQ(seen.lastItemOfFirstPage, -1);
    // The side panel's layout values all read as 0.
    EXPECT_EQ(seen.lifebarBlocks, 0);
    // Default settings (and the file rewritten with them, checked by play).
    EXPECT_EQ(seen.snapPause, 250);
    EXPECT_EQ(seen.gamma, 10);
    // The default table.
    EXPECT_EQ(seen.firstScore.name, "Tessel");
    EXPECT_EQ(seen.firstScore.score, 500000);
    EXPECT_EQ(seen.lastScore.score, 50);
    // The XML readers stand in silently; only the font is reported (half a
    // font may still give glyphs).
    std::string others = seen.log;
    for (size_t at; (at = others.find("ERROR: Sidebar::build - ")) != std::string::npos;)
      others.erase(at, others.find('\n', at) + 1 - at);
    EXPECT_EQ(others.find("ERROR"), std::string::npos) << seen.log;
    if (damage != Damage::Truncated) {
      EXPECT_TRUE(errorLogged(seen, "Sidebar::build - ")) << seen.log;
    }
  }
}

// The shape files one at a time. Each coloured-mesh file is a decoration of
// its own: a bad one may cost that decoration, never the shapes or the others.
TEST_F(BadDataTest, ShapeFiles) {
  const std::string openError = "ShapeStream::open - cannot open file data/objects.dat for reading";
  for (const char* file : {"data/objects.dat", "data/faces.dat", "data/gameOver.dat", "data/multipoints.dat"}) {
    for (const Damage damage : kDamages) {
      SCOPED_TRACE(std::string(file) + " " + nameOf(damage));
      const std::string name = file;
      const Outcome seen = play([&](const std::string& f) { return f == name; }, damage);
      const bool objects = name == "data/objects.dat";
      // The fixed text names data/objects.dat whichever file is missing.
      EXPECT_EQ(errorLogged(seen, openError), damage == Damage::Missing) << seen.log;
      // A refused record is named with its file; an empty file is read without complaint.
      EXPECT_EQ(seen.log.find(name + " record ") != std::string::npos,
                damage == Damage::Truncated || damage == Damage::Random)
          << seen.log;

      if (objects) {
        EXPECT_LT(seen.shapeCount, 16);
        // Fewer than six shapes cannot fill the cube's sides: no game, one line saying so.
        EXPECT_EQ(seen.gamePlayed, seen.shapeCount >= 6);
        EXPECT_EQ(errorLogged(seen, "World::startGame - Only"), seen.shapeCount < 6) << seen.log;
      } else {
        EXPECT_EQ(seen.shapeCount, 16);
        EXPECT_TRUE(seen.gamePlayed);
        EXPECT_EQ(seen.stateAfterGame, GameState::GameOver);
        if (name == "data/faces.dat") {
          EXPECT_LT(seen.faceMeshCount, 16);
        }
        EXPECT_GT(seen.picture.shape, kSeen) << "the shapes in flight are drawn";
      }
      // Only the damaged file's own decoration may go; an absent or empty one surely does.
      const bool gone = damage == Damage::Missing || damage == Damage::Empty;
      const struct {
        const char* file;
        int pixels;
      } decorations[] = {{"data/faces.dat", seen.picture.cube},
                         {"data/gameOver.dat", seen.picture.gameOver},
                         {"data/multipoints.dat", seen.picture.multiplier}};
      for (const auto& d : decorations) {
        if (d.file != name) {
          // Too few shapes leave no game, and so no cube to look at.
          if (!objects || std::string(d.file) != "data/faces.dat") {
            EXPECT_GT(d.pixels, kSeen) << d.file;
          }
        } else if (gone) {
          EXPECT_EQ(d.pixels, 0) << d.file;
        }
      }
    }
  }
}

// Images and sounds are each loaded on their own: one start per kind of damage damages all of them.
TEST_F(BadDataTest, EveryImageAndSoundAtOnce) {
  // The images the game registers (the splash's are drawn once and dropped).
  std::vector<std::string> jpegs;
  for (const std::string& file : dataFiles())
    if (hasSuffix(file, ".jpg") && file.rfind("data/splash/", 0) != 0) jpegs.push_back(file);
  ASSERT_FALSE(jpegs.empty());
  for (const Damage damage : kDamages) {
    SCOPED_TRACE(nameOf(damage));
    const Outcome seen = play([](const std::string& f) { return isImage(f) || isSound(f); }, damage);
    EXPECT_TRUE(seen.gamePlayed);
    EXPECT_EQ(seen.stateAfterGame, GameState::GameOver);
    EXPECT_EQ(seen.log.find("ERROR"), std::string::npos) << seen.log;
    // An image that cannot be decoded has no picture and texture 0, so it
    // draws untextured. A JPEG cut short still decodes (the rest reads as the
    // end of the image); a PNG cut short does not.
    EXPECT_EQ(seen.decodedImages, damage == Damage::Truncated ? jpegs : std::vector<std::string>{});
    // A missing, empty or random sample is a null sample, silently.
    if (damage != Damage::Truncated) {
      EXPECT_EQ(seen.samplesLoaded, 0);
    }
  }
}

// Each image on its own through the loader: nothing, or a whole picture of the size its header gives.
TEST_F(BadDataTest, EachImageDecodedOnItsOwn) {
  TempDir folder;
  for (const std::string& file : dataFiles()) {
    if (!isImage(file)) continue;
    const std::string good = readFile(gameData() + "/" + fs::path(file).lexically_relative("data").string());
    SDL_Surface* original =
        loadImage((gameData() + "/" + fs::path(file).lexically_relative("data").string()).c_str(), 7);
    ASSERT_NE(original, nullptr) << file;
    for (const Damage damage : {Damage::Empty, Damage::Truncated, Damage::Random}) {
      const std::string path = folder.file("image");
      writeFile(path, damaged(good, damage, file));
      for (const int flags : {0, 3, 7}) {
        SDL_Surface* surface = loadImage(path.c_str(), flags);
        const bool expected = damage == Damage::Truncated && hasSuffix(file, ".jpg");
        EXPECT_EQ(surface != nullptr, expected) << file << " " << nameOf(damage) << " flags " << flags;
        if (surface) {
          EXPECT_EQ(surface->w, original->w) << file;
          EXPECT_EQ(surface->h, original->h) << file;
          SDL_FreeSurface(surface);
        }
      }
    }
    SDL_FreeSurface(original);
  }
  EXPECT_EQ(loadImage(folder.file("absent.png").c_str(), 7), nullptr);
}

}  // namespace
