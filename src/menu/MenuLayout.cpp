#include "menu/MenuLayout.h"

#include <algorithm>

#include "input/Controls.h"
#include "menu/MenuDefinition.h"
#include "menu/World.h"
#include "scores/HighScoreTable.h"

namespace {

// Texture coordinates stop this far short of a picture's edges, so a
// filtered texture never samples the far edge across the wrap.
constexpr float kInset = 0.002f;
constexpr uint32_t kMarqueeStepMs = 200;
// The blinking "_" of a key item waiting for its key: one cycle per 50 time units.
constexpr int32_t kBlinkPeriod = 50;
constexpr int32_t kBlinkOn = 25;
// The music item's name sits at a fixed place of its page.
constexpr float kMusicNameX = 62.0f;
constexpr float kMusicNameY = 245.0f;

// A rectangle of the page as fractions, showing the same fractions of `texture`.
MenuQuad matchingQuad(const std::string& texture, const MenuRect& rect, float width, float z) {
  MenuQuad quad;
  quad.texture = texture;
  quad.left = quad.sLeft = rect.left / width;
  quad.top = quad.tTop = rect.top / width;
  quad.right = quad.sRight = rect.right / width;
  quad.bottom = quad.tBottom = rect.bottom / width;
  quad.z = z;
  return quad;
}

// A rectangle of the page showing the whole of `texture`.
MenuQuad wholePictureQuad(const std::string& texture, const MenuRect& rect, float width, float z) {
  MenuQuad quad = matchingQuad(texture, rect, width, z);
  quad.sLeft = quad.tTop = kInset;
  quad.sRight = quad.tBottom = 1.0f - kInset;
  return quad;
}

// Indicators and highlights lie just in front of the page picture.
constexpr float kOverlayZ = 0.1f;

void addIndicator(std::vector<MenuQuad>& out, const World& world, const MenuItem& item, float width) {
  if (!item.statInRange()) return;
  const int32_t v = world.settings().option(item.stat);
  switch (item.type) {
    case ItemType::Checkbox:
      if (v == 1) out.push_back(wholePictureQuad(item.texture, item.checkbox, width, kOverlayZ));
      break;
    case ItemType::Slider: {
      // The picture repeats once per value step along the filled part of the bar.
      const int32_t top = item.sliderTop();
      const int32_t shown = std::min(v, top);
      if (top <= 0 || shown <= 0) break;
      MenuQuad quad = wholePictureQuad(item.texture, item.slider, width, kOverlayZ);
      const float filled = static_cast<float>(shown) / static_cast<float>(top);
      quad.right = quad.left + (quad.right - quad.left) * filled;
      quad.sRight = static_cast<float>(shown);
      out.push_back(quad);
      break;
    }
    case ItemType::Roller: {
      // The picture is a strip of cells, one per value, each `delta` page units high.
      MenuQuad quad = matchingQuad(item.texture, item.roller, width, kOverlayZ);
      const float cell = item.rollerDelta / width;
      quad.tTop = static_cast<float>(v) * cell + kInset;
      quad.tBottom = static_cast<float>(v + 1) * cell - kInset;
      out.push_back(quad);
      break;
    }
    default:
      break;
  }
}

}  // namespace

std::vector<MenuQuad> menuFaceQuads(const World& world, const MenuDefinition& menu, int32_t face) {
  std::vector<MenuQuad> out;
  const MenuPage& page = menu.page(face);
  MenuQuad picture;
  std::string highlight;
  if (world.paused && page.hasPaused) {
    picture.texture = page.pausedBackground;
    highlight = page.pausedHighlight;
  } else if (page.exists) {
    picture.texture = page.background;
    highlight = page.highlight;
  }
  out.push_back(picture);

  // Without a width no rectangle of the page has a place on it.
  if (face != world.targetPage || page.width == 0) return out;
  const float width = static_cast<float>(page.width);
  for (int32_t i = 0; i < static_cast<int32_t>(page.items.size()); ++i) {
    const MenuItem& item = page.items[static_cast<size_t>(i)];
    addIndicator(out, world, item, width);
    if (i != world.selectedItem) continue;
    if (world.hoveredPart == 1 && item.hasArrowLeft)
      out.push_back(matchingQuad(highlight, item.arrowLeft, width, kOverlayZ));
    else if (world.hoveredPart == 2 && item.hasArrowRight)
      out.push_back(matchingQuad(highlight, item.arrowRight, width, kOverlayZ));
    out.push_back(matchingQuad(highlight, item.rect, width, kOverlayZ));
  }
  return out;
}

