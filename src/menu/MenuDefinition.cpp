/*
 * Turns the menu document into records in one pass and then answers lookups by index. The
 * constructor hands each child of the root to readPage, which hands each child of `controls` to
 * readItem. Both call child() on elements that may be absent, and record isBad() in a flag beside
 * the numbers. After that the lists are only read, and an index outside them gives a default
 * record. The two tables at the end are separate from the document and share one face order.
 */
#include "menu/MenuDefinition.h"

#include <numbers>

#include "xml/Xml.h"

namespace {

// Also called for absent elements such as a missing arrow, so the has... flags tell whether a
// rectangle exists, not its numbers.
MenuRect readRect(const XmlNode& node) {
  MenuRect rect;
  rect.top = node.child("top").toFloat();
  rect.bottom = node.child("bottom").toFloat();
  rect.left = node.child("left").toFloat();
  rect.right = node.child("right").toFloat();
  return rect;
}

// An image path, or empty when the element is absent (drawn untextured).
std::string readImage(const XmlNode& node) { return node.isBad() ? std::string() : node.value(); }

// The range is checked before the cast, so 3 becomes Checkbox while 0, 6 or -1 becomes Button.
ItemType itemType(int32_t number) {
  if (number >= 1 && number <= 5) return static_cast<ItemType>(number);
  return ItemType::Button;
}

// Reads every element whatever the item's type is; users pick the fields that suit the type.
MenuItem readItem(const XmlNode& node) {
  MenuItem item;
  item.type = itemType(node.child("type").toInt());
  item.rect = readRect(node);
  const XmlNode& arrowLeft = node.child("arrowleft");
  const XmlNode& arrowRight = node.child("arrowright");
  const XmlNode& checkbox = node.child("checkbox");
  item.hasArrowLeft = !arrowLeft.isBad();
  item.hasArrowRight = !arrowRight.isBad();
  item.hasCheckbox = !checkbox.isBad();
  item.arrowLeft = readRect(arrowLeft);
  item.arrowRight = readRect(arrowRight);
  item.checkbox = readRect(checkbox);
  item.stat = node.child("stat").toInt();
  item.texture = readImage(node.child("texture"));
  const XmlNode& values = node.child("values");
  // One size is pushed per child, even one without width or height, so valueCount equals
  // sizes.size() and a value's index is also its index in sizes.
  item.valueCount = static_cast<int32_t>(values.childCount());
  for (uint32_t i = 0; i < values.childCount(); ++i) {
    const XmlNode& size = values.childAt(i);
    item.sizes.push_back(MenuSize{size.child("width").toInt(), size.child("height").toInt()});
  }
  item.max = node.child("max").toInt();
  item.delta = node.child("delta").toInt();
  const XmlNode& roller = node.child("roller");
  item.roller = readRect(roller);
  // The roller's own `delta`, nested inside `roller`; the item's `delta` above is a different
  // element.
  item.rollerDelta = roller.child("delta").toFloat();
  item.slider = readRect(node.child("slider"));
  const XmlNode& key = node.child("key");
  item.hasKey = !key.isBad();
  item.key = key.toInt();
  item.action = node.child("action").toInt();
  item.value = node.child("value").toInt();
  const XmlNode& paused = node.child("paused");
  item.hasPausedAction = !paused.isBad();
  item.pausedAction = paused.child("action").toInt();
  item.pausedValue = paused.child("value").toInt();
  return item;
}

MenuPage readPage(const XmlNode& node) {
  MenuPage page;
  // Set only here, so the default record page() returns for a bad index keeps false.
  page.exists = true;
  page.background = readImage(node.child("background"));
  page.highlight = readImage(node.child("highlight"));
  const XmlNode& paused = node.child("paused");
  page.hasPaused = !paused.isBad();
  page.pausedBackground = readImage(paused.child("background"));
  page.pausedHighlight = readImage(paused.child("highlight"));
  page.width = node.child("width").toInt();
  const XmlNode& controls = node.child("controls");
  for (uint32_t i = 0; i < controls.childCount(); ++i) page.items.push_back(readItem(controls.childAt(i)));
  const XmlNode& show = node.child("show");
  page.hasShow = !show.isBad();
  page.show.rawType = show.child("type").toInt();
  // Not range-checked: the enum may hold a number that has no name, which is why menuOverlayTexts
  // switches on rawType. HighScores is 0, so hasShow has to be tested first.
  page.show.type = static_cast<ShowType>(page.show.rawType);
  page.show.block1 = show.child("block1").toFloat();
  page.show.block2 = show.child("block2").toFloat();
  page.show.top = show.child("top").toFloat();
  page.show.delta = show.child("delta").toFloat();
  page.show.col = show.child("col").toFloat();
  return page;
}

}  // namespace

