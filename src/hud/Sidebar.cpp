// The side panel's lifetime, layout, its frame (the preview's turn and the
// frame-rate count); the panel drawing is in Sidebar_draw.cpp, the text queue
// in Sidebar_text.cpp.
#include "hud/Sidebar.h"

#include <SDL/SDL.h>
#include <SDL/SDL_opengl.h>

#include <numbers>
#include <utility>

#include "hud/SidebarArtwork.h"
#include "platform/FontRasteriser.h"
#include "platform/Log.h"
#include "render/TextureStore.h"

namespace {

Sidebar* sidebar = nullptr;

const char* const kLayoutFile = "data/sidebar.xml";
const char* const kFontFile = "data/fonts/squareunique.ttf";
const char* const kFontFace = "Square Unique";
constexpr int32_t kFontWeight = 600;
constexpr uint32_t kMeasureInterval = 500;  // ms between frame-rate measurements
// The next-shape preview turns about the vertical axis once every 400 time units (8 s).
constexpr float kPreviewTurnPerUnit = 2.0f * std::numbers::pi_v<float> / 400.0f;

}  // namespace

Sidebar& Sidebar::instance() {
  if (!sidebar) sidebar = new Sidebar();
  return *sidebar;
}

Sidebar* Sidebar::existing() { return sidebar; }

void Sidebar::destroy() {
  delete sidebar;
  sidebar = nullptr;
}

Sidebar::Sidebar() {
  // A missing layout leaves every value 0; the panel still draws.
  layoutDocument.load(kLayoutFile);
  TextureStore& store = TextureStore::instance();
  for (const char* name : sidebar_artwork::kGame) store.load(name);
  for (const char* name : sidebar_artwork::kMenu) store.load(name);
  textQueue.reserve(64);
}

Sidebar::~Sidebar() {
  // At shut-down the last video mode's context still stands; without one the names are gone already.
  if (fontListBase != 0 && SDL_GetVideoSurface()) {
    glDeleteLists(fontListBase, 96);
    if (fontTexture) glDeleteTextures(1, &fontTexture);
    if (gamePanelList) glDeleteLists(gamePanelList, 1);
    if (menuPanelList) glDeleteLists(menuPanelList, 1);
  }
}

int32_t Sidebar::fontHeightFor(int32_t width) { return static_cast<int32_t>(static_cast<float>(width) * 0.018f); }

void Sidebar::applyLayout(int32_t width, int32_t height, uint32_t nowTicks) {
  const float w = static_cast<float>(width > 0 ? width : 1);
  const float h = static_cast<float>(height);
  const float edge = 2.0f * h / w - 1.0f;  // the panel's left edge, added to every x
  windowWidth = width;
  windowHeight = height;
  fontHeight_ = fontHeightFor(width);
  panelLeftEdge_ = edge;
  panelCentreX = h / w;
  panelCentreYOffset = 0.0f;

  const XmlNode& root = layoutDocument.root();
  const XmlNode& lifebar = root.child("lifebar");
  lifebarDelta = lifebar.child("delta").toFloat();
  lifebarBlocks = lifebar.child("height").toInt();
  // A damaged layout may give any count: the step below multiplies it by
  // itself, and the bar is rebuilt block by block every frame.
  if (lifebarBlocks < 0) lifebarBlocks = 0;
  if (lifebarBlocks > kMaxLifebarBlocks) lifebarBlocks = kMaxLifebarBlocks;
  lifebarX = lifebar.child("location").child("x").toFloat() + edge;
  lifebarY = lifebar.child("location").child("y").toFloat();
  blockHalfStart = lifebar.child("blocksizestart").toFloat() / 2.0f;
  blockHalfEnd = lifebar.child("blocksizeend").toFloat() / 2.0f;
  // The colour elements are read by older layouts but the blocks' colours are fixed.
  const XmlNode& score = root.child("score").child("location");
  scoreX = score.child("x").toFloat() + edge;
  scoreY = score.child("y").toFloat();
  const XmlNode& level = root.child("level").child("location");
  levelX = level.child("x").toFloat() + edge;
  levelY = level.child("y").toFloat();
  const XmlNode& next = root.child("next").child("location");
  nextX = (next.child("x").toFloat() + edge) * 10.0f;
  nextY = next.child("y").toFloat() * 10.0f;

  // The edges narrow by a growing step from block to block; T = 0 + 1 + ... + (N - 1).
  // A bar of one block has no step at all and is drawn as a plain block.
  const int32_t steps = lifebarBlocks * (lifebarBlocks - 1) / 2;
  blockStep = steps > 0 ? (blockHalfEnd - blockHalfStart) / static_cast<float>(steps) : 0.0f;

  frameCount = 0;
  framesPerSecond = 0.0f;
  lastMeasureTicks = nowTicks;
}

void Sidebar::build(int32_t width, int32_t height) {
  applyLayout(width, height, SDL_GetTicks());

  // Every build follows a new GL context, where the old names (lists and the
  // font texture) mean nothing or already belong to objects made since; they
  // are forgotten, not deleted.
  fontListBase = glGenLists(96);
  std::string error;
  platform::GlyphTexture glyphs =
      platform::makeFontLists(kFontFile, kFontFace, fontHeight_, kFontWeight, fontListBase, error);
  fontTexture = glyphs.texture;
  glyphQuads_ = std::move(glyphs.quads);
  if (!error.empty()) logError("Sidebar::build", "%s", error.c_str());
  buildPanelLists();
}

void Sidebar::update(SidePanel panel, float timeStep) {
  if (panel == SidePanel::kGame) {
    // Turned by the time that passed, so it spins as fast on every machine; kept for the whole run.
    quatMultiplyInPlace(previewRotation, quatFromAxisAngle(Vec3{0.0f, 1.0f, 0.0f}, kPreviewTurnPerUnit * timeStep));
    quatNormalize(previewRotation);
  }
  countFrame(SDL_GetTicks());
}

void Sidebar::countFrame(uint32_t nowTicks) {
  frameCount += 1;
  const uint32_t elapsed = nowTicks - lastMeasureTicks;
  if (elapsed > kMeasureInterval) {
    framesPerSecond = static_cast<float>(frameCount) / (static_cast<float>(elapsed) * 0.001f);
    lastMeasureTicks = nowTicks;
    frameCount = 0;
  }
}

std::vector<LifeBlock> Sidebar::lifeBarBlocks(int32_t livesLeft) const {
  std::vector<LifeBlock> blocks;
  blocks.reserve(static_cast<size_t>(lifebarBlocks));
  float s = blockHalfEnd;
  for (int32_t i = 0; i < lifebarBlocks; ++i) {
    LifeBlock block;
    const float next = s - static_cast<float>(lifebarBlocks - i) * blockStep;
    block.bottomLeft = s;
    block.topLeft = next;
    block.half = blockHalfStart;
    block.y = static_cast<float>(i) * lifebarDelta;
    // Red at the bottom towards green at the top.
    block.red = 1.0f - static_cast<float>(i) / 15.0f;
    block.green = static_cast<float>(i) / 15.0f;
    block.blue = 0.0f;
    block.filled = i < livesLeft;
    blocks.push_back(block);
    s = next;
  }
  return blocks;
}
