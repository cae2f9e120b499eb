// The side panel's layout, life bar, text queue and frame counting: the parts
// that need no GL context.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "hud/Sidebar.h"
#include "support/TestSupport.h"

namespace {

using testing_support::ScopedWorkingDirectory;
using testing_support::TempDir;
using testing_support::writeFile;

// Several tests take their expected numbers from this text. The life bar's height is a count of
// blocks, not a length, and the x positions are relative to the panel's left edge.
const char* const kLayout = R"(<?xml version="1.0"?>
<sidebar>
  <lifebar>
    <delta>0.05</delta>
    <height>10</height>
    <location><x>0.1</x><y>-0.3</y></location>
    <blocksizestart>0.04</blocksizestart>
    <blocksizeend>0.08</blocksizeend>
    <colour><red>0</red><green>0</green><blue>1</blue></colour>
  </lifebar>
  <score><location><x>20</x><y>300</y></location></score>
  <level><location><x>22</x><y>320</y></location></level>
  <next><location><x>0.12</x><y>-0.6</y></location></next>
</sidebar>
)";

// A Sidebar made in a folder whose data/sidebar.xml holds `layout` (none when empty).
class LayoutFolder {
 public:
  // The layout is found by a path relative to the working directory, so this object must be alive
  // when applyLayout runs.
  explicit LayoutFolder(const std::string& layout) : cwd_(folder_.path()) {
    std::filesystem::create_directories(folder_.file("data"));
    if (!layout.empty()) writeFile(folder_.file("data/sidebar.xml"), layout);
  }

 private:
  // The order of these members matters: the folder must exist before cwd_ enters it, and cwd_ is
  // destroyed first, before the folder goes.
  TempDir folder_;
  ScopedWorkingDirectory cwd_;
};

TEST(SidebarLayout, SizesFollowTheWindow) {
  struct Case {
    int32_t width, height, font;
    float aspect, edge, half;
  };
  // With aspect = height / width, the panel is centred on aspect, is 1 - aspect to each side, and
  // so ends at 1. For 1280x720 that is 0.5625 ± 0.4375, from 0.125 to 1. The font follows the
  // width: 1280x720 gets 23, though 1024x768 is taller and gets 18.
  const Case cases[] = {
      {800, 600, 14, 0.75f, 0.5f, 0.25f},
      {1024, 768, 18, 0.75f, 0.5f, 0.25f},
      {640, 480, 11, 0.75f, 0.5f, 0.25f},
      {1280, 720, 23, 0.5625f, 0.125f, 0.4375f},  // wider than 4:3: the panel widens
  };
  Sidebar sidebar;
  EXPECT_EQ(sidebar.fontHeight(), 14);  // before the first build
  for (const Case& c : cases) {
    sidebar.applyLayout(c.width, c.height, 0);
    EXPECT_EQ(sidebar.fontHeight(), c.font) << c.width;
    EXPECT_FLOAT_EQ(sidebar.panelCentreX, c.aspect) << c.width;
    EXPECT_FLOAT_EQ(sidebar.panelLeftEdge(), c.edge) << c.width;
    EXPECT_FLOAT_EQ(sidebar.panelHalfWidth(), c.half) << c.width;
    EXPECT_EQ(sidebar.windowWidth, c.width);
    EXPECT_EQ(sidebar.windowHeight, c.height);
  }
}

