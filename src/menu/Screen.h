#pragma once
// One screen of the program: the menus, the pause menu over a game, the
// game, its game over and the tutorial. Each has its own frame of logic and
// its own picture; app/ScreenChoice.cpp chooses the one the World's state
// shows. An update changes state and draws nothing; a draw reads state and
// changes none. Screens hold no state of their own: it all lives in the World
// and the Sidebar.
#include "hud/Sidebar.h"

class World;

// In a namespace of its own: X11's headers name a type Screen too.
namespace screens {

class Screen {
 public:
  Screen() = default;
  virtual ~Screen() = default;
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // One frame of the screen's logic, timeStep in time units; true ends the program.
  virtual bool update(World& world, float timeStep) const = 0;
  // The picture in the play area's frame the main loop sets (-1.8, 0.8, -15).
  virtual void draw(World& world) const = 0;
  // The side panel shown beside it.
  virtual SidePanel panel() const = 0;
};

}  // namespace screens
