#pragma once
// A World built in a temporary folder around a small menu of its own, driven
// frame by frame through World::updateFrame with Controls fields set by hand.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "input/Controls.h"
#include "menu/MenuDefinition.h"
#include "menu/World.h"
#include "render/TextureStore.h"
#include "support/TestSupport.h"

namespace menu_testing {

// Item rows of every fixture page: row i spans y 20 + 30 i .. 46 + 30 i and
// x 40 .. 216 of a 256-unit page; arrows sit beside the row.
inline std::string rect(int row, int left = 40, int right = 216) {
  const int top = 20 + 30 * row;
  return "<top>" + std::to_string(top) + "</top><bottom>" + std::to_string(top + 26) + "</bottom><left>" +
         std::to_string(left) + "</left><right>" + std::to_string(right) + "</right>";
}
inline std::string arrows(int row) {
  return "<arrowleft>" + rect(row, 10, 36) + "</arrowleft><arrowright>" + rect(row, 220, 246) + "</arrowright>";
}

// Page 0 main (4 items, with paused pictures and paused actions), 1 scores,
// 2 options, 3 keys, 4 music, out-of-range items and the tutorial; there is
// no page 5.
inline std::string fixtureMenu() {
  std::string m = "<menu>";
  m += "<page><background>data/p0.png</background><highlight>data/p0h.png</highlight>"
       "<paused><background>data/p0p.png</background><highlight>data/p0ph.png</highlight></paused>"
       "<width>256</width><controls>";
  m += "<item>" + rect(0) + "<action>1</action><value>1</value><paused><action>2</action></paused></item>";
  m += "<item>" + rect(1) + "<action>3</action><value>2</value><paused><action>4</action></paused></item>";
  m += "<item>" + rect(2) + "<action>6</action></item>";
  m += "<item>" + rect(3) + "</item>";  // no type, no action: Quit
  m += "</controls></page>";

  m += "<page><background>data/p1.png</background><highlight>data/p1h.png</highlight><width>256</width><controls>";
  m += "<item>" + rect(0) + "<type>1</type><stat>4</stat><values><v/><v/><v/></values></item>";
  m += "<item>" + rect(7) + "<action>3</action><value>0</value></item>";
  m += "</controls><show><type>0</type><block1>10</block1><block2>100</block2><top>20</top><delta>10</delta></show>"
       "</page>";

  m += "<page><background>data/p2.png</background><highlight>data/p2h.png</highlight><width>256</width><controls>";
  m += "<item>" + rect(0) + "<type>3</type><stat>9</stat><texture>data/tick.png</texture><checkbox>" +
       rect(0, 180, 210) + "</checkbox></item>";
  m += "<item>" + rect(1) + arrows(1) +
       "<type>1</type><stat>0</stat><texture>data/sizes.png</texture><values>"
       "<size><width>640</width><height>480</height></size><size><width>800</width><height>600</height></size>"
       "<size><width>1024</width><height>768</height></size><size><width>1280</width><height>960</height></size>"
       "</values><roller><top>50</top><bottom>76</bottom><left>120</left><right>200</right><delta>32</delta>"
       "</roller></item>";
  m += "<item>" + rect(2) +
       "<type>2</type><stat>4</stat><max>4</max><texture>data/bar.png</texture><slider>"
       "<top>84</top><bottom>100</bottom><left>100</left><right>200</right></slider></item>";
  m += "<item>" + rect(3) +
       "<type>2</type><stat>7</stat><max>-1</max><delta>50</delta><values><v/><v/><v/></values>"
       "<slider><top>114</top><bottom>130</bottom><left>100</left><right>200</right></slider></item>";
  m += "<item>" + rect(4) + "<type>2</type><stat>1</stat><max>8</max><delta>16</delta></item>";
  m += "<item>" + rect(5) + "<type>3</type><stat>6</stat></item>";
  m += "<item>" + rect(6) + "<action>3</action><value>0</value></item>";
  m += "</controls></page>";

  m += "<page><background>data/p3.png</background><highlight>data/p3h.png</highlight><width>256</width><controls>";
  m += "<item>" + rect(0) + "<type>4</type><key>0</key></item>";
  m += "<item>" + rect(1) + "<type>4</type><key>5</key></item>";
  m += "<item>" + rect(2) + "<action>3</action><value>0</value></item>";
  m += "<item>" + rect(3) + "<type>4</type><key>20</key></item>";
  m += "</controls><show><type>2</type><col>150</col></show></page>";

  m += "<page><background>data/p4.png</background><highlight>data/p4h.png</highlight><width>256</width><controls>";
  m += "<item>" + rect(0) + "<type>5</type></item>";
  m += "<item>" + rect(1) + "<action>3</action><value>9</value></item>";
  m += "<item>" + rect(2) + "<type>1</type><stat>12</stat><values><v/><v/></values></item>";
  m += "<item>" + rect(3) + "<action>3</action><value>0</value></item>";
  m += "<item>" + rect(4) + "<action>5</action></item>";
  m += "</controls><show><type>1</type></show></page>";
  m += "</menu>";
  return m;
}

// A stand-in for xdg-open on PATH that records its arguments, one a line.
class OpenerOnPath {
 public:
  explicit OpenerOnPath(const std::string& folder) : record_(folder + "/opened.txt") {
    std::filesystem::create_directories(folder + "/bin");
    const std::string script = folder + "/bin/xdg-open";
    testing_support::writeFile(script, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + record_ + ".part\"\nmv \"" +
                                           record_ + ".part\" \"" + record_ + "\"\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    oldPath_ = path ? path : "";
    setenv("PATH", (folder + "/bin:" + oldPath_).c_str(), 1);
  }
  ~OpenerOnPath() { setenv("PATH", oldPath_.c_str(), 1); }
  // What the opener was given, once it has run (empty after 5 s without it).
  std::string arguments() const {
    for (int i = 0; i < 500 && !testing_support::fileExists(record_); ++i) usleep(10000);
    return testing_support::readFile(record_);
  }

 private:
  std::string record_;
  std::string oldPath_;
};

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The game's own data beside the fixture's menu, so the rest of the World loads as in the game.
    std::filesystem::create_directories(dir_.file("data"));
    const std::filesystem::path gameData = std::filesystem::path(testing_support::sourceDir()) / "data";
    for (const auto& entry : std::filesystem::directory_iterator(gameData)) {
      const std::string name = entry.path().filename().string();
      if (name == "menu.xml" || name == "scoreserver.txt") continue;
      std::filesystem::create_symlink(std::filesystem::absolute(entry.path()), dir_.file("data/" + name));
    }
    testing_support::writeFile(dir_.file("data/menu.xml"), fixtureMenu());
    cwd_ = std::make_unique<testing_support::ScopedWorkingDirectory>(dir_.path());
    Controls::instance();
    world_ = &World::instance();
    ASSERT_EQ(world_->menuDefinition().pageCount(), 5);
    // The pointer rests in the window's top-left corner, off the cube.
    restAt(0, 0);
  }
  void TearDown() override {
    World::destroy();
    Controls::destroy();
    TextureStore::destroy();
    cwd_.reset();
  }

