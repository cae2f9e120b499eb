#pragma once
// What the menu cube shows, worked out apart from OpenGL: the textured
// rectangles of each face (picture, value indicators, highlights) and the
// texts laid over the target page. World_menuDraw.cpp turns them into GL
// calls and Sidebar texts; tests read them directly.
#include <cstdint>
#include <string>
#include <vector>

class MenuDefinition;
class World;

// A textured rectangle of a page, in fractions of the page (x right, y down
// from the top-left corner), with its texture coordinates at the left/top and
// right/bottom edges, lying `z` units in front of the page picture.
struct MenuQuad {
  std::string texture;  // image path; empty draws untextured
  float left = 0.0f, top = 0.0f, right = 1.0f, bottom = 1.0f;
  float sLeft = 0.0f, tTop = 0.0f, sRight = 1.0f, tBottom = 1.0f;
  float z = 0.0f;
};

// A text of the 640 x 480 text space (y down from the top edge), before the
// page's text offset is added.
struct MenuText {
  float x = 0.0f, y = 0.0f;
  std::string text;
};

// Where the page's texts start in the text space: the front face's top-left corner.
constexpr float kMenuTextOffsetX = 115.0f;
constexpr float kMenuTextOffsetY = 64.0f;
// Page units of a `show` element to text units.
constexpr float kMenuTextScale = 1.18359375f;
// The music item's name is shown in a window of this many characters.
constexpr int32_t kMarqueeWidth = 21;
// The marqueePosition that holds the marquee at the start of the name.
constexpr int32_t kMarqueeHeld = 1337;

// The rectangles of face n in drawing order: the page picture (or a blank
// square for a missing page), then, on the target page only, each item's
// indicator and the highlights of the selected item.
std::vector<MenuQuad> menuFaceQuads(const World& world, const MenuDefinition& menu, int32_t face);

// The menu frame's part of the music item, while the target page shows it
// (no turn under way): the name follows the last game's track until the
// player picks another (Audio::musicItemTrack), and the window of
// it shown this frame (musicNameShown) steps on with the marquee
// (marqueePosition, marqueeTime). Once per frame; nowMs is the tick count.
void followMusicItem(World& world, const MenuDefinition& menu, uint32_t nowMs);

// The texts over the target page, none during a turn; the music item's is
// the one its frame chose (followMusicItem).
std::vector<MenuText> menuOverlayTexts(const World& world, const MenuDefinition& menu);

// The part of a track name shown this frame: a short name centred, a long one
// scrolled forward and back one character per 200 ms (position kMarqueeHeld holds
// it at its start). Updates position and time as the marquee moves.
std::string marqueeWindow(const std::string& name, int32_t& position, uint32_t& time, uint32_t nowMs);

// The sail count for the measured frame rate: fewer sails below 30 frames a
// second, all of them again above 45; rates of 9 or less change nothing.
int32_t sailCountForFrameRate(float framesPerSecond, int32_t sailCount);
