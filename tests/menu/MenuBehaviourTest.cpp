#include <SDL/SDL_mixer.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "MenuFixture.h"
#include "menu/MenuLayout.h"
#include "platform/Log.h"
#include "render/ShapeLibrary.h"
#include "support/GameAccess.h"
#include "support/TestSupport.h"

using testing_support::readFile;
using testing_support::writeFile;

namespace menu_testing {
namespace {

bool sameOrientation(const Quaternion& a, const Quaternion& b) {
  // q and -q are the same turn.
  const float dot = a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
  return std::fabs(std::fabs(dot) - 1.0f) < 1e-5f;
}

// ---- navigation and the input pause ----

TEST_F(MenuTest, HoldingAMoveKeyStepsOncePerTenUnitsAndWraps) {
  struct Case {
    int action;
    std::vector<int> expected;  // selection after frames 1, 11, 21, 31, 41
  };
  const Case cases[] = {{kActionDown, {1, 2, 3, 0, 1}},
                        {kActionTurnXMinus, {1, 2, 3, 0, 1}},
                        {kActionUp, {3, 2, 1, 0, 3}},
                        {kActionTurnXPlus, {3, 2, 1, 0, 3}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    showPage(0);
    world().inputCooldown = 0.0f;
    controls().held[c.action] = 1;
    std::vector<int> seen;
    for (int f = 1; f <= 41; ++f) {
      const int before = world().selectedItem;
      frame();
      if (world().selectedItem != before) seen.push_back(world().selectedItem);
      if ((f - 1) % 10 != 0) {
        EXPECT_EQ(world().selectedItem, before) << "frame " << f;
      }
    }
    releaseAll();
    EXPECT_EQ(seen, c.expected);
  }
}

TEST_F(MenuTest, AnActionPausesInputWhileTheTurnAndTheClockGoOn) {
  showPage(0);
  world().selectedItem = 1;  // GotoPage 2
  controls().held[kActionConfirm] = 1;
  frame();
  controls().held[kActionConfirm] = 0;
  EXPECT_EQ(world().targetPage, 2);
  EXPECT_EQ(world().inputCooldown, 10.0f);

  // Keys held through the pause do nothing, while the cube keeps turning.
  controls().held[kActionDown] = 1;
  for (int f = 1; f <= 9; ++f) {
    frame();
    EXPECT_EQ(world().selectedItem, 0);
    EXPECT_NEAR(world().turnProgress, 0.05f * static_cast<float>(f), 1e-5f);
  }
  frame();
  EXPECT_EQ(world().selectedItem, 1) << "the tenth unit after the action takes input again";
  releaseAll();

  // The turn ends after 20 units (0.4 s) facing page 2.
  for (int f = 0; f < 10; ++f) frame();
  EXPECT_EQ(world().sourcePage, 2);
  EXPECT_EQ(world().turnProgress, 1.0f);
  EXPECT_TRUE(sameOrientation(world().menuOrientation, quatConjugate(pageOrientation(2))));

  // The clock counts whole units through a pause too.
  world().selectedItem = 0;
  press(kActionConfirm);  // the checkbox: no turn
  const int ticks = world().menuTicks;
  world().inputCooldown = 10.0f;
  for (int f = 0; f < 5; ++f) frame(1.5f);
  EXPECT_GE(world().menuTicks, ticks + 4);
}

// ---- the pointer ----

TEST_F(MenuTest, AClickActivatesTheSelectedItemOrTheOneThePointerJustReached) {
  showPage(2);
  const float checkboxRow = rowY(0);
  // Resting on the selected checkbox item.
  restOn(128, checkboxRow);
  controls().leftReleased = 1;
  frame();
  EXPECT_EQ(world().settings().option(backgroundOption), 0);
  settle();

  // Arriving on another item in the frame of the release activates that one.
  moveOn(100, rowY(5));
  world().multisampleAvailable = 1;
  controls().leftReleased = 1;
  frame();
  EXPECT_EQ(world().selectedItem, 5);
  EXPECT_EQ(world().settings().option(antialiasOption), 1);
  settle();

  // A click beside every item does nothing.
  world().selectedItem = 0;
  restAt(2, 2);
  controls().leftReleased = 1;
  frame();
  EXPECT_EQ(world().settings().option(backgroundOption), 0);
  EXPECT_EQ(world().inputCooldown, 0.0f);
}

// Full screen draws the menu in a picture of the screen's height, whatever
// the window setting: the pointer finds each item where it is drawn there.
TEST_F(MenuTest, ThePointerPicksTheItemDrawnUnderItInAPictureOfAnyHeight) {
  showPage(2);
  ASSERT_EQ(world().settings().height(), 480) << "the window setting stays that of a 640 x 480 window";
  for (const int32_t pictureHeight : {480, 1080, 960, 600}) {
    SCOPED_TRACE(pictureHeight);
    controls().setPicture(0, 0, pictureHeight);
    for (const int row : {6, 0, 3}) {
      moveOn(128, rowY(row));
      frame();
      EXPECT_EQ(world().selectedItem, row);
      settle();
    }
    // Just past the face's right edge is no item.
    world().selectedItem = 0;
    moveOn(260, rowY(4));
    frame();
    EXPECT_EQ(world().selectedItem, 0);
  }
}

TEST_F(MenuTest, AfterAKeyMovedTheSelectionAClickWaitsForThePointerToMove) {
  showPage(2);
  restOn(128, rowY(0));
  press(kActionDown);
  EXPECT_EQ(world().selectedItem, 1);

  controls().leftReleased = 1;
  frame();
  EXPECT_EQ(world().selectedItem, 1);
  EXPECT_EQ(world().settings().option(backgroundOption), 1) << "the resting pointer's item was not selected";

  moveOn(129, rowY(0));
  controls().leftReleased = 1;
  frame();
  EXPECT_EQ(world().selectedItem, 0);
  EXPECT_EQ(world().settings().option(backgroundOption), 0);
}

TEST_F(MenuTest, ANewWindowUnderTheRestingPointerKeepsTheSelection) {
  showPage(2);
  InputSample sample;
  sample.pointerX = sample.pointerY = 2;  // off the cube
  controls().update(sample);
  world().updateFrame(1.0f);
  EXPECT_EQ(world().selectedItem, 0);

  // A new window: the pointer did not move, but it now lies on item 3 of the page.
  controls().restoreCursor();
  sample.pointerX = pixelX(128);
  sample.pointerY = pixelY(rowY(3));
  controls().update(sample);
  world().updateFrame(1.0f);
  EXPECT_EQ(world().selectedItem, 0) << "the mode change alone moved the selection";

  sample.pointerX += 1;  // the player moves it
  controls().update(sample);
  world().updateFrame(1.0f);
  EXPECT_EQ(world().selectedItem, 3);
}

TEST_F(MenuTest, ArrowsStepTheValueDownAndUp) {
  showPage(2);
  world().settings().setOption(resolutionOption, 1);
  moveOn(20, rowY(1));  // onto the left arrow of the window-size roller
  frame();
  EXPECT_EQ(world().selectedItem, 1);
  EXPECT_EQ(world().hoveredPart, 1);
  controls().leftReleased = 1;
  frame();
  EXPECT_EQ(world().settings().option(resolutionOption), 0);
  EXPECT_EQ(world().settings().width(), 640);
  settle();

  // The right key steps up whatever the pointer rests on.
  press(kActionRight);
  EXPECT_EQ(world().settings().option(resolutionOption), 1);
  EXPECT_EQ(world().settings().width(), 800);
  EXPECT_EQ(world().settings().height(), 600);

  moveOn(230, rowY(1));
  frame();
  EXPECT_EQ(world().hoveredPart, 2);
  controls().leftReleased = 1;
  frame();
  EXPECT_EQ(world().settings().option(resolutionOption), 2);
  EXPECT_EQ(world().settings().width(), 1024);
}

// ---- values and their effects ----

TEST_F(MenuTest, ValuesStepAndWrapAndTakeEffect) {
  struct Case {
    const char* what;
    int item, stat, start, direction, expected;
  };
  const Case cases[] = {
      {"checkbox off", 0, backgroundOption, 1, +1, 0},
      {"checkbox on", 0, backgroundOption, 0, +1, 1},
      {"checkbox left", 0, backgroundOption, 0, -1, 1},
      {"roller of four wraps up", 1, resolutionOption, 3, +1, 0},
      {"roller of four wraps down", 1, resolutionOption, 0, -1, 3},
      {"slider max 4 reaches 4", 2, scoreDifficulty, 3, +1, 4},
      {"slider max 4 stops at 4", 2, scoreDifficulty, 4, +1, 4},
      {"slider stops at 0", 2, scoreDifficulty, 0, -1, 0},
      {"slider steps down", 2, scoreDifficulty, 4, -1, 3},
      {"slider above its max comes back to it", 2, scoreDifficulty, 57, -1, 4},
      {"slider below 0 comes back to 0", 2, scoreDifficulty, -3, +1, 0},
      {"slider max -1 stops at 0", 3, mouseOption, 0, -1, 0},
      {"slider max -1 counts its values", 3, mouseOption, 1, +1, 2},
      {"slider max -1 stops at its last value", 3, mouseOption, 2, +1, 2},
      {"out-of-range value comes back", 1, resolutionOption, 57, +1, 2},
  };
  showPage(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    world().settings().setOption(c.stat, c.start);
    step(c.item, c.direction);
    EXPECT_EQ(world().settings().option(c.stat), c.expected);
  }
  EXPECT_EQ(world().settings().width(), 1024);  // the last case chose size 2
  EXPECT_EQ(world().settings().height(), 768);
  EXPECT_FLOAT_EQ(controls().sensitivity, 2 * 50 * 0.01f);  // mouse value 2 of the last mouse case
  // At the mouse slider's lowest value the mouse still turns the cube, by the smallest step.
  world().settings().setOption(mouseOption, 1);
  step(3, -1);
  EXPECT_EQ(world().settings().option(mouseOption), 0);
  EXPECT_FLOAT_EQ(controls().sensitivity, 50 * 0.01f);

  world().settings().setOption(volumeOption, 7);
  step(4, +1);
  EXPECT_EQ(world().settings().option(volumeOption), 8);
  EXPECT_EQ(world().audio().volume(), 128);
  // The loudest stays loudest, and below silence is silence: never the other end.
  step(4, +1);
  EXPECT_EQ(world().settings().option(volumeOption), 8);
  EXPECT_EQ(world().audio().volume(), 128);
  world().settings().setOption(volumeOption, 1);
  step(4, -1);
  step(4, -1);
  EXPECT_EQ(world().settings().option(volumeOption), 0);
  EXPECT_EQ(world().audio().volume(), 0);
}

TEST_F(MenuTest, TheWindowSizeRollerStepsOverSizesLargerThanTheDesktop) {
  struct Case {
    const char* what;
    int32_t desktopWidth, desktopHeight, start, direction, expected;
  };
  // The fixture's sizes: 640 x 480, 800 x 600, 1024 x 768, 1280 x 960.
  const Case cases[] = {
      {"up past the two larger sizes", 1024, 768, 2, +1, 0}, {"down past them", 1024, 768, 0, -1, 2},
      {"too tall is too large", 1280, 800, 2, +1, 0},        {"the desktop's own size fits", 1280, 960, 2, +1, 3},
      {"an unknown desktop limits nothing", 0, 0, 2, +1, 3}, {"nothing fits: the size stays", 600, 400, 1, +1, 1},
  };
  showPage(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    world().desktopWidth = c.desktopWidth;
    world().desktopHeight = c.desktopHeight;
    world().settings().setOption(resolutionOption, c.start);
    world().settings().setWindowSize(800, 600);
    step(1, c.direction);
    EXPECT_EQ(world().settings().option(resolutionOption), c.expected);
    const int32_t widths[] = {640, 800, 1024, 1280};
    EXPECT_EQ(world().settings().width(), widths[c.expected]);
  }
}

TEST_F(MenuTest, AntialiasNeedsMultisampling) {
  showPage(2);
  world().multisampleAvailable = 0;
  step(5, +1);
  EXPECT_EQ(world().settings().option(antialiasOption), 0);
  EXPECT_EQ(world().settings().antialias(), 0);

  world().multisampleAvailable = 1;
  step(5, +1);
  EXPECT_EQ(world().settings().option(antialiasOption), 1);
  EXPECT_EQ(world().settings().antialias(), 1);
}

TEST_F(MenuTest, OutOfRangeTargetsAreNeverFollowed) {
  showPage(4);
  const auto options = [this] {
    std::vector<int32_t> values(kOptionCount);
    for (int i = 0; i < kOptionCount; ++i) values[static_cast<size_t>(i)] = world().settings().option(i);
    return values;
  };
  const std::vector<int32_t> optionsBefore = options();

  step(1, +1);  // GotoPage 9
  EXPECT_EQ(world().targetPage, 4);
  EXPECT_EQ(world().sourcePage, 4);

  step(2, +1);  // a roller of stat 12
  EXPECT_EQ(options(), optionsBefore);

  // A key item for binding 20 waits and takes the key, but binds nothing.
  showPage(3);
  int32_t bindings[kActionCount];
  std::copy(std::begin(controls().bindings), std::end(controls().bindings), bindings);
  step(3, +1);
  EXPECT_EQ(world().waitingForKey, 1);
  controls().lastKey = 286;
  controls().keyPressed = 1;
  frame();
  EXPECT_EQ(world().waitingForKey, 0);
  EXPECT_TRUE(std::equal(std::begin(bindings), std::end(bindings), std::begin(controls().bindings)));
}

// ---- key rebinding ----

TEST_F(MenuTest, AKeyItemBindsTheNextKeyAndSavesAtOnce) {
  showPage(3);
  world().selectedItem = 1;   // binding 5
  controls().keyPressed = 1;  // a stale press from before must not count
  controls().lastKey = 13;
  controls().held[kActionConfirm] = 1;
  frame();
  controls().held[kActionConfirm] = 0;
  EXPECT_EQ(world().waitingForKey, 1);
  EXPECT_EQ(controls().keyPressed, 0);
  settle();
  EXPECT_EQ(world().waitingForKey, 1);
  EXPECT_EQ(controls().bindings[5], 101);

  controls().lastKey = 286;  // F5
  controls().keyPressed = 1;
  frame();
  EXPECT_EQ(controls().bindings[5], 286);
  EXPECT_EQ(world().waitingForKey, 0);
  EXPECT_EQ(world().inputCooldown, 10.0f);
  const std::string saved = readFile("user.xml");
  EXPECT_NE(saved.find("\t\t\t<key>113</key>\n\t\t\t<key>286</key>\n\t\t\t<key>32</key>\n"), std::string::npos);

  // The pause after binding: a held move key waits ten units.
  controls().held[kActionDown] = 1;
  for (int f = 0; f < 9; ++f) {
    frame();
    EXPECT_EQ(world().selectedItem, 1);
  }
  frame();
  EXPECT_EQ(world().selectedItem, 2);
}

TEST_F(MenuTest, AKeyTakenFromAnotherActionSwapsTheirKeys) {
  showPage(3);
  world().selectedItem = 1;  // binding 5, e
  press(kActionConfirm);
  ASSERT_EQ(world().waitingForKey, 1);
  controls().lastKey = 'w';  // binding 0's key
  controls().keyPressed = 1;
  frame();
  EXPECT_EQ(controls().bindings[5], 'w');
  EXPECT_EQ(controls().bindings[0], 'e');
  // Both items show their new keys in the same frame.
  const std::vector<MenuText> texts = menuOverlayTexts(world(), world().menuDefinition());
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, "e");
  EXPECT_EQ(texts[1].text, "w");
  EXPECT_NE(readFile("user.xml").find("\t\t\t<key>101</key>\n\t\t\t<key>115</key>"), std::string::npos);

  // A binding given its own key again changes nothing.
  settle();
  press(kActionConfirm);
  controls().lastKey = 'w';
  controls().keyPressed = 1;
  frame();
  EXPECT_EQ(controls().bindings[5], 'w');
  EXPECT_EQ(controls().bindings[0], 'e');
}

TEST_F(MenuTest, MovingOntoAnItemWithoutAKeyCancelsTheWait) {
  showPage(3);
  world().selectedItem = 0;
  press(kActionConfirm);
  ASSERT_EQ(world().waitingForKey, 1);

  moveOn(128, rowY(2));  // the Back button
  frame();
  EXPECT_EQ(world().selectedItem, 2);
  EXPECT_EQ(world().waitingForKey, 0);
  controls().lastKey = 286;
  controls().keyPressed = 1;
  frame();
  EXPECT_EQ(controls().bindings[0], 119);
}

// ---- sounds ----

TEST_F(MenuTest, MenuSoundsFollowTheirRules) {
  // The dummy audio driver gives a real mixer, and the game's samples are linked beside the fixture.
  ASSERT_EQ(world().audio().available(), 1);
  ASSERT_NE(world().audio().sample(kSampleHighlightMenu), nullptr);
  showPage(2);
  moveOn(128, rowY(1));
  frame();
  const int32_t highlight = world().audio().sampleChannel(kSampleHighlightMenu);
  EXPECT_NE(highlight, -1) << "the pointer moved onto an item";
  ASSERT_TRUE(world().audio().samplePlaying(kSampleHighlightMenu));

  // While it plays, another item does not start it again, and neither does a move key.
  moveOn(128, rowY(2));
  frame();
  press(kActionDown);
  EXPECT_EQ(world().audio().sampleChannel(kSampleHighlightMenu), highlight);

  // Off every item once it has ended, the slot is freed for the next highlight.
  Mix_HaltChannel(highlight);  // the sound ends; the record stays
  moveOn(2, 2);
  frame();
  EXPECT_EQ(world().audio().sampleChannel(kSampleHighlightMenu), -1);

  // An activation clicks; the end of a turn plays the page sound.
  world().selectedItem = 6;  // Back to page 0
  controls().held[kActionConfirm] = 1;
  frame();
  controls().held[kActionConfirm] = 0;
  EXPECT_NE(world().audio().sampleChannel(kSampleClickMenu), -1);
  EXPECT_EQ(world().audio().sampleChannel(kSampleChangeMenu), -1);
  for (int f = 0; f < 20; ++f) frame();
  EXPECT_NE(world().audio().sampleChannel(kSampleChangeMenu), -1);

  // Muting the effects silences all of it.
  world().audio().setSfxOn(false);
  for (const int slot : {kSampleHighlightMenu, kSampleClickMenu, kSampleChangeMenu})
    EXPECT_EQ(world().audio().sampleChannel(slot), -1) << "no record of a halted sound";
  moveOn(128, rowY(0));
  frame();
  EXPECT_EQ(world().audio().sampleChannel(kSampleHighlightMenu), -1);
}

// ---- the escape key ----

TEST_F(MenuTest, EscapeInTheMenusTurnsHomeOrSelectsTheLastItem) {
  showPage(2);
  world().selectedItem = 4;
  world().menuKey();
  EXPECT_EQ(world().targetPage, 0);
  EXPECT_EQ(world().selectedItem, 0);
  EXPECT_EQ(world().inputCooldown, 10.0f);
  for (int f = 0; f < 19; ++f) frame();
  EXPECT_LT(world().turnProgress, 1.0f) << "0.38 s into the turn";
  frame();
  EXPECT_EQ(world().sourcePage, 0);
  EXPECT_TRUE(sameOrientation(world().menuOrientation, Quaternion{}));

  settle();
  world().menuKey();
  EXPECT_EQ(world().selectedItem, world().lastItemOfFirstPage);
  EXPECT_EQ(world().selectedItem, 3);
  world().selectedItem = 0;
  world().menuKey();  // within the pause: ignored
  EXPECT_EQ(world().selectedItem, 0);
}

TEST_F(MenuTest, EscapeInAGameOpensAndClosesThePauseMenu) {
  showPage(0);
  world().state = GameState::Playing;
  // A sound of the game going on: the endless magnet hum.
  ASSERT_EQ(world().audio().available(), 1);
  world().audio().playSample(kSampleDrop, -1);
  const int32_t hum = world().audio().sampleChannel(kSampleDrop);
  ASSERT_NE(hum, -1);
  world().menuOrientation = quatConjugate(pageOrientation(3));
  world().selectedItem = 2;
  world().menuKey();
  EXPECT_EQ(world().paused, 1);
  EXPECT_EQ(world().targetPage, 0);
  EXPECT_EQ(world().turnProgress, 1.0f);
  EXPECT_EQ(world().selectedItem, 0);
  EXPECT_TRUE(sameOrientation(world().menuOrientation, Quaternion{}));
  EXPECT_EQ(world().state, GameState::Playing);
  EXPECT_EQ(Mix_Paused(hum), 1);

  frame();  // the menu logic runs instead of the game
  world().menuKey();
  EXPECT_EQ(world().paused, 1) << "ignored during the pause after opening";
  settle();
  world().menuKey();
  EXPECT_EQ(world().paused, 0);
  EXPECT_EQ(world().state, GameState::Playing);
  EXPECT_EQ(Mix_Paused(hum), 0);
  EXPECT_EQ(Mix_Playing(hum), 1);
  world().audio().haltSample(kSampleDrop);
}

TEST_F(MenuTest, EscapeAtGameOverReturnsStraightToTheMainPage) {
  world().state = GameState::GameOver;
  world().sourcePage = 0;
  world().targetPage = 1;
  world().turnProgress = 0.3f;
  world().selectedItem = 1;
  world().menuKey();
  EXPECT_EQ(world().state, GameState::Menu);
  EXPECT_EQ(world().targetPage, 0);
  EXPECT_EQ(world().sourcePage, 0);
  EXPECT_EQ(world().turnProgress, 1.0f);
  EXPECT_EQ(world().selectedItem, 0);
  EXPECT_TRUE(sameOrientation(world().menuOrientation, Quaternion{}));
}

// ---- buttons ----

TEST_F(MenuTest, PausedActionsApplyOnlyOverAPausedGame) {
  showPage(0);
  activate(1, +1);  // GotoPage 2 in the menus
  EXPECT_EQ(world().targetPage, 2);
  EXPECT_EQ(world().sourcePage, 0);
  EXPECT_EQ(world().turnProgress, 0.0f);

  // Over a paused game the same item is MainMenu: back to the menus, the game kept.
  showPage(0);
  ASSERT_TRUE(world().startGame(0));
  world().state = GameState::Playing;
  world().paused = 1;
  rulesOf(*world().game).score = 1234;
  rulesOf(*world().game).level = 12;
  rulesOf(*world().game).life = 7;
  activate(1, +1);
  EXPECT_EQ(world().state, GameState::Menu);
  EXPECT_EQ(world().paused, 0);
  EXPECT_EQ(world().targetPage, 0);
  EXPECT_EQ(world().sourcePage, 0);
  EXPECT_EQ(world().selectedItem, 0);
  EXPECT_EQ(rulesOf(*world().game).score, 1234);
  EXPECT_EQ(rulesOf(*world().game).level, 12);
  EXPECT_EQ(rulesOf(*world().game).life, 7);

  // Item 0 resumes the paused game instead of starting one.
  world().state = GameState::Playing;
  world().paused = 1;
  activate(0, +1);
  EXPECT_EQ(world().paused, 0);
  EXPECT_EQ(world().state, GameState::Playing);
}

TEST_F(MenuTest, GameButtonsStartAGameOrTheTutorial) {
  showPage(0);
  activate(0, +1);
  EXPECT_EQ(world().state, GameState::Playing);
  EXPECT_EQ(world().inputCooldown, 10.0f);

  world().state = GameState::Menu;
  showPage(4);
  rulesOf(*world().game).tutorialStep = 4;
  rulesOf(*world().game).tutorialTimer = 3.0f;
  rulesOf(*world().game).tutorialStepDone = 1;
  activate(4, +1);
  EXPECT_EQ(world().state, GameState::Tutorial);
  EXPECT_EQ(rulesOf(*world().game).tutorialStep, 0);
  EXPECT_EQ(rulesOf(*world().game).tutorialTimer, 0.0f);
  EXPECT_EQ(rulesOf(*world().game).tutorialStepDone, 0);
}

TEST_F(MenuTest, AGameStartedFromThePauseMenuLeavesThePause) {
  showPage(4);
  world().state = GameState::Playing;
  world().paused = 1;
  activate(4, +1);  // Tutorial
  EXPECT_EQ(world().state, GameState::Tutorial);
  EXPECT_EQ(world().paused, 0);
}

TEST_F(MenuTest, AGameThatCannotStartLeavesThePlayerInTheMenus) {
  const auto shapes = world().shapeGeometry;
  world().shapeGeometry = tetrahedra(5);
  showPage(0);
  activate(0, +1);
  EXPECT_EQ(world().state, GameState::Menu);
  EXPECT_EQ(world().game, nullptr);
  world().shapeGeometry = shapes;
}

TEST_F(MenuTest, QuitEndsTheProgram) {
  showPage(0);
  world().selectedItem = 3;
  controls().held[kActionConfirm] = 1;
  EXPECT_TRUE(frame());
}

TEST_F(MenuTest, LeftAltKeepsReturnForTheFullScreenSwitch) {
  showPage(0);
  world().selectedItem = 3;  // Quit
  controls().held[kActionConfirm] = 1;
  controls().held[kActionAltModifier] = 1;
  EXPECT_FALSE(frame());
  controls().held[kActionConfirm] = 0;
  controls().held[kActionConfirmAlt] = 1;
  EXPECT_FALSE(frame());
  controls().held[kActionAltModifier] = 0;
  EXPECT_TRUE(frame());
}

TEST_F(MenuTest, WebScoresLeavesFullScreenAndOpensTheScorePage) {
  OpenerOnPath opener(dir_.path());
  writeFile("data/scoreserver.txt", "scores.example.test:8080\n");
  showPage(0);
  world().settings().setOption(fullscreenOption, 1);
  world().settings().setOption(fullscreenOption, 1);
  world().settings().setOption(scoreDifficulty, 2);
  step(2, +1);
  EXPECT_EQ(opener.arguments(), "1\nhttp://scores.example.test:8080/scores.php?difficulty=2\n");
  // Once the opener has done its part, the game makes way for the browser.
  for (int i = 0; i < 500 && world().settings().fullscreen() != 0; ++i) {
    usleep(10000);
    frame();
  }
  EXPECT_EQ(world().settings().fullscreen(), 0);
  EXPECT_EQ(world().settings().option(fullscreenOption), 0);
}

TEST_F(MenuTest, WebScoresWhoseOpenerFindsNoBrowserKeepsTheGameAsItIsAndLogsWhy) {
  // xdg-open is there but finds no browser: it says so and ends with its status 3.
  std::filesystem::create_directories(dir_.file("bin"));
  writeFile("bin/xdg-open", "#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n");
  std::filesystem::permissions(dir_.file("bin/xdg-open"), std::filesystem::perms::owner_all);
  writeFile("data/scoreserver.txt", "scores.example.test:8080\n");
  const char* path = std::getenv("PATH");
  const std::string oldPath = path ? path : "";
  setenv("PATH", (dir_.file("bin") + ":" + oldPath).c_str(), 1);
  showPage(0);
  world().settings().setOption(fullscreenOption, 1);
  world().settings().setOption(fullscreenOption, 1);
  world().settings().setOption(scoreDifficulty, 0);
  const std::string expected =
      "ERROR: World::WebScores - no browser could be started for "
      "http://scores.example.test:8080/scores.php?difficulty=0: xdg-open ended with status 3 (it found no browser)";
  step(2, +1);
  setenv("PATH", oldPath.c_str(), 1);
  for (int i = 0; i < 500 && lastErrorLine() != expected; ++i) {
    usleep(10000);
    frame();
  }
  EXPECT_EQ(lastErrorLine(), expected);
  frame();
  EXPECT_EQ(world().settings().fullscreen(), 1);
  EXPECT_EQ(world().settings().option(fullscreenOption), 1);
}

TEST_F(MenuTest, WebScoresWithoutABrowserKeepsTheGameAsItIsAndLogsWhy) {
  writeFile("data/scoreserver.txt", "scores.example.test:8080\n");
  const char* path = std::getenv("PATH");
  const std::string oldPath = path ? path : "";
  setenv("PATH", dir_.path().c_str(), 1);  // no xdg-open there
  showPage(0);
  world().settings().setOption(fullscreenOption, 1);
  world().settings().setOption(fullscreenOption, 1);
  world().settings().setOption(scoreDifficulty, 1);
  step(2, +1);
  setenv("PATH", oldPath.c_str(), 1);
  EXPECT_EQ(world().settings().fullscreen(), 1);
  EXPECT_EQ(world().settings().option(fullscreenOption), 1);
  EXPECT_EQ(lastErrorLine(),
            "ERROR: World::WebScores - no browser could be started for "
            "http://scores.example.test:8080/scores.php?difficulty=1: xdg-open was not found on PATH (Debian's "
            "package xdg-utils installs it)");
}

}  // namespace
}  // namespace menu_testing
