/*
 * Runs whole starts, saves and shut-downs of a World against a user.xml in a temporary folder and
 * compares the file and the values in memory. Each test writes a file, or none, calls start() to
 * load it, then looks at World, Controls and the file as saved again. Because a World saves both
 * at start and when destroyed, an old World must be gone before a test writes its next input. The
 * last test swaps in failing file operations to see that an incomplete save leaves the old file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "input/Controls.h"
#include "menu/MenuDefinition.h"
#include "menu/World.h"
#include "platform/AtomicFile.h"
#include "render/TextureStore.h"
#include "support/TestSupport.h"

using testing_support::readFile;
using testing_support::ScopedWorkingDirectory;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// The exact text of a first save, compared byte for byte, so element order, tabs and the final
// newline all count. The sixteen keys stand in binding order: 119 is bindings[0], 115 is
// bindings[1].
const char* const kDefaultSettings =
    "<settings>\n"
    "\t<gfx>\n"
    "\t\t<option>0</option>\n"
    "\t\t<width>640</width>\n"
    "\t\t<height>480</height>\n"
    "\t\t<fullscreen>0</fullscreen>\n"
    "\t\t<antialias>0</antialias>\n"
    "\t\t<gamma>10</gamma>\n"
    "\t\t<background>1</background>\n"
    "\t\t<cellshade>0</cellshade>\n"
    "\t</gfx>\n"
    "\t<sfx>\n"
    "\t\t<volumeoption>8</volumeoption>\n"
    "\t\t<volume>64</volume>\n"
    "\t\t<mutesfx>0</mutesfx>\n"
    "\t\t<mutemusic>0</mutemusic>\n"
    "\t</sfx>\n"
    "\t<controls>\n"
    "\t\t<mouse>\n"
    "\t\t\t<option>10</option>\n"
    "\t\t\t<sensitivity>300</sensitivity>\n"
    "\t\t\t<snappause>250</snappause>\n"
    "\t\t</mouse>\n"
    "\t\t<keys>\n"
    "\t\t\t<key>119</key>\n\t\t\t<key>115</key>\n\t\t\t<key>97</key>\n\t\t\t<key>100</key>\n"
    "\t\t\t<key>113</key>\n\t\t\t<key>101</key>\n\t\t\t<key>32</key>\n\t\t\t<key>13</key>\n"
    "\t\t\t<key>273</key>\n\t\t\t<key>274</key>\n\t\t\t<key>276</key>\n\t\t\t<key>275</key>\n"
    "\t\t\t<key>282</key>\n\t\t\t<key>19</key>\n\t\t\t<key>271</key>\n\t\t\t<key>308</key>\n"
    "\t\t</keys>\n"
    "\t</controls>\n"
    "</settings>\n";

// A World built in an empty temporary folder: no data, only user.xml matters.
class SettingsTest : public ::testing::Test {
 protected:
  // The tests name user.xml and data by relative paths, so the working directory must be the
  // temporary folder before a World starts.
  void SetUp() override { cwd_ = std::make_unique<ScopedWorkingDirectory>(dir_.path()); }
  // World goes first, while the temporary folder is still the working directory: its last save
  // writes user.xml there and still needs Controls for the sensitivity.
  void TearDown() override {
    World::destroy();
    Controls::destroy();
    TextureStore::destroy();
    cwd_.reset();
  }
  // Imitates a fresh run of the program. The old World saves before its Controls go, and new
  // Controls bring back the default bindings, so nothing in memory leaks from one run to the next.
  // References from an earlier start() are dead after this call.
  World& start() {
    World::destroy();
    Controls::destroy();
    Controls::instance();
    return World::instance();
  }
  // Declared before cwd_, so it is destroyed after it and the folder outlives its use as working
  // directory.
  TempDir dir_;
  std::unique_ptr<ScopedWorkingDirectory> cwd_;
};

TEST_F(SettingsTest, FirstStartWritesTheDefaultFileAndASecondStartReadsItBack) {
  World& first = start();
  const std::string written = readFile("user.xml");
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 43);
  EXPECT_EQ(written, kDefaultSettings);
  EXPECT_EQ(first.celShading, 0);
  EXPECT_EQ(first.state, GameState::Menu);

  World& second = start();
  // These values come through the file: start() has destroyed the first World and its Controls.
  // The stored 300 becomes a sensitivity of 3.0, a hundredth of the number in the file.
  EXPECT_EQ(second.settings().width(), 640);
  EXPECT_EQ(second.settings().option(mouseOption), 10);
  EXPECT_FLOAT_EQ(Controls::instance().sensitivity, 3.0f);
  EXPECT_EQ(readFile("user.xml"), kDefaultSettings);
}

// Every value away from its default, so a value read into the wrong place or
// written from the wrong one shows as a changed byte.
const char* const kChangedSettings =
    "<settings>\n"
    "\t<gfx>\n"
    "\t\t<option>2</option>\n"
    "\t\t<width>1024</width>\n"
    "\t\t<height>768</height>\n"
    "\t\t<fullscreen>1</fullscreen>\n"
    "\t\t<antialias>1</antialias>\n"
    "\t\t<gamma>14</gamma>\n"
    "\t\t<background>0</background>\n"
    "\t\t<cellshade>1</cellshade>\n"
    "\t</gfx>\n"
    "\t<sfx>\n"
    "\t\t<volumeoption>5</volumeoption>\n"
    "\t\t<volume>40</volume>\n"
    "\t\t<mutesfx>1</mutesfx>\n"
    "\t\t<mutemusic>1</mutemusic>\n"
    "\t</sfx>\n"
    "\t<controls>\n"
    "\t\t<mouse>\n"
    "\t\t\t<option>7</option>\n"
    "\t\t\t<sensitivity>210</sensitivity>\n"
    "\t\t\t<snappause>400</snappause>\n"
    "\t\t</mouse>\n"
    "\t\t<keys>\n"
    "\t\t\t<key>105</key>\n\t\t\t<key>107</key>\n\t\t\t<key>106</key>\n\t\t\t<key>108</key>\n"
    "\t\t\t<key>117</key>\n\t\t\t<key>111</key>\n\t\t\t<key>98</key>\n\t\t\t<key>271</key>\n"
    "\t\t\t<key>264</key>\n\t\t\t<key>258</key>\n\t\t\t<key>260</key>\n\t\t\t<key>262</key>\n"
    "\t\t\t<key>283</key>\n\t\t\t<key>112</key>\n\t\t\t<key>13</key>\n\t\t\t<key>306</key>\n"
    "\t\t</keys>\n"
    "\t</controls>\n"
    "</settings>\n";

TEST_F(SettingsTest, AFileIsWrittenBackByteForByteAtStartAtALaterSaveAndAtTheNextStart) {
  for (const char* file : {kDefaultSettings, kChangedSettings}) {
    SCOPED_TRACE(file == kDefaultSettings ? "the default file" : "a changed file");
    // The World left from the previous round would otherwise be destroyed inside start(), and its
    // save would replace the text written on the next line.
    World::destroy();
    writeFile("user.xml", file);
    World& world = start();
    EXPECT_EQ(readFile("user.xml"), file) << "the save at start";
    world.saveSettings();
    EXPECT_EQ(readFile("user.xml"), file) << "a later save";
    World::destroy();
    EXPECT_EQ(readFile("user.xml"), file) << "the save at shut-down";
    start();
    EXPECT_EQ(readFile("user.xml"), file) << "the next start";
  }
}

TEST_F(SettingsTest, StoredValuesAreReadAndWrittenBack) {
  // Gives only some elements, and a root that is not called settings. The first two keys, 0 and
  // -5, are no usable bindings, and only three of sixteen are present.
  writeFile("user.xml",
            "<config><gfx><width>800</width><height>600</height><fullscreen>1</fullscreen>"
            "<cellshade>1</cellshade></gfx><sfx><mutesfx>2</mutesfx><mutemusic>1</mutemusic></sfx>"
            "<controls><mouse><sensitivity>250</sensitivity><snappause>400</snappause></mouse>"
            "<keys><key>0</key><key>-5</key><key>120</key></keys></controls></config>");
  World& world = start();
  const Controls& controls = Controls::instance();
  EXPECT_EQ(world.settings().width(), 800);  // a root of another name is still read
  EXPECT_EQ(world.settings().height(), 600);
  EXPECT_EQ(world.settings().fullscreen(), 1);
  EXPECT_EQ(world.settings().option(fullscreenOption), 1);
  EXPECT_EQ(world.celShading, 1);
  // The file stores muting and the audio object reports sound being on, so the sense is reversed;
  // any nonzero mute, here 2, reads as off.
  EXPECT_EQ(world.audio().sfxOn(), 0);
  EXPECT_EQ(world.audio().musicOn(), 0);
  EXPECT_FLOAT_EQ(controls.sensitivity, 2.5f);
  EXPECT_EQ(controls.snapPause, 400);
  // Slots 0 and 1 keep their defaults because 0 and -5 are passed over without shifting the list:
  // 120 still lands in slot 2. Slot 3 has no key in the file and keeps 100.
  EXPECT_EQ(controls.bindings[0], 119);
  EXPECT_EQ(controls.bindings[1], 115);
  EXPECT_EQ(controls.bindings[2], 120);
  EXPECT_EQ(controls.bindings[3], 100);
  const std::string saved = readFile("user.xml");
  EXPECT_NE(saved.find("\t\t\t<sensitivity>250</sensitivity>\n"), std::string::npos);
  EXPECT_NE(saved.find("\t\t<width>800</width>\n"), std::string::npos);
  EXPECT_NE(saved.find("\t\t\t<key>120</key>\n"), std::string::npos);
}

TEST_F(SettingsTest, ASensitivityOfZeroOrLessIsReadAsTheMouseSlidersSmallestStep) {
  struct Case {
    const char* stored;
    bool menuHasSlider;
    // With the slider below, the smallest step is 1 * 30 = 30 in the file, a sensitivity of 0.3.
    // The stored 30 is that same step and shows that a valid value passes unchanged.
    float expected;
  } cases[] = {
      {"0", true, 0.3f},
      {"-300", true, 0.3f},
      {"0", false, 3.0f},  // no slider to take a step from: the usual sensitivity
      {"30", true, 0.3f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stored << (c.menuHasSlider ? " with" : " without") << " a mouse slider");
    World::destroy();  // it saves its settings on the way out
    // Clears the menu of the case before, so that a case without a slider really starts without
    // one.
    std::filesystem::remove_all("data");
    if (c.menuHasSlider) {
      std::filesystem::create_directory("data");
      writeFile("data/menu.xml",
                "<menu><page><width>256</width><controls><item><type>2</type><stat>7</stat><max>20</max>"
                "<delta>30</delta></item></controls></page></menu>");
    }
    writeFile("user.xml", std::string("<settings><controls><mouse><sensitivity>") + c.stored +
                              "</sensitivity></mouse></controls></settings>");
    start();
    EXPECT_FLOAT_EQ(Controls::instance().sensitivity, c.expected);
  }
}

TEST_F(SettingsTest, SensitivitiesAcrossTheSlidersRangeComeBackAfterAStartAndASave) {
  // The game's mouse slider: 20 steps of 30, that is sensitivities 0.3 to 6.0.
  MenuItem slider;
  slider.type = ItemType::Slider;
  slider.stat = mouseOption;
  slider.max = 20;
  slider.delta = 30;
  // Values between or beyond the slider's steps must not be pulled onto a step: 29 stays 29 and
  // 1000 stays 1000, though the slider ends at 600.
  std::vector<int32_t> stored = {1, 29, 250, 301, 599, 1000};  // and values typed into the file
  for (int32_t step = 1; step <= slider.max; ++step) stored.push_back(step * slider.delta);
  for (const int32_t value : stored) {
    SCOPED_TRACE(testing::Message() << "stored " << value);
    const std::string line = "\t\t\t<sensitivity>" + std::to_string(value) + "</sensitivity>\n";
    World::destroy();  // it saves its settings on the way out
    writeFile("user.xml", "<settings><controls><mouse><sensitivity>" + std::to_string(value) +
                              "</sensitivity></mouse></controls></settings>");
    World& world = start();
    // The sensitivity is held as a float, hence the tolerance here; the saved line must still be
    // the exact integer, so a conversion that turned 29 into 28 on the way back would fail below.
    EXPECT_NEAR(Controls::instance().sensitivity, static_cast<float>(value) * 0.01f, 1e-5f);
    EXPECT_NE(readFile("user.xml").find(line), std::string::npos) << "the save at start";
    world.saveSettings();
    EXPECT_NE(readFile("user.xml").find(line), std::string::npos) << "a later save";
  }
  // Set from the slider, the sensitivity is saved as the step it stands on.
  World& world = start();
  for (int32_t step = 1; step <= slider.max; ++step) {
    // Sets the live value in Controls directly, which is where the save takes it from. Step 7, for
    // example, must be saved as 7 * 30 = 210.
    Controls::instance().sensitivity = mouseSensitivity(slider, step);
    world.saveSettings();
    EXPECT_NE(
        readFile("user.xml").find("\t\t\t<sensitivity>" + std::to_string(step * slider.delta) + "</sensitivity>\n"),
        std::string::npos)
        << "slider step " << step;
  }
}

TEST_F(SettingsTest, NonNumericTextGivesZeroNotTheDefault) {
  writeFile("user.xml", "<settings><gfx><width>abc</width></gfx></settings>");
  // An element that is present but unreadable counts as given, so the default of 640 does not step
  // in.
  EXPECT_EQ(start().settings().width(), 0);
}

TEST_F(SettingsTest, MalformedFileGivesDefaultsAndIsRewritten) {
  writeFile("user.xml", "<settings><gfx><width>800</width></gfx>");  // never closed
  World& world = start();
  // The width of 800 is complete in itself but is dropped with the rest: a file that does not
  // parse gives no values at all, and the save at start replaces it.
  EXPECT_EQ(world.settings().width(), 640);
  EXPECT_EQ(readFile("user.xml"), kDefaultSettings);
}

TEST_F(SettingsTest, OnlySixteenKeysAreRead) {
  std::string keys;
  for (int i = 0; i < 40; ++i) keys += "<key>" + std::to_string(500 + i) + "</key>";
  writeFile("user.xml", "<settings><controls><keys>" + keys + "</keys></controls></settings>");
  start();
  // The keys run from 500 to 539, so the sixteenth, in the last slot, is 515; 516 must neither be
  // stored nor saved again.
  EXPECT_EQ(Controls::instance().bindings[15], 515);
  const std::string saved = readFile("user.xml");
  EXPECT_EQ(saved.find("<key>516</key>"), std::string::npos);
}

// Each step of the replacement failing in turn leaves the old file whole.
int failOpen(const char*, int, int) { return -1; }
// Fails at once with the error of a full disk, before a single byte is written.
long failWrite(int, const void*, unsigned long) {
  errno = ENOSPC;
  return -1;
}
// The flag is static, so only the first call in the process writes its half; every later call,
// including those of later saves, fails with nothing written.
long shortWrite(int fd, const void* data, unsigned long size) {
  // Writes half, then the disk is full.
  static bool wrote = false;
  if (!wrote) {
    wrote = true;
    return platform::systemFileOps().write(fd, data, size / 2);
  }
  errno = ENOSPC;
  return -1;
}
int failFsync(int) { return -1; }
int failRename(const char*, const char*) { return -1; }

TEST_F(SettingsTest, ASaveThatCannotCompleteLeavesTheOldFile) {
  const std::string old = "<settings><gfx><width>1024</width><height>768</height></gfx></settings>";
  struct Fault {
    const char* step;
    platform::FileOps ops;
  };
  // Each fault starts as a copy of the real operations with one function replaced, so the other
  // steps run for real.
  platform::FileOps base = platform::systemFileOps();
  std::vector<Fault> faults;
  faults.push_back({"open", base});
  faults.back().ops.open = failOpen;
  faults.push_back({"write", base});
  faults.back().ops.write = failWrite;
  faults.push_back({"short write", base});
  faults.back().ops.write = shortWrite;
  faults.push_back({"fsync", base});
  faults.back().ops.fsync = failFsync;
  faults.push_back({"rename", base});
  faults.back().ops.rename = failRename;
  for (const Fault& fault : faults) {
    writeFile("user.xml", old);
    // Must come before start(), which destroys the World of the previous fault: its shut-down save
    // then fails too and cannot put its width of 320 over the old text. The operations are passed
    // by pointer, and the vector keeps them alive until they are reset below.
    platform::setFileOpsForTests(&fault.ops);
    World& world = start();
    // Makes memory differ from the file, 320 against 1024, so a save that got through would be
    // seen.
    world.settings().setWindowSize(320, world.settings().height());
    world.saveSettings();
    platform::setFileOpsForTests(nullptr);
    EXPECT_EQ(readFile("user.xml"), old) << fault.step;
    EXPECT_EQ(world.settings().width(), 320) << fault.step;  // memory keeps the new value
    // Whichever step failed, the temporary file must not stay behind beside the old one.
    EXPECT_FALSE(testing_support::fileExists("user.xml.tmp")) << fault.step;
  }
}

}  // namespace
