#pragma once
// The two screens of the menus: the menu cube over its wheel of sails, and
// the pause menu over a running game (whose side panel stays beside it).
#include "menu/Screen.h"

namespace screens {

class MenuScreen final : public Screen {
 public:
  bool update(World& world, float timeStep) const override;
  void draw(World& world) const override;
  SidePanel panel() const override { return SidePanel::kMenu; }
};

class PauseScreen final : public Screen {
 public:
  // beneath: the screen of the game that is paused; it outlives this one.
  explicit PauseScreen(const Screen& beneath) : beneath_(beneath) {}
  bool update(World& world, float timeStep) const override;
  void draw(World& world) const override;
  SidePanel panel() const override { return beneath_.panel(); }

 private:
  const Screen& beneath_;
};

}  // namespace screens
