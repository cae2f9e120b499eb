// The menu and side-panel layouts read through the game's own XML reader:
// they parse, name only files that exist, keep every rectangle on its page
// and carry the items the menu logic counts on.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "menu/Settings.h"
#include "menu/World.h"
#include "xml/Xml.h"

namespace {

// Checks the two layout files as data, without drawing anything. The menu tests share a fixture
// that loads the menu afresh for each test; each then asserts the load status and walks pages,
// their controls and the parts of an item by position. The last menu test also compares the items
// with the settings table and its defaults, so a change to either side can fail it. The sidebar
// test loads its own document. Paths are relative, so the tests must run from the folder that
// holds data.
constexpr const char* kMenuPath = "data/menu.xml";
constexpr const char* kSidebarPath = "data/sidebar.xml";
// The loops below run to this constant and not to the file's own count, so a page added to the
// menu needs a new value here to be covered.
constexpr int kPageCount = 6;
// Page and item positions count from zero, so this is the fourth page and the item below is its
// fourth.
constexpr int kMusicItemPage = 3;
constexpr int kMusicItemIndex = 3;
constexpr int kBindingCount = 16;

// These are the numbers an item's type element holds. kMusicItem is a type here, unlike
// kMusicItemIndex, which is a position.
enum ItemType { kButton = 0, kRoller = 1, kSlider = 2, kCheckbox = 3, kKeyItem = 4, kMusicItem = 5 };

bool fileExists(const std::string& path) { return std::filesystem::is_regular_file(path); }

// GoogleTest builds a new fixture object for every test, so no parsed tree is shared between them.
class MenuLayoutTest : public ::testing::Test {
 protected:
  // The status is only stored here, so each test has to assert kOk itself before it reads the
  // tree.
  void SetUp() override { status_ = menu_.load(kMenuPath); }

  // Pages are found by their order under the root, so moving a page in the file changes its
  // number.
  const XmlNode& page(uint32_t n) const { return menu_.root().childAt(n); }

