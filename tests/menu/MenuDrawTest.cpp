/*
 * Checks what the menu is about to draw, as plain strings, counts, quads and texts, so no rendered
 * picture has to be compared. The marquee and sail tests call their functions with hand-made
 * values. The fixture tests instead put a page, options and selection into the shared world and
 * then read back menuFaceQuads for the page pictures or menuOverlayTexts for the writing. Because
 * results depend on the world's state at the moment of the call, a test sets its options first and
 * asks again after a change. On the music page followMusicItem runs before the texts are read.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "MenuFixture.h"
#include "menu/MenuLayout.h"
#include "scores/HighScoreTable.h"

namespace menu_testing {
namespace {

// Exactly 303 / 256, so a float holds it without rounding. The text tests scale page positions by
// it: a column at 10 is expected at 11.8359375.
constexpr float kF = 1.18359375f;

// A name of at most 21 characters as the music item centres it.
std::string centred(const std::string& name) { return std::string(2 * ((21 - name.size()) / 2), ' ') + name; }

// ---- the marquee of the music item ----

// The windows shown while the marquee runs for `ms`, one frame every 50 ms,
// each listed once when it first appears.
std::vector<std::string> marqueeWindows(const std::string& name, int32_t position, uint32_t ms) {
  std::vector<std::string> windows;
  // The clock starts far enough behind the first frame at 1000 for that frame to take a step
  // already. Both the position and this time are local copies that marqueeWindow updates, so they
  // must live across the loop.
  uint32_t time = 0;
  for (uint32_t now = 1000; now < 1000 + ms; now += 50) {
    const std::string shown = marqueeWindow(name, position, time, now);
    // Compares with the last window only, so a window that comes back later in the run is listed
    // again. The scroll test needs this, as the start of the name appears both first and after the
    // way back.
    if (windows.empty() || windows.back() != shown) windows.push_back(shown);
  }
  return windows;
}

TEST(MenuMarquee, ALongNameScrollsForwardThenBackInWiderWindows) {
  const std::string name = "abcdefghijklmnopqrstuvwxyz0123";  // 30 characters
  std::vector<std::string> expected;
  // Forward windows are 21 wide, so the one at 8 ends after character 29 of 30. The way back
  // begins at the same 8 but 22 wide, which reaches character 30 and makes it a different string.
  for (int p = 0; p <= 8; ++p) expected.push_back(name.substr(p, 21));                  // stops one short of the end
  for (int start = 8; start >= 1; --start) expected.push_back(name.substr(start, 22));  // the first ends with it
  expected.push_back(name.substr(0, 21));
  expected.push_back(name.substr(1, 21));
  // A step needs more than 200 ms, which with 50 ms frames means one every 250 ms. The steps fall
  // at 1000, 1250 and so on to 5250, 18 in all, just enough for the 19 expected windows.
  const std::vector<std::string> windows = marqueeWindows(name, -1, 4400);
  // The run may produce more windows than expected. This must stop the test when there are fewer,
  // or the range below would run past the end of the vector.
  ASSERT_GE(windows.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(windows.begin(), windows.begin() + expected.size()), expected);
}

TEST(MenuMarquee, EachStepWaitsMoreThan200Ms) {
  const std::string name = "abcdefghijklmnopqrstuvwxyz0123";
  int32_t position = 3;
  uint32_t time = 1000;
  EXPECT_EQ(marqueeWindow(name, position, time, 1200), name.substr(3, 21));
  EXPECT_EQ(position, 3);
  // The call that takes the step still returns the window of the old position. The new position 4
  // shows from the next call on, and the time moves to the moment of the step.
  EXPECT_EQ(marqueeWindow(name, position, time, 1201), name.substr(3, 21));
  EXPECT_EQ(position, 4);
  EXPECT_EQ(time, 1201u);
}

TEST(MenuMarquee, AHeldMarqueeShowsTheStartAndAShortNameIsCentred) {
  const std::string name = "abcdefghijklmnopqrstuvwxyz0123";
  int32_t position = 1337;
  uint32_t time = 0;
  // Position 1337 holds the marquee: although 5000 ms have passed, the start is shown and the
  // position is left alone.
  EXPECT_EQ(marqueeWindow(name, position, time, 5000), name.substr(0, 21));
  EXPECT_EQ(position, 1337);

  struct Case {
    std::string name;
    size_t spaces;
  };
  // Spaces come in pairs, two for each whole pair of free places out of 21. Gorilla leaves 14
  // places and gets 14 spaces, while the empty name leaves 21 and gets 20 because the odd place is
  // dropped.
  for (const Case& c : {Case{"Gorilla", 14}, Case{"Twanged", 14}, Case{"Art of Astonishment", 2},
                        Case{"abcdefghijklmnopqrstu", 0}, Case{"", 20}}) {
    position = 1337;
    EXPECT_EQ(marqueeWindow(c.name, position, time, 5000), std::string(c.spaces, ' ') + c.name);
    // A name that fits resets even a held position to -1, the value the scroll test starts from,
    // so the position is set again for each case.
    EXPECT_EQ(position, -1);
  }
}

// ---- the sail wheel ----

TEST(MenuSails, FewerSailsAtLowFrameRatesWithAGapAgainstFlicker) {
  struct Case {
    float fps;
    int32_t before, after;
  };
  // The answer depends on the present count. Six sails drop to three above 9 and below 30 frames
  // per second, and three return to six only above 45. Between 30 and 45 either count stays, so a
  // rate wavering around one limit does not switch the wheel back and forth.
  const Case cases[] = {{0.0f, 6, 6},  {9.0f, 6, 6},  {9.5f, 6, 3},  {29.9f, 6, 3},  {30.0f, 6, 6},
                        {40.0f, 3, 3}, {45.0f, 3, 3}, {45.5f, 3, 6}, {100.0f, 6, 6}, {5.0f, 3, 3}};
  for (const Case& c : cases) EXPECT_EQ(sailCountForFrameRate(c.fps, c.before), c.after) << c.fps;
}

// ---- the faces ----

TEST_F(MenuTest, FacesShowTheirPicturesAndMissingPagesAreBlank) {
  const MenuDefinition& menu = world().menuDefinition();
  showPage(1);
  const std::vector<MenuQuad> front = menuFaceQuads(world(), menu, 0);
  ASSERT_EQ(front.size(), 1u) << "only the target page shows indicators and highlights";
  EXPECT_EQ(front[0].texture, "data/p0.png");
  EXPECT_EQ(front[0].left, 0.0f);
  EXPECT_EQ(front[0].bottom, 1.0f);
  EXPECT_EQ(front[0].sRight, 1.0f);
  EXPECT_EQ(front[0].z, 0.0f);

  // A page with no picture still gives one quad of full width, so the face exists but has no
  // texture to show.
  const std::vector<MenuQuad> missing = menuFaceQuads(world(), menu, 5);
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0].texture, "");
  EXPECT_EQ(missing[0].right, 1.0f);

  // Over a paused game a page with paused pictures uses them; others keep their own.
  world().paused = 1;
  EXPECT_EQ(menuFaceQuads(world(), menu, 0)[0].texture, "data/p0p.png");
  EXPECT_EQ(menuFaceQuads(world(), menu, 2)[0].texture, "data/p2.png");
}

TEST_F(MenuTest, IndicatorsShowTheValues) {
  const MenuDefinition& menu = world().menuDefinition();
  showPage(2);
  // The options below decide how many quads there are and at which index each one lies, so they
  // are all set here and not left to defaults.
  world().selectedItem = 6;
  world().settings().setOption(backgroundOption, 1);
  world().settings().setOption(resolutionOption, 3);
  world().settings().setOption(scoreDifficulty, 2);  // the slider of max 4
  world().settings().setOption(mouseOption, 1);      // the slider of three values
  world().settings().setOption(volumeOption, 0);
  world().settings().setOption(antialiasOption, 0);
  const std::vector<MenuQuad> quads = menuFaceQuads(world(), menu, 2);
  // Picture, checkbox tick, roller, two sliders, the highlight of item 6; the empty volume bar and the
  // unticked antialias box draw nothing.
  ASSERT_EQ(quads.size(), 6u);

  const MenuQuad& tick = quads[1];
  EXPECT_EQ(tick.texture, "data/tick.png");
  EXPECT_FLOAT_EQ(tick.left, 180.0f / 256.0f);
  EXPECT_FLOAT_EQ(tick.top, 20.0f / 256.0f);
  // Texture edges are drawn in by 0.002, while the place on the page is exact: pixels divided by
  // 256. The z of 0.1 sets the tick apart from the page picture at 0.
  EXPECT_FLOAT_EQ(tick.sLeft, 0.002f);
  EXPECT_FLOAT_EQ(tick.tBottom, 0.998f);
  EXPECT_FLOAT_EQ(tick.z, 0.1f);

  const MenuQuad& roller = quads[2];  // cell 3 of cells 32 / 256 high
  EXPECT_EQ(roller.texture, "data/sizes.png");
  EXPECT_FLOAT_EQ(roller.left, 120.0f / 256.0f);
  EXPECT_FLOAT_EQ(roller.right, 200.0f / 256.0f);
  // Across, the roller takes the same span of its texture as it covers on the page. Only the
  // vertical range moves with the value: cell 3 runs from 0.375 to 0.5, less 0.002 at both ends.
  EXPECT_FLOAT_EQ(roller.sLeft, 120.0f / 256.0f);
  EXPECT_FLOAT_EQ(roller.sRight, 200.0f / 256.0f);
  EXPECT_FLOAT_EQ(roller.tTop, 3 * 0.125f + 0.002f);
  EXPECT_FLOAT_EQ(roller.tBottom, 4 * 0.125f - 0.002f);

  const MenuQuad& slider = quads[3];  // value 2 of 4: half the bar, the picture twice
  EXPECT_EQ(slider.texture, "data/bar.png");
  EXPECT_FLOAT_EQ(slider.left, 100.0f / 256.0f);
  // The full bar runs from 100 to 200, so 2 of 4 ends at 150. The right texture edge equals the
  // value, without the 0.002, which repeats the picture once per step.
  EXPECT_FLOAT_EQ(slider.right, 150.0f / 256.0f);
  EXPECT_FLOAT_EQ(slider.sLeft, 0.002f);
  EXPECT_FLOAT_EQ(slider.sRight, 2.0f);
  EXPECT_FLOAT_EQ(slider.tTop, 0.002f);
  EXPECT_FLOAT_EQ(slider.tBottom, 0.998f);

  // A slider of three values (max -1) is full at its third value.
  const MenuQuad& counted = quads[4];
  // The values are 0, 1 and 2, so value 1 is half of the bar and ends at 150, and value 2 reaches
  // 200.
  EXPECT_FLOAT_EQ(counted.right, 150.0f / 256.0f);
  EXPECT_FLOAT_EQ(counted.sRight, 1.0f);
  world().settings().setOption(mouseOption, 2);
  EXPECT_FLOAT_EQ(menuFaceQuads(world(), menu, 2)[4].right, 200.0f / 256.0f);
}

TEST_F(MenuTest, TheSelectedItemAndItsHoveredArrowAreHighlighted) {
  const MenuDefinition& menu = world().menuDefinition();
  showPage(2);
  // With these at zero the ticks, sliders and volume bar draw nothing, which leaves the roller,
  // drawn even at value 0, and the highlights at known indices.
  world().settings().setOption(backgroundOption, 0);
  world().settings().setOption(scoreDifficulty, 0);
  world().settings().setOption(mouseOption, 0);
  world().settings().setOption(volumeOption, 0);
  world().settings().setOption(antialiasOption, 0);
  world().selectedItem = 1;
  world().settings().setOption(resolutionOption, 0);
  world().hoveredPart = 2;
  std::vector<MenuQuad> quads = menuFaceQuads(world(), menu, 2);
  ASSERT_EQ(quads.size(), 4u);  // picture, roller, right arrow, item
  for (size_t i : {2u, 3u}) {
    EXPECT_EQ(quads[i].texture, "data/p2h.png");
    // Unlike the indicators, a highlight has no 0.002 margin: its texture coordinates equal its
    // page coordinates, so it lies exactly over the same part of the normal picture.
    EXPECT_EQ(quads[i].sLeft, quads[i].left) << "a highlight shows the same part of the highlight picture";
    EXPECT_EQ(quads[i].tBottom, quads[i].bottom);
  }
  EXPECT_FLOAT_EQ(quads[2].left, 220.0f / 256.0f);
  EXPECT_FLOAT_EQ(quads[3].left, 40.0f / 256.0f);
  EXPECT_FLOAT_EQ(quads[3].top, 50.0f / 256.0f);

  // Part 1 is the left arrow and part 2 the right one. With part 0 no arrow is lit and only the
  // highlight of the item itself remains, giving three quads.
  world().hoveredPart = 1;
  EXPECT_FLOAT_EQ(menuFaceQuads(world(), menu, 2)[2].left, 10.0f / 256.0f);
  world().hoveredPart = 0;
  EXPECT_EQ(menuFaceQuads(world(), menu, 2).size(), 3u);
}

// ---- the texts over the page ----

TEST_F(MenuTest, TextsAppearOnlyOnceTheTurnHasEnded) {
  const MenuDefinition& menu = world().menuDefinition();
  showPage(1);
  // Stands for a turn from page 0 to page 1 that is nearly done. At 0.95 there must be no text
  // yet.
  world().sourcePage = 0;
  world().turnProgress = 0.95f;
  EXPECT_TRUE(menuOverlayTexts(world(), menu).empty());
  world().turnProgress = 1.0f;
  world().settings().setOption(scoreDifficulty, 1);
  followMusicItem(world(), menu, 0);
  const std::vector<MenuText> texts = menuOverlayTexts(world(), menu);
  ASSERT_EQ(texts.size(), 20u);
  for (int k = 0; k < 10; ++k) {
    const HighScoreEntry& entry = world().highScores->entry(1, k);
    // Names and scores alternate, so row k has its name at 2k and its score at 2k + 1. The rows
    // lie 10 scaled units apart, the last at kF * 110.
    const MenuText& name = texts[static_cast<size_t>(k) * 2];
    const MenuText& score = texts[static_cast<size_t>(k) * 2 + 1];
    EXPECT_EQ(name.text, entry.name);
    EXPECT_EQ(score.text, std::to_string(entry.score));
    EXPECT_FLOAT_EQ(name.x, kF * 10);
    EXPECT_FLOAT_EQ(score.x, kF * 100);
    EXPECT_FLOAT_EQ(name.y, kF * 20 + static_cast<float>(k) * kF * 10);
  }
  // A page without a `show` has no text.
  showPage(2);
  EXPECT_TRUE(menuOverlayTexts(world(), menu).empty());
}

TEST_F(MenuTest, KeyNamesFollowTheBindingsAndAWaitingItemBlinks) {
  const MenuDefinition& menu = world().menuDefinition();
  showPage(3);
  std::vector<MenuText> texts = menuOverlayTexts(world(), menu);
  ASSERT_EQ(texts.size(), 2u) << "binding 20 has no name to show";
  EXPECT_EQ(texts[0].text, Controls::keyName(controls().bindings[0]));
  EXPECT_FLOAT_EQ(texts[0].x, kF * 150);
  EXPECT_FLOAT_EQ(texts[0].y, kF * 46);
  EXPECT_FLOAT_EQ(texts[1].y, kF * 76);

  world().waitingForKey = 1;
  world().selectedItem = 1;
  struct Case {
    int ticks;
    bool cursor;
  };
  // The cursor follows a cycle of 50 ticks: hidden from 0 to 25, shown from 26 to 49, hidden again
  // at 50. The waiting item loses its key name meanwhile, so one text remains while the cursor is
  // hidden.
  for (const Case& c : {Case{0, false}, Case{25, false}, Case{26, true}, Case{49, true}, Case{50, false}}) {
    world().menuTicks = c.ticks;
    texts = menuOverlayTexts(world(), menu);
    ASSERT_EQ(texts.size(), c.cursor ? 2u : 1u) << c.ticks;
    if (c.cursor) {
      EXPECT_EQ(texts[1].text, "_");
    }
  }
}

TEST_F(MenuTest, TheMusicPageNamesTheTrack) {
  // The game's sounds with one extra tune in the music folder, so the list is
  // the one the audio code builds from the folder.
  World::destroy();
  namespace fs = std::filesystem;
  const fs::path gameSounds = fs::path(testing_support::sourceDir()) / "data" / "sounds";
  // Removes only the entry itself: for a link the files behind it stay, and a folder with contents
  // would make this throw. A real folder then takes its place, so the extra tune never lands in
  // the game's own data.
  fs::remove(dir_.file("data/sounds"));
  fs::create_directories(dir_.file("data/sounds/music"));
  // The music folder is left out because it already exists here as a real folder and gets its
  // links one by one. Targets are made absolute, as a relative one would be resolved from the
  // folder holding the link.
  for (const auto& entry : fs::directory_iterator(gameSounds))
    if (entry.path().filename() != "music")
      fs::create_symlink(fs::absolute(entry.path()), dir_.file("data/sounds/" + entry.path().filename().string()));
  for (const auto& entry : fs::directory_iterator(gameSounds / "music"))
    fs::create_symlink(fs::absolute(entry.path()), dir_.file("data/sounds/music/" + entry.path().filename().string()));
  fs::create_symlink(fs::absolute(gameSounds / "music" / "_01 - artofastonishment.ogg"),
                     dir_.file("data/sounds/music/my_own_tune.ogg"));
  // The fixture's pointer has to be set to the new world, because the one it was set up with is
  // destroyed.
  world_ = &World::instance();
  Audio& audio = world().audio();
  ASSERT_TRUE(audio.available());
  ASSERT_EQ(audio.tracks()->size(), 4u);
  const MenuDefinition& menu = world().menuDefinition();
  showPage(4);

  struct Case {
    int32_t track;
    std::string shown;
  };
  // The extra tune comes last. Its underscores turn into spaces but its extension stays.
  const Case cases[] = {{0, "Art of Astonishment"}, {1, "Twanged"}, {2, "Gorilla"}, {3, "my own tune.ogg"}};
  for (const Case& c : cases) {
    audio.playMusic(c.track);  // the last game's track
    followMusicItem(world(), menu, 0);
    const std::vector<MenuText> texts = menuOverlayTexts(world(), menu);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, centred(c.shown));
    EXPECT_EQ(texts[0].x, 62.0f);
    EXPECT_EQ(texts[0].y, 245.0f);
    EXPECT_EQ(audio.musicItemChoice(), -1) << "follows the last game's track";
  }

  // Without a track of the last game the first is shown; a choice on the item stays shown.
  audio.forgetGameTrack();
  followMusicItem(world(), menu, 0);
  EXPECT_EQ(menuOverlayTexts(world(), menu)[0].text, centred("Art of Astonishment"));
  // Following the item also makes the first track the game track, not just the name on show.
  EXPECT_EQ(audio.gameTrack(), 0);
  audio.playMusic(2);
  step(0, +1);  // the music item steps on from the shown track
  EXPECT_EQ(audio.musicItemChoice(), 3);
  EXPECT_TRUE(audio.musicItemChanged());
  // A choice made on the item wins over the game track 2, so following again must leave it at 3.
  followMusicItem(world(), menu, 0);
  EXPECT_EQ(menuOverlayTexts(world(), menu)[0].text, centred("my own tune.ogg"));
  EXPECT_EQ(audio.musicItemChoice(), 3);
  // Stepping wraps around the four tracks: from 3 forward to 0, and from 0 back to 3.
  step(0, +1);
  EXPECT_EQ(audio.musicItemChoice(), 0);
  step(0, -1);
  EXPECT_EQ(audio.musicItemChoice(), 3);

  // Closed last, since the checks above need working audio. The notice is centred like a track
  // name: 14 characters leave 7 places, which gives 6 spaces.
  audio.close();  // as without a sound device
  followMusicItem(world(), menu, 0);
  EXPECT_EQ(menuOverlayTexts(world(), menu)[0].text, centred("Audio Disabled"));
}

}  // namespace
}  // namespace menu_testing