TEST(SidebarLayout, ReadsTheLayoutFileWithThePanelEdgeAdded) {
  LayoutFolder folder(kLayout);
  Sidebar sidebar;
  sidebar.applyLayout(800, 600, 0);
  EXPECT_FLOAT_EQ(sidebar.lifebarDelta, 0.05f);
  EXPECT_EQ(sidebar.lifebarBlocks, 10);
  // At 800x600 the panel's left edge is 0.5, so 0.1 in the file becomes 0.6. Only x values are
  // shifted; y values keep the file's origin.
  EXPECT_FLOAT_EQ(sidebar.lifebarX, 0.6f);
  EXPECT_FLOAT_EQ(sidebar.lifebarY, -0.3f);
  EXPECT_FLOAT_EQ(sidebar.blockHalfStart, 0.02f);
  EXPECT_FLOAT_EQ(sidebar.blockHalfEnd, 0.04f);
  // Block sizes are halved on reading, so the half size changes by 0.04 - 0.02 = 0.02. The divisor
  // 45 is 10 * 9 / 2 for ten blocks.
  EXPECT_FLOAT_EQ(sidebar.blockStep, 0.02f / 45.0f);
  EXPECT_FLOAT_EQ(sidebar.scoreX, 20.5f);
  EXPECT_FLOAT_EQ(sidebar.scoreY, 300.0f);
  EXPECT_FLOAT_EQ(sidebar.levelX, 22.5f);
  EXPECT_FLOAT_EQ(sidebar.levelY, 320.0f);
  // The next piece's position is scaled by 10 after the edge is added: (0.12 + 0.5) * 10 = 6.2,
  // and -0.6 * 10 = -6.
  EXPECT_FLOAT_EQ(sidebar.nextX, 6.2f);
  EXPECT_FLOAT_EQ(sidebar.nextY, -6.0f);
}

TEST(SidebarLayout, MissingOrBrokenLayoutLeavesZeroes) {
  // The second text closes lifebar while height is still open, so it is not well-formed XML, and
  // even the 4 it holds must not be used.
  for (const std::string& layout : {std::string(), std::string("<sidebar><lifebar><height>4</lifebar>")}) {
    LayoutFolder folder(layout);
    Sidebar sidebar;
    sidebar.applyLayout(800, 600, 0);
    EXPECT_EQ(sidebar.lifebarBlocks, 0);
    EXPECT_TRUE(sidebar.lifeBarBlocks(5).empty());
    EXPECT_FLOAT_EQ(sidebar.scoreX, 0.5f);  // the panel's left edge
    EXPECT_FLOAT_EQ(sidebar.nextX, 5.0f);
  }
}

// A damaged layout asking for billions of blocks: the count squared overflowed
// and the bar's blocks could not be allocated. The count is capped instead.
TEST(SidebarLayout, AnAbsurdBlockCountIsCapped) {
  // 46341 is the smallest integer whose square no longer fits in a signed 32-bit integer (46341 *
  // 46341 = 2147488281). 1001 overflows nothing and must still come out as the cap.
  for (const char* height : {"2147483647", "46341", "1001"}) {
    std::string layout = kLayout;
    // The 10 characters replaced are exactly "<height>10", which leaves the closing tag in place.
    // If that text leaves kLayout, find returns npos and replace throws.
    layout.replace(layout.find("<height>10"), 10, std::string("<height>") + height);
    LayoutFolder folder(layout);
    Sidebar sidebar;
    sidebar.applyLayout(800, 600, 0);
    EXPECT_EQ(sidebar.lifebarBlocks, Sidebar::kMaxLifebarBlocks) << height;
    EXPECT_EQ(sidebar.lifeBarBlocks(5).size(), static_cast<size_t>(Sidebar::kMaxLifebarBlocks)) << height;
  }
}