std::string marqueeWindow(const std::string& name, int32_t& position, uint32_t& time, uint32_t nowMs) {
  const int32_t length = static_cast<int32_t>(name.size());
  if (length <= kMarqueeWidth) {
    position = -1;
    return std::string(static_cast<size_t>(2 * ((kMarqueeWidth - length) / 2)), ' ') + name;
  }
  int32_t& p = position;
  if (p != kMarqueeHeld) {
    if (p == -1)
      p = 0;  // NOLINT(bugprone-branch-clone): the slide back has ended; the last branch guards the range
    else if (p + kMarqueeWidth >= length)
      p = -1;
    else if (p < kMarqueeWidth + 1 - length)
      p = 0;
  }
  if (p == kMarqueeHeld) return name.substr(0, kMarqueeWidth);
  const bool due = nowMs - time > kMarqueeStepMs;
  if (p < 0) {
    // Sliding back: 22-character windows, the first ending with the last character.
    std::string shown = name.substr(static_cast<size_t>(p + length - kMarqueeWidth), kMarqueeWidth + 1);
    if (due || p == -1) {
      p -= 1;
      time = nowMs;
    }
    return shown;
  }
  std::string shown = name.substr(static_cast<size_t>(p), kMarqueeWidth);
  if (due || p == 0) {
    p += 1;
    time = nowMs;
  }
  return shown;
}

void followMusicItem(World& world, const MenuDefinition& menu, uint32_t nowMs) {
  const MenuPage& page = menu.page(world.targetPage);
  if (!page.hasShow || world.turnProgress < 1.0f || page.show.rawType != static_cast<int32_t>(ShowType::MusicTrack))
    return;
  Audio& audio = world.audio();
  world.musicNameShown =
      marqueeWindow(audio.musicTrackName(audio.musicItemTrack()), world.marqueePosition, world.marqueeTime, nowMs);
}

std::vector<MenuText> menuOverlayTexts(const World& world, const MenuDefinition& menu) {
  std::vector<MenuText> out;
  const MenuPage& page = menu.page(world.targetPage);
  if (!page.hasShow || world.turnProgress < 1.0f) return out;
  const float f = kMenuTextScale;
  const MenuShow& show = page.show;
  switch (show.rawType) {
    case static_cast<int32_t>(ShowType::HighScores): {
      const int32_t difficulty = world.settings().option(scoreDifficulty);
      float y = f * show.top;
      for (int32_t k = 0; k < HighScoreTable::kPlaces; ++k) {
        static const HighScoreEntry empty;
        const HighScoreEntry& entry = world.highScores ? world.highScores->entry(difficulty, k) : empty;
        out.push_back(MenuText{f * show.block1, y, entry.name});
        out.push_back(MenuText{f * show.block2, y, std::to_string(entry.score)});
        y += f * show.delta;
      }
      break;
    }
    case static_cast<int32_t>(ShowType::MusicTrack):
      out.push_back(MenuText{kMusicNameX, kMusicNameY, world.musicNameShown});
      break;
    case static_cast<int32_t>(ShowType::KeyNames): {
      const Controls& controls = Controls::instance();
      const float x = f * show.col;
      for (int32_t i = 0; i < static_cast<int32_t>(page.items.size()); ++i) {
        const MenuItem& item = page.items[static_cast<size_t>(i)];
        if (item.type != ItemType::KeyItem) continue;
        const float y = f * item.rect.bottom;
        if (world.waitingForKey && i == world.selectedItem) {
          if (world.menuTicks % kBlinkPeriod > kBlinkOn) out.push_back(MenuText{x, y, "_"});
        } else if (item.keyInRange()) {
          out.push_back(MenuText{x, y, Controls::keyName(controls.bindings[item.key])});
        }
      }
      break;
    }
    default:
      break;
  }
  return out;
}

int32_t sailCountForFrameRate(float framesPerSecond, int32_t sailCount) {
  if (framesPerSecond > 9.0f && framesPerSecond < 30.0f) return 3;
  if (sailCount == 3 && framesPerSecond > 45.0f) return 6;
  return sailCount;
}
