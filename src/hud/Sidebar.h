#pragma once
// The side panel beside the play area (score, level, life bar, next-shape
// preview) and the queue of on-screen text, drawn once per frame.
//
// Text positions are given in a 640 x 480 text space with y = 0 at the TOP
// edge, growing downwards; a position is the start of the text's baseline.
// Everything that depends on the window size (font, panel lists, layout) is
// made again by build() after every video mode.
#include <cstdint>
#include <string>
#include <vector>

#include "game/Rotation.h"
#include "platform/FontRasteriser.h"
#include "xml/Xml.h"

// One queued text: its bytes and the pen position in window pixels from the top-left corner.
struct TextItem {
  std::string text;
  float x = 0.0f;
  float y = 0.0f;
};

// One block of the life bar, bottom (0) to top, in the bar's own frame: the
// quadrilateral (-bottomLeft, -half), (half, -half), (half, half), (-topLeft, half).
struct LifeBlock {
  float bottomLeft = 0.0f;
  float topLeft = 0.0f;
  float half = 0.0f;
  float y = 0.0f;  // centre above the bar's first block
  float red = 0.0f, green = 0.0f, blue = 0.0f;
  bool filled = false;  // a life left; lost lives are drawn as outlines
};

// Which panel stands beside the play area: the menus' pictures, or a game's
// score, level, life bar and next-shape preview (the tutorial shows no preview).
enum class SidePanel { kMenu, kGame, kTutorial };

class Sidebar {
 public:
  static Sidebar& instance();
  static Sidebar* existing();
  static void destroy();

  static constexpr int32_t kTextBufferSize = 256;     // a formatted text keeps at most 255 bytes
  static constexpr uint32_t kShowFrameRate = 1u;      // bit of flags
  static constexpr int32_t kMaxLifebarBlocks = 1000;  // far more than a game has lives

  // Loads data/sidebar.xml and registers the six panel pictures.
  Sidebar();
  ~Sidebar();
  Sidebar(const Sidebar&) = delete;
  Sidebar& operator=(const Sidebar&) = delete;

  // Panel lists and the bitmap font for a window of that size; after every video mode.
  void build(int32_t width, int32_t height);
  // The part of build that needs no GL: sizes, layout values, frame counters.
  void applyLayout(int32_t width, int32_t height, uint32_t nowTicks);
  // The frame of the panel shown: the next-shape preview turns by timeStep
  // (time units) while it is shown, and the frame is counted for the rate.
  void update(SidePanel panel, float timeStep);
  // Draws the panel and queues its texts; the state it shows stays as it is.
  void draw(SidePanel panel);
  // Queues a text at (x, y) of the 640 x 480 text space; at most 255 characters.
  void print(float x, float y, const char* format, ...) __attribute__((format(printf, 4, 5)));
  // Draws the queue, newest first, and empties it.
  void flushText();

  // Counts one drawn frame; every 500 ms the rate is measured again.
  void countFrame(uint32_t nowTicks);
  // The life bar's blocks for that many lives left.
  std::vector<LifeBlock> lifeBarBlocks(int32_t livesLeft) const;
  // Draws them in the current frame: lives left filled, lost lives as outlines.
  void drawLifeBar(int32_t livesLeft) const;
  // Character height in pixels for a window width (14 before the first build).
  static int32_t fontHeightFor(int32_t width);
  int32_t fontHeight() const { return fontHeight_; }
  // Half the panel's width in model units (0.25 for 4:3).
  float panelHalfWidth() const { return 1.0f - panelCentreX; }
  // Left edge of the panel in the window's -1..1 horizontal range.
  float panelLeftEdge() const { return panelLeftEdge_; }

  // ---- the record ----
  uint32_t fontListBase = 0;  // 96 glyph lists for codes 32..127; 0 before the first build
  uint32_t fontTexture = 0;   // the glyphs the lists draw; 0 without a font, made with the lists
  float panelCentreX = 0.0f;  // H / W
  float panelCentreYOffset = 0.0f;
  float lifebarX = 0.0f, lifebarY = 0.0f;  // model units
  float lifebarDelta = 0.0f;
  float nextX = 0.0f, nextY = 0.0f;    // model units at depth -15
  float scoreX = 0.0f, scoreY = 0.0f;  // text units
  float levelX = 0.0f, levelY = 0.0f;  // text units
  uint32_t flags = 0;                  // bit 0: show the frame rate
  int32_t lifebarBlocks = 0;
  float blockHalfStart = 0.0f;
  float blockStep = 0.0f;
  float blockHalfEnd = 0.0f;
  float textOffsetX = 0.0f, textOffsetY = 0.0f;  // added to every queued position
  int32_t windowWidth = 0, windowHeight = 0;
  uint32_t gamePanelList = 0;
  uint32_t menuPanelList = 0;
  Quaternion previewRotation{};
  XmlDocument layoutDocument;
  std::vector<TextItem> textQueue;
  int32_t frameCount = 0;
  float framesPerSecond = 0.0f;  // the menu background lowers its detail at low rates
  uint32_t lastMeasureTicks = 0;

 private:
  void buildPanelLists();
  void drawPreview() const;

  int32_t fontHeight_ = 14;
  std::vector<platform::GlyphQuad> glyphQuads_;  // per code - 32; empty without a font
  float panelLeftEdge_ = 0.0f;
};