TEST(SidebarLifeBar, LostLivesAreOutlinesAndColoursRunRedToGreen) {
  LayoutFolder folder(kLayout);
  Sidebar sidebar;
  sidebar.applyLayout(800, 600, 0);
  // The argument is the number of lives left. It decides which blocks are filled, not how many
  // there are: with 4 lives, blocks 0 to 3 are filled and 4 to 9 are outlines.
  const std::vector<LifeBlock> blocks = sidebar.lifeBarBlocks(4);
  ASSERT_EQ(blocks.size(), 10u);
  for (size_t i = 0; i < blocks.size(); ++i) {
    EXPECT_EQ(blocks[i].filled, i < 4) << i;
    EXPECT_FLOAT_EQ(blocks[i].y, 0.05f * static_cast<float>(i)) << i;
    EXPECT_FLOAT_EQ(blocks[i].half, 0.02f);
    if (i > 0) {
      EXPECT_FLOAT_EQ(blocks[i].bottomLeft, blocks[i - 1].topLeft) << "blocks join at " << i;
    }
  }
  // The layout file asks for pure blue, yet blue is 0 in the blocks: the colour comes from a
  // block's place in the bar. The last of ten reaches only 0.6 green.
  EXPECT_FLOAT_EQ(blocks[0].red, 1.0f);
  EXPECT_FLOAT_EQ(blocks[0].green, 0.0f);
  EXPECT_FLOAT_EQ(blocks[0].blue, 0.0f);
  EXPECT_FLOAT_EQ(blocks[9].red, 0.4f);
  EXPECT_FLOAT_EQ(blocks[9].green, 0.6f);
  EXPECT_FLOAT_EQ(blocks[9].blue, 0.0f);
  // The left edge narrows by N - i steps per block, starting from half the end size.
  EXPECT_FLOAT_EQ(blocks[0].bottomLeft, 0.04f);
  EXPECT_FLOAT_EQ(blocks[0].topLeft, 0.04f - 10.0f * sidebar.blockStep);
  // 55 is 10 + 9 + ... + 1, the steps taken by all ten blocks, which leaves about 0.0156. The
  // tolerance allows for rounding that builds up from block to block.
  EXPECT_NEAR(blocks[9].topLeft, 0.04f - 55.0f * sidebar.blockStep, 1e-6f);
  // No life left: all outlines; more lives than blocks: all filled.
  for (const LifeBlock& block : sidebar.lifeBarBlocks(0)) EXPECT_FALSE(block.filled);
  for (const LifeBlock& block : sidebar.lifeBarBlocks(25)) EXPECT_TRUE(block.filled);
}

TEST(SidebarLifeBar, OneBlockBarHasNoStepToDivideBy) {
  LayoutFolder folder(
      "<sidebar><lifebar><height>1</height><blocksizestart>0.04</blocksizestart>"
      "<blocksizeend>0.08</blocksizeend></lifebar></sidebar>");
  Sidebar sidebar;
  sidebar.applyLayout(800, 600, 0);
  // For one block the divisor N * (N - 1) / 2 is 0. The step must be exactly 0, or an infinite
  // value would reach the block's corners.
  EXPECT_EQ(sidebar.blockStep, 0.0f);
  const std::vector<LifeBlock> blocks = sidebar.lifeBarBlocks(1);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_TRUE(std::isfinite(blocks[0].topLeft));
  EXPECT_FLOAT_EQ(blocks[0].bottomLeft, 0.04f);
  EXPECT_FLOAT_EQ(blocks[0].topLeft, 0.04f);
  EXPECT_TRUE(blocks[0].filled);
}

TEST(SidebarText, PositionsScaleFromTheTextSpaceWithTheOffset) {
  struct Case {
    int32_t width, height;
    float x, y, offsetX, offsetY, pixelX, pixelY;
  };
  // Text positions are given in a 640x480 space and queued in window pixels. The offset is added
  // before scaling: at 800x600, (10 + 115) * 1.25 = 156.25 and (20 + 64) * 1.25 = 105.
  const Case cases[] = {
      {640, 480, 1, 10, 0, 0, 1, 10},
      {800, 600, 100, 200, 0, 0, 125, 250},
      {1024, 768, 320, 475, 0, 0, 512, 760},
      {640, 480, 10, 20, 115, 64, 125, 84},  // the menu's score table offset
      {800, 600, 10, 20, 115, 64, 156.25f, 105},
  };
  Sidebar sidebar;
  for (const Case& c : cases) {
    sidebar.applyLayout(c.width, c.height, 0);
    sidebar.textOffsetX = c.offsetX;
    sidebar.textOffsetY = c.offsetY;
    // print appends to the queue, so the previous case's entry has to go before the size is
    // checked.
    sidebar.textQueue.clear();
    sidebar.print(c.x, c.y, "Level: %d", 3);
    ASSERT_EQ(sidebar.textQueue.size(), 1u);
    EXPECT_EQ(sidebar.textQueue[0].text, "Level: 3");
    EXPECT_FLOAT_EQ(sidebar.textQueue[0].x, c.pixelX) << c.width << " " << c.x;
    EXPECT_FLOAT_EQ(sidebar.textQueue[0].y, c.pixelY) << c.width << " " << c.y;
  }
}

