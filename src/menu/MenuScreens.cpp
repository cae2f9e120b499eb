#include "menu/MenuScreens.h"

#include <SDL/SDL.h>

#include "menu/MenuLayout.h"
#include "menu/World.h"

namespace screens {

bool MenuScreen::update(World& world, float timeStep) const {
  // The fanfare of a level begun just before the game was left is cut here, not carried into the menus.
  world.audio().haltSample(kSampleLevelUp);
  world.audio().menuFrame();
  // Fewer sails while the frame rate is low (the side panel measures it).
  if (world.settings().option(backgroundOption) != 0) {
    if (const Sidebar* sidebar = Sidebar::existing())
      world.sailCount = sailCountForFrameRate(sidebar->framesPerSecond, world.sailCount);
  }
  const bool quit = world.updateMenu(timeStep);
  followMusicItem(world, world.menuDefinition(), SDL_GetTicks());
  return quit;
}

void MenuScreen::draw(World& world) const {
  world.drawMenuBackground();
  world.drawMenu();
}

bool PauseScreen::update(World& world, float timeStep) const {
  const bool quit = world.updateMenu(timeStep);
  followMusicItem(world, world.menuDefinition(), SDL_GetTicks());
  // The menu tune starts again on the next return to the menus.
  world.audio().gameFrame();
  return quit;
}

void PauseScreen::draw(World& world) const { world.drawMenu(); }

}  // namespace screens