// Values count from 0, so a slider with max 10 has 11 of them. With max -1 the children of
// `values` decide: four children give 4 steps, and sliderTop() gives 3.
int32_t MenuItem::valueCountForStepping() const {
  switch (type) {
    case ItemType::Checkbox:
      return 2;
    case ItemType::Slider:
      return max == -1 ? valueCount : max + 1;
    case ItemType::Roller:
      return valueCount;
    default:
      return 0;
  }
}

// Every child of the root becomes a page whatever its name, so its position is its page number.
// Only the document's address is kept, without ownership.
MenuDefinition::MenuDefinition(const XmlDocument& document) : source_(&document) {
  const XmlNode& root = document.root();
  for (uint32_t i = 0; i < root.childCount(); ++i) pages_.push_back(readPage(root.childAt(i)));
}

const MenuPage& MenuDefinition::page(int32_t n) const {
  if (n < 0 || n >= pageCount()) return missingPage_;
  return pages_[static_cast<size_t>(n)];
}

// A missing page has no items, so a bad page number also ends at missingItem_.
const MenuItem& MenuDefinition::item(int32_t n, int32_t i) const {
  const MenuPage& p = page(n);
  if (i < 0 || i >= static_cast<int32_t>(p.items.size())) return missingItem_;
  return p.items[static_cast<size_t>(i)];
}

// Built once, on the first call. Entries must keep the order of pageFaceDirection's table: entry
// 2, a quarter turn in the first angle, belongs to the face towards +Y.
const Quaternion& pageOrientation(int32_t n) {
  static const std::array<Quaternion, kMenuPageCount> orientations = [] {
    constexpr float pi = std::numbers::pi_v<float>;
    return std::array<Quaternion, kMenuPageCount>{quatFromEuler(0.0f, 0.0f, 0.0f),
                                                  quatFromEuler(0.0f, pi, 0.0f),
                                                  quatFromEuler(pi / 2.0f, 0.0f, 0.0f),
                                                  quatFromEuler(3.0f * pi / 2.0f, 0.0f, 0.0f),
                                                  quatFromEuler(0.0f, 3.0f * pi / 2.0f, 0.0f),
                                                  quatFromEuler(0.0f, pi / 2.0f, 0.0f)};
  }();
  static const Quaternion identity;
  if (n < 0 || n >= kMenuPageCount) return identity;
  return orientations[static_cast<size_t>(n)];
}

Vec3 pageFaceDirection(int32_t n) {
  static const std::array<Vec3, kMenuPageCount> directions = {Vec3{0.0f, 0.0f, 1.0f}, Vec3{0.0f, 0.0f, -1.0f},
                                                              Vec3{0.0f, 1.0f, 0.0f}, Vec3{0.0f, -1.0f, 0.0f},
                                                              Vec3{1.0f, 0.0f, 0.0f}, Vec3{-1.0f, 0.0f, 0.0f}};
  // The front, which agrees with the identity turn pageOrientation gives for the same numbers.
  if (n < 0 || n >= kMenuPageCount) return directions[0];
  return directions[static_cast<size_t>(n)];
}
