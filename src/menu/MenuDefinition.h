#pragma once
// The menus of data/menu.xml as plain records, read once from the document.
// Pages and items keep the document's order; every number keeps the page's
// pixel units (callers divide by the page width when they use it), and every
// element that may be absent carries a presence flag, because absence means
// something different from zero (no arrow, no key, no paused override).
// The document never changes while the game runs, so nothing here does.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/Rotation.h"
#include "input/Controls.h"
#include "menu/Settings.h"

class XmlDocument;
class XmlNode;

// What an item of a page is; anything unknown is a Button.
enum class ItemType : int32_t { Button = 0, Roller = 1, Slider = 2, Checkbox = 3, KeyItem = 4, MusicItem = 5 };

// What a Button does; other numbers do nothing but click.
enum class MenuAction : int32_t {
  Quit = 0,
  NewGame = 1,
  Resume = 2,
  GotoPage = 3,
  MainMenu = 4,
  Tutorial = 5,
  WebScores = 6,
};

// What a page shows over its picture.
enum class ShowType : int32_t { HighScores = 0, MusicTrack = 1, KeyNames = 2 };

// Only six pages have a face of the cube.
constexpr int32_t kMenuPageCount = 6;

// A rectangle in page pixels (x right, y down from the top-left corner).
struct MenuRect {
  float top = 0.0f, bottom = 0.0f, left = 0.0f, right = 0.0f;
};

struct MenuSize {
  int32_t width = 0, height = 0;
};

struct MenuItem {
  ItemType type = ItemType::Button;
  MenuRect rect;
  bool hasArrowLeft = false, hasArrowRight = false, hasCheckbox = false;
  MenuRect arrowLeft, arrowRight, checkbox;
  int32_t stat = 0;
  std::string texture;          // empty: untextured
  int32_t valueCount = 0;       // children of `values`
  std::vector<MenuSize> sizes;  // width/height of each child of `values` (the window sizes)
  int32_t max = 0;
  int32_t delta = 0;
  MenuRect roller;
  float rollerDelta = 0.0f;  // height of one value's cell in the roller picture, page pixels
  MenuRect slider;
  bool hasKey = false;
  int32_t key = 0;
  int32_t action = 0;
  int32_t value = 0;
  bool hasPausedAction = false;
  int32_t pausedAction = 0, pausedValue = 0;

  // How many values the item steps through (0 when it has none).
  int32_t valueCountForStepping() const;
  // The highest value a slider's bar shows (its max, or the last of `values` when max is -1).
  int32_t sliderTop() const { return max == -1 ? valueCount - 1 : max; }
  bool statInRange() const { return stat >= 0 && stat < kOptionCount; }
  bool keyInRange() const { return key >= 0 && key < kActionCount; }
};

struct MenuShow {
  ShowType type = ShowType::HighScores;
  int32_t rawType = 0;
  float block1 = 0.0f, block2 = 0.0f, top = 0.0f, delta = 0.0f, col = 0.0f;
};

struct MenuPage {
  bool exists = false;
  std::string background, highlight;  // empty: untextured
  bool hasPaused = false;
  std::string pausedBackground, pausedHighlight;
  int32_t width = 0;
  std::vector<MenuItem> items;
  bool hasShow = false;
  MenuShow show;
};

class MenuDefinition {
 public:
  // An empty menu: no pages.
  MenuDefinition() = default;
  explicit MenuDefinition(const XmlDocument& document);

  // Page n, or a page that does not exist (blank face, no items).
  const MenuPage& page(int32_t n) const;
  // Item i of page n, or the stand-in for a missing item: a Button with action 0.
  const MenuItem& item(int32_t n, int32_t i) const;
  int32_t pageCount() const { return static_cast<int32_t>(pages_.size()); }
  // The document this was read from (to notice a different one).
  const XmlDocument* source() const { return source_; }

 private:
  const XmlDocument* source_ = nullptr;
  std::vector<MenuPage> pages_;
  MenuPage missingPage_;
  MenuItem missingItem_;
};

// The turn that carries +Z onto face n and keeps that face's picture upright
// when it is turned to the front (applied through quatToMatrix, which applies
// the conjugate). Pages outside 0..5 get the identity.
const Quaternion& pageOrientation(int32_t n);
// Unit vector from the cube's centre to face n (the front for pages outside 0..5).
Vec3 pageFaceDirection(int32_t n);
