#pragma once
// The three screens of a running game: a level in play (and the pause
// between levels), the game-over sign with its name entry, and the tutorial.
// All three run the rules; the tutorial plays without the background grid and
// shows its page of text instead of the next-shape preview.
#include "menu/Screen.h"

namespace screens {

class GameScreen final : public Screen {
 public:
  bool update(World& world, float timeStep) const override;
  void draw(World& world) const override;
  SidePanel panel() const override { return SidePanel::kGame; }
};

class GameOverScreen final : public Screen {
 public:
  bool update(World& world, float timeStep) const override;
  void draw(World& world) const override;
  SidePanel panel() const override { return SidePanel::kGame; }
};

class TutorialScreen final : public Screen {
 public:
  bool update(World& world, float timeStep) const override;
  void draw(World& world) const override;
  SidePanel panel() const override { return SidePanel::kTutorial; }
};

}  // namespace screens
