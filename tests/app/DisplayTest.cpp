/*
 * Checks the choices made for the game's window: OpenGL attributes from colour depth and sample
 * count, samples from the video flags, the search in an extension list and the centred position.
 * These cases compare results with fixed numbers. The last one compares the version of the loaded
 * SDL with the environment.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/Display.h"

namespace {

TEST(Display, AttributesFollowTheDesktopDepth) {
  struct Case {
    int bpp;
    // Bits per channel; of these depths only 32 gets alpha.
    int red, green, blue, alpha;
  } cases[] = {{16, 5, 6, 5, 0}, {24, 8, 8, 8, 0}, {32, 8, 8, 8, 8}, {12, 4, 4, 4, 0}};
  for (const Case& c : cases) {
    const GlAttributes a = chooseGlAttributes(c.bpp, 0);
    EXPECT_EQ(a.red, c.red) << c.bpp;
    EXPECT_EQ(a.green, c.green) << c.bpp;
    EXPECT_EQ(a.blue, c.blue) << c.bpp;
    EXPECT_EQ(a.alpha, c.alpha) << c.bpp;
  }
}

TEST(Display, MultisamplingTradesDepthBits) {
  VideoFlags flags;
  EXPECT_EQ(requestedSamples(flags), 0);
  EXPECT_EQ(chooseGlAttributes(32, 0).depth, 24);
  flags.antialias = true;
  EXPECT_EQ(requestedSamples(flags), 4);
  const GlAttributes a = chooseGlAttributes(32, 4);
  EXPECT_EQ(a.depth, 16);
  EXPECT_EQ(a.sampleBuffers, 1);
  // antialias is still on, so this lowers the 4 samples to 2.
  flags.reducedSamples = true;
  EXPECT_EQ(requestedSamples(flags), 2);
}

TEST(Display, ExtensionTokensMatchWhole) {
  EXPECT_TRUE(extensionListContains("GL_A GL_ARB_multisample GL_B", "GL_ARB_multisample"));
  EXPECT_TRUE(extensionListContains("GL_ARB_multisample", "GL_ARB_multisample"));
  // The name sought is only the start of this token, so a plain substring search would match.
  EXPECT_FALSE(extensionListContains("GL_ARB_multisampleX GL_B", "GL_ARB_multisample"));
  EXPECT_FALSE(extensionListContains("GL_ARB_multi GL_B", "GL_ARB_multisample"));
  EXPECT_FALSE(extensionListContains("", "GL_B"));
  EXPECT_FALSE(extensionListContains(nullptr, "GL_B"));
  EXPECT_FALSE(extensionListContains("GL_B", ""));
}

TEST(Display, WindowIsCentredEvenWhenLargerThanTheDesktop) {
  int x = 0, y = 0;
  centredPosition(1280, 1024, 640, 480, x, y);
  EXPECT_EQ(x, 320);
  EXPECT_EQ(y, 272);
  // Half of 1024 - 1281 is -128.5; rounding down would give -129.
  centredPosition(1024, 768, 1281, 960, x, y);
  EXPECT_EQ(x, -128);  // rounds toward zero
  EXPECT_EQ(y, -96);
}

// The suite runs once on the system's SDL 1.2 and once on sdl12-compat
// (VEXA_SDL12_COMPAT names its folder); a pass that got the other SDL would
// vouch for nothing. sdl12-compat gives its own version, 1.2.50 and up.
TEST(Display, TheSuiteRunsOnTheSdlItAskedFor) {
  const SDL_version* linked = SDL_Linked_Version();
  ASSERT_NE(linked, nullptr);
  const bool compat = linked->major == 1 && linked->minor == 2 && linked->patch >= 50;
  const char* asked = std::getenv("VEXA_SDL12_COMPAT");
  // An empty variable counts as unset. Without int the version's byte fields would print as
  // characters.
  EXPECT_EQ(compat, asked != nullptr && *asked != '\0')
      << "SDL " << int{linked->major} << "." << int{linked->minor} << "." << int{linked->patch};
}

}  // namespace