TEST(SidebarText, LongTextsAreCutAndOddBytesCannotReachOtherLists) {
  Sidebar sidebar;
  sidebar.applyLayout(640, 480, 0);
  const std::string longText(300, 'x');
  sidebar.print(1, 1, "%s", longText.c_str());
  // 254 characters and the "!" make 255, the longest text kept whole; the 300 characters above are
  // cut to that length.
  sidebar.print(1, 1, "%s!", std::string(254, 'y').c_str());
  const char* noFormat = nullptr;
  // A null format queues nothing, which is why four calls leave three entries.
  sidebar.print(1, 1, noFormat);
  // The accented letter is two bytes in UTF-8 and the tab is a third. Each byte outside printable
  // ASCII becomes its own question mark, hence three of them.
  sidebar.print(1, 1, "caf\xc3\xa9\t%s", "ok");
  ASSERT_EQ(sidebar.textQueue.size(), 3u);
  EXPECT_EQ(sidebar.textQueue[0].text, std::string(255, 'x'));
  EXPECT_EQ(sidebar.textQueue[1].text, std::string(254, 'y') + "!");
  EXPECT_EQ(sidebar.textQueue[2].text, "caf???ok");
}

TEST(SidebarFrameRate, MeasuredEveryHalfSecondAndResetByEachBuild) {
  Sidebar sidebar;
  sidebar.applyLayout(640, 480, 1000);
  for (uint32_t t = 1000; t <= 1500; t += 50) sidebar.countFrame(t);  // 11 frames, exactly 500 ms
  EXPECT_EQ(sidebar.framesPerSecond, 0.0f);
  EXPECT_EQ(sidebar.frameCount, 11);
  // A measurement needs more than 500 ms, so the frame at exactly 500 ms only counted. This
  // twelfth frame closes a span of 600 ms: 12 / 0.6 = 20 frames per second.
  sidebar.countFrame(1600);
  EXPECT_FLOAT_EQ(sidebar.framesPerSecond, 12.0f / 0.6f);
  EXPECT_EQ(sidebar.frameCount, 0);
  EXPECT_EQ(sidebar.lastMeasureTicks, 1600u);
  sidebar.countFrame(1700);
  EXPECT_EQ(sidebar.frameCount, 1);

  sidebar.applyLayout(800, 600, 5000);
  EXPECT_EQ(sidebar.framesPerSecond, 0.0f);
  EXPECT_EQ(sidebar.frameCount, 0);
  EXPECT_EQ(sidebar.lastMeasureTicks, 5000u);
  // The tick counter may wrap between measurements.
  sidebar.applyLayout(800, 600, 0xFFFFFF00u);
  // The counter passes zero 256 ms after the start. Unsigned subtraction still gives 600 ms at the
  // seventh frame, which triggers the measurement; the last two frames span only 200 ms more and
  // leave the rate alone.
  for (int i = 0; i < 9; ++i) sidebar.countFrame(0xFFFFFF00u + 100u * i);
  EXPECT_FLOAT_EQ(sidebar.framesPerSecond, 7.0f / 0.6f);
}

}  // namespace