  XmlDocument menu_;
  XmlDocument::Status status_ = XmlDocument::kCannotOpen;
};

// Every rectangle-bearing element must lie within the page square.
void expectInsidePage(const XmlNode& r, float width, const std::string& where) {
  // An absent element passes, which lets the caller ask for every optional part of every item
  // without knowing its kind.
  if (r.isBad()) return;
  const float left = r.child("left").toFloat();
  const float right = r.child("right").toFloat();
  const float top = r.child("top").toFloat();
  const float bottom = r.child("bottom").toFloat();
  EXPECT_FALSE(r.child("left").isBad() || r.child("right").isBad() || r.child("top").isBad() ||
               r.child("bottom").isBad())
      << where << ": a side is missing";
  // The comparison is strict, so an empty rectangle fails as well as one with its sides swapped.
  EXPECT_LT(left, right) << where;
  EXPECT_LT(top, bottom) << where;
  EXPECT_GE(left, 0.0f) << where;
  EXPECT_GE(top, 0.0f) << where;
  EXPECT_LE(right, width) << where;
  // The page is square, so its width bounds the bottom too: at width 800 a bottom of 800 passes
  // and 801 fails.
  EXPECT_LE(bottom, width) << where;
}

TEST_F(MenuLayoutTest, ParsesIntoSixPagesThatNameOnlyExistingPictures) {
  ASSERT_EQ(status_, XmlDocument::kOk);
  ASSERT_EQ(menu_.root().childCount(), static_cast<uint32_t>(kPageCount));
  for (uint32_t n = 0; n < kPageCount; ++n) {
    const XmlNode& p = page(n);
    // These two are collected even when absent, so that the isBad check below reports a page
    // without them.
    std::vector<const XmlNode*> images = {&p.child("background"), &p.child("highlight")};
    // The paused variant is optional, but once present it must name both of its pictures.
    if (!p.child("paused").isBad()) {
      images.push_back(&p.child("paused").child("background"));
      images.push_back(&p.child("paused").child("highlight"));
    }
    const XmlNode& controls = p.child("controls");
    for (uint32_t i = 0; i < controls.childCount(); ++i) {
      // Item textures are optional, so only those present are collected.
      if (!controls.childAt(i).child("texture").isBad()) images.push_back(&controls.childAt(i).child("texture"));
    }
    for (const XmlNode* image : images) {
      EXPECT_FALSE(image->isBad()) << "page " << n;
      EXPECT_TRUE(fileExists(image->value())) << "page " << n << ": " << image->value();
    }
  }
}

TEST_F(MenuLayoutTest, EveryRectangleLiesInsideItsPage) {
  ASSERT_EQ(status_, XmlDocument::kOk);
  for (uint32_t n = 0; n < kPageCount; ++n) {
    const float width = page(n).child("width").toFloat();
    ASSERT_GT(width, 0.0f) << "page " << n << " has no width: nothing on it could be hit";
    const XmlNode& controls = page(n).child("controls");
    ASSERT_GT(controls.childCount(), 0u) << "page " << n;
    for (uint32_t i = 0; i < controls.childCount(); ++i) {
      const XmlNode& item = controls.childAt(i);
      const std::string where = "page " + std::to_string(n) + " item " + std::to_string(i);
      expectInsidePage(item, width, where);
      for (const char* part : {"arrowleft", "arrowright", "checkbox", "slider", "roller"}) {
        expectInsidePage(item.child(part), width, where + " " + part);
      }
    }
  }
}

TEST_F(MenuLayoutTest, OnlyTheLastMainItemQuits) {
  ASSERT_EQ(status_, XmlDocument::kOk);
  for (uint32_t n = 0; n < kPageCount; ++n) {
    const XmlNode& controls = page(n).child("controls");
    for (uint32_t i = 0; i < controls.childCount(); ++i) {
      const XmlNode& item = controls.childAt(i);
      const bool button = item.child("type").toInt() == kButton;
      // The type is tested first because action 0 counts as quitting only on a button.
      const bool quits = button && item.child("action").toInt() == 0;
      const bool lastOfMain = n == 0 && i + 1 == controls.childCount();
      // Equality works both ways: a quitting button elsewhere fails, and so does a last main item
      // that does not quit.
      EXPECT_EQ(quits, lastOfMain) << "page " << n << " item " << i;
    }
  }
}

TEST_F(MenuLayoutTest, MusicItemIsItemThreeOfTheSoundPage) {
  ASSERT_EQ(status_, XmlDocument::kOk);
  const XmlNode& sound = page(kMusicItemPage);
  EXPECT_EQ(sound.child("controls").childAt(kMusicItemIndex).child("type").toInt(), kMusicItem);
  EXPECT_EQ(sound.child("show").child("type").toInt(), 1);
}

TEST_F(MenuLayoutTest, EveryBindingHasExactlyOneKeyItemOnAPageThatNamesKeys) {
  ASSERT_EQ(status_, XmlDocument::kOk);
  // A multiset keeps duplicates, so a binding offered twice counts as 2 instead of merging into
  // one entry.
  std::multiset<int> keys;
  for (uint32_t n = 0; n < kPageCount; ++n) {
    const XmlNode& controls = page(n).child("controls");
    for (uint32_t i = 0; i < controls.childCount(); ++i) {
      const XmlNode& item = controls.childAt(i);
      if (item.child("type").toInt() != kKeyItem) continue;
      keys.insert(item.child("key").toInt());
      EXPECT_EQ(page(n).child("show").child("type").toInt(), 2) << "page " << n << " shows no key names";
    }
  }
  for (int k = 0; k < kBindingCount; ++k) EXPECT_EQ(keys.count(k), 1u) << "binding " << k;
  // The loop above covers keys 0 to 15; the total also catches a key outside that range, since a
  // stray key 16 would make it 17.
  EXPECT_EQ(keys.size(), static_cast<size_t>(kBindingCount));
}

TEST_F(MenuLayoutTest, ValueItemsHaveWhatTheirKindReads) {
  ASSERT_EQ(status_, XmlDocument::kOk);
  for (uint32_t n = 0; n < kPageCount; ++n) {
    const XmlNode& controls = page(n).child("controls");
    for (uint32_t i = 0; i < controls.childCount(); ++i) {
      const XmlNode& item = controls.childAt(i);
      const int type = item.child("type").toInt();
      const std::string where = "page " + std::to_string(n) + " item " + std::to_string(i);
      if (type == kRoller || type == kSlider || type == kCheckbox) {
        const int stat = item.child("stat").toInt();
        // The isBad test is needed besides the range, so that a missing stat cannot pass as a
        // number within it.
        EXPECT_TRUE(stat >= 0 && stat <= 10 && !item.child("stat").isBad()) << where;
      }
      if (type == kRoller) {
        EXPECT_GT(item.child("values").childCount(), 1u) << where;
        EXPECT_GT(item.child("roller").child("delta").toFloat(), 0.0f) << where;
      }
      if (type == kSlider) {
        const int max = item.child("max").toInt();
        // A slider either gives a positive max or sets max to -1 and takes its range from a list
        // of at least two values.
        EXPECT_TRUE(max > 0 || (max == -1 && item.child("values").childCount() > 1)) << where;
        EXPECT_FALSE(item.child("slider").isBad()) << where;
      }
      if (type == kCheckbox) {
        EXPECT_FALSE(item.child("checkbox").isBad()) << where;
      }
      if (type == kRoller && item.child("stat").toInt() == 0) {
        const XmlNode& values = item.child("values");
        for (uint32_t v = 0; v < values.childCount(); ++v) {
          const int w = values.childAt(v).child("width").toInt();
          const int h = values.childAt(v).child("height").toInt();
          // Cross-multiplying tests for a 4:3 size without integer division: 640 by 480 gives 1920
          // on both sides.
          EXPECT_EQ(w * 3, h * 4) << where << " size " << v;
          EXPECT_GE(w, 640) << where << " size " << v;
        }
      }
    }
  }
}

// A fresh user.xml holds the default of every option; the item that shows it
// must have that value in its range, and the setting the menu derives from it
// must be the file's own default, or the first step on the item jumps (a volume
// slider whose default step means 128 while 64 plays).
TEST_F(MenuLayoutTest, ValueItemsAgreeWithTheDefaultsOfTheSettingsFile) {
  ASSERT_EQ(status_, XmlDocument::kOk);
  // A document that was never loaded stands in for an absent settings file, so every value read
  // from it is a default.
  const XmlDocument noFile;
  const SettingsFile defaults = readSettingsFile(noFile.root());
  constexpr int kFullVolume = 128;  // the mixer's top
  int volumeItems = 0, mouseItems = 0;
  for (uint32_t n = 0; n < kPageCount; ++n) {
    const XmlNode& controls = page(n).child("controls");
    for (uint32_t i = 0; i < controls.childCount(); ++i) {
      const XmlNode& item = controls.childAt(i);
      const int type = item.child("type").toInt();
      if (type != kRoller && type != kSlider && type != kCheckbox) continue;
      const std::string where = "page " + std::to_string(n) + " item " + std::to_string(i);
      const int stat = item.child("stat").toInt();
      // stat indexes both the defaults and the settings table below, so a value out of range must
      // be skipped before either is read.
      if (stat < 0 || stat >= kOptionCount) continue;  // reported by ValueItemsHaveWhatTheirKindReads
      const int max = item.child("max").toInt();
      // This becomes the number of positions the item offers: the length of its list, 2 for a
      // checkbox, or max + 1 for a slider with its own max, since position 0 counts too. A max of
      // 8 gives nine positions, 0 to 8.
      int values = static_cast<int>(item.child("values").childCount());
      if (type == kCheckbox) values = 2;
      if (type == kSlider && max != -1) values = max + 1;
      const int fallback = defaults[stat];
      EXPECT_GE(fallback, 0) << where;
      EXPECT_LT(fallback, values) << where << ": the default is past the item's last value";
      // The settings' table gives the range the item offers.
      EXPECT_EQ(settingsRow(stat).lowest, 0) << where;
      EXPECT_EQ(settingsRow(stat).highest, values - 1) << where;
      const int delta = item.child("delta").toInt();
      if (stat == volumeOption) {
        ++volumeItems;
        // Position times delta must give the stored volume. With a delta of 16 and nine positions,
        // the top is 16 * 8 = 128, and a default position of 4 gives 64.
        EXPECT_EQ(delta * fallback, defaults[kSoundVolume]) << where;
        EXPECT_EQ(delta * (values - 1), kFullVolume) << where << ": the top step is not full volume";
        EXPECT_EQ(settingsRow(kSoundVolume).highest, kFullVolume);
      }
      if (stat == mouseOption) {
        ++mouseItems;
        // The mouse item follows the same rule, with its top taken from the settings table instead
        // of a constant.
        EXPECT_EQ(delta * fallback, defaults[kMouseSensitivity]) << where;
        EXPECT_EQ(delta * (values - 1), settingsRow(kMouseSensitivity).highest) << where;
      }
    }
  }
  // Without these counts the checks above would pass unnoticed if no item carried the option; a
  // second item for the same option fails too.
  EXPECT_EQ(volumeItems, 1);
  EXPECT_EQ(mouseItems, 1);
}

TEST(SidebarLayoutTest, ParsesWithEveryValueThePanelReads) {
  XmlDocument doc;
  ASSERT_EQ(doc.load(kSidebarPath), XmlDocument::kOk);
  const XmlNode& root = doc.root();
  const XmlNode& lifebar = root.child("lifebar");
  // Only presence is checked here; the comparisons below test the values of height, delta and
  // blocksizestart.
  for (const char* name : {"delta", "height", "blocksizestart", "blocksizeend"}) {
    EXPECT_FALSE(lifebar.child(name).isBad()) << name;
  }
  // One block would leave the narrowing step undefined (a division by zero).
  EXPECT_GT(lifebar.child("height").toInt(), 1);
  EXPECT_GT(lifebar.child("delta").toFloat(), lifebar.child("blocksizestart").toFloat());
  for (const char* part : {"lifebar", "score", "level", "next"}) {
    EXPECT_FALSE(root.child(part).child("location").child("x").isBad()) << part;
    EXPECT_FALSE(root.child(part).child("location").child("y").isBad()) << part;
  }
  // These names are listed here and not read from the layout, so renaming a picture means changing
  // this list as well.
  for (const char* picture : {"data/sidebarGame1.jpg", "data/sidebarGame2.jpg", "data/sidebarGame3.jpg",
                              "data/sidebar1.jpg", "data/sidebar2.jpg", "data/sidebar3.jpg"}) {
    EXPECT_TRUE(fileExists(picture)) << picture;
  }
}

}  // namespace
