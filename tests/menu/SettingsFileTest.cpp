/*
 * Checks the table of stored settings and the two conversions between a settings document and its
 * values, without building a World. The table's rows are first tested for doubled slots and
 * elements; then readSettingsFile fills values, presence flags and bindings from parsed XML, and
 * settingsFileText turns them back into text that must survive another reading.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "menu/Settings.h"
#include "support/TestSupport.h"
#include "xml/Xml.h"

namespace {

// The table is the one place of every value: a slot with two rows, or two
// values under one element, would read one and write the other.
TEST(SettingsTableTest, EachValueHasOneRowAndEachElementOneValue) {
  std::set<int> slots;
  std::set<std::pair<std::string, std::string>> elements;
  for (const SettingsRow& row : kSettingsRows) {
    SCOPED_TRACE(row.slot);
    // insert().second is false when the slot is already in the set, so a doubled row is reported
    // under its own slot number.
    EXPECT_TRUE(slots.insert(row.slot).second) << "a second row";
    EXPECT_GE(row.defaultValue, row.lowest);
    EXPECT_LE(row.defaultValue, row.highest);
    if (row.element) {
      EXPECT_TRUE(elements.insert({row.group, row.element}).second) << row.element;
    }
  }
  EXPECT_EQ(slots.size(), static_cast<size_t>(kStoredValueCount));
  EXPECT_FALSE(settingsRow(scoreDifficulty).element) << "the difficulty shown is chosen afresh each run";
}

// Returns void because ASSERT_EQ can only leave a void function; a failed load ends this helper,
// not the calling test.
void parse(XmlDocument& document, const std::string& text) {
  const testing_support::TempDir dir;
  testing_support::writeFile(dir.file("user.xml"), text);
  ASSERT_EQ(document.load(dir.file("user.xml")), XmlDocument::kOk);
}

TEST(SettingsTableTest, AnElementLeftOutKeepsItsDefaultAndIsMarkedAbsent) {
  XmlDocument document;
  parse(document,
        "<settings><gfx><width>abc</width></gfx><sfx><volume>-3</volume></sfx>"
        "<controls><mouse><snappause>90</snappause></mouse></controls></settings>");
  const SettingsFile file = readSettingsFile(document.root());
  for (const SettingsRow& row : kSettingsRows) {
    SCOPED_TRACE(row.slot);
    const bool given = row.slot == kWindowWidth || row.slot == kSoundVolume || row.slot == kSnapPause;
    EXPECT_EQ(file.present[static_cast<size_t>(row.slot)], given);
    if (!given) {
      EXPECT_EQ(file[row.slot], row.defaultValue);
    }
  }
  EXPECT_EQ(file[kWindowWidth], 0) << "text that is no number reads as 0, not as the default";
  EXPECT_EQ(file[kSoundVolume], -3) << "nothing is range-tested on reading";
  EXPECT_EQ(file[kSnapPause], 90);
  for (const int32_t binding : file.bindings) EXPECT_EQ(binding, 0) << "no binding read: the current ones stay";
}

TEST(SettingsTableTest, TheWrittenTextIsReadBackToTheSameValues) {
  SettingsFile file;
  // Each value differs from its neighbours (1000, 1001, ...; bindings 300, 301, ...), so two
  // swapped slots would show.
  for (size_t i = 0; i < file.values.size(); ++i) file.values[i] = 1000 + static_cast<int32_t>(i);
  for (size_t i = 0; i < file.bindings.size(); ++i) file.bindings[i] = 300 + static_cast<int32_t>(i);
  const std::string text = settingsFileText(file);
  XmlDocument document;
  parse(document, text);
  const SettingsFile back = readSettingsFile(document.root());
  for (const SettingsRow& row : kSettingsRows) {
    SCOPED_TRACE(row.slot);
    // A row without an element never reaches the text, so its value cannot come back.
    if (row.element) {
      EXPECT_EQ(back[row.slot], file[row.slot]);
    }
  }
  EXPECT_EQ(back.bindings, file.bindings);
  EXPECT_EQ(settingsFileText(back), text);
}

}  // namespace