  World& world() { return *world_; }
  Controls& controls() { return Controls::instance(); }

  // Picture pixel of page point (x, y) on the front face, for the picture height in force.
  int pixelX(float x) {
    const double h = controls().pictureHeight;
    return static_cast<int>(std::lround(0.24 * h + 0.63 * h * x / 256.0));
  }
  int pixelY(float y) {
    const double h = controls().pictureHeight;
    return static_cast<int>(std::lround(0.14 * h + 0.63 * h * y / 256.0));
  }
  // Page point at the middle of row `row` (x defaults to the item's middle).
  static float rowY(int row) { return 33.0f + 30.0f * static_cast<float>(row); }

  void restAt(int px, int py) {
    controls().pointerX = controls().previousPointerX = px;
    controls().pointerY = controls().previousPointerY = py;
  }
  void restOn(float x, float y) { restAt(pixelX(x), pixelY(y)); }
  // The pointer arrives at (x, y) in this frame.
  void moveOn(float x, float y) {
    controls().previousPointerX = controls().pointerX;
    controls().previousPointerY = controls().pointerY;
    controls().pointerX = pixelX(x);
    controls().pointerY = pixelY(y);
    if (controls().pointerX == controls().previousPointerX && controls().pointerY == controls().previousPointerY)
      controls().previousPointerX += 1;
  }

  // One frame of the game loop's logic; true when the program is to end.
  bool frame(float dt = 1.0f) {
    const bool quit = world().updateFrame(dt);
    controls().leftReleased = 0;
    controls().previousPointerX = controls().pointerX;
    controls().previousPointerY = controls().pointerY;
    return quit;
  }
  // Frames until the input pause after an action has run out.
  void settle() {
    for (int i = 0; i < 100 && world().inputCooldown > 0.0f; ++i) frame();
  }
  void showPage(int page) {
    world().sourcePage = world().targetPage = page;
    world().turnProgress = 1.0f;
    world().selectedItem = 0;
  }
  void releaseAll() {
    for (uint8_t& h : controls().held) h = 0;
  }
  // Holds an action for one frame, then lets go and waits out the pause.
  bool press(int action) {
    controls().held[action] = 1;
    const bool quit = frame();
    controls().held[action] = 0;
    settle();
    return quit;
  }
  // Activates item `item` of the shown page with the right (+1) or left (-1)
  // key in one frame; `step` also waits out the pause that follows.
  bool activate(int item, int direction) {
    settle();
    world().selectedItem = item;
    const int action = direction > 0 ? kActionRight : kActionLeft;
    controls().held[action] = 1;
    const bool quit = frame();
    controls().held[action] = 0;
    return quit;
  }
  void step(int item, int direction) {
    activate(item, direction);
    settle();
  }

  testing_support::TempDir dir_;
  std::unique_ptr<testing_support::ScopedWorkingDirectory> cwd_;
  World* world_ = nullptr;
};

}  // namespace menu_testing
