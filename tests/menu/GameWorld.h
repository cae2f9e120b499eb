#pragma once
// A World for rule tests, without window or sound: a temporary working
// directory with a small data/objects.dat of its own, the TextureStore,
// Controls and World singletons, and frames run as the main loop runs them.
#include <SDL/SDL.h>

#include <array>
#include <string>

#include "input/Controls.h"
#include "menu/World.h"
#include "support/TestSupport.h"

namespace game_testing {

// objects.dat text with `count` small tetrahedra (4 faces each).
std::string tetrahedraFile(int count);

class GameWorld {
 public:
  // withSounds links the game's real samples in, so that plays are recorded in
  // the World's channels (the tests run with the dummy audio driver).
  explicit GameWorld(int shapeCount = 8, bool withSounds = false);
  ~GameWorld();
  GameWorld(const GameWorld&) = delete;
  GameWorld& operator=(const GameWorld&) = delete;

  World& world() { return *world_; }
  Controls& controls() { return *controls_; }
  const std::string& folder() const { return dir_.path(); }

  // One frame as the main loop runs it: input (from keys, buttons and the
  // pointer below), then the game logic with this time step (none while the
  // window is inactive).
  void frame(float timeStep = 1.0f);
  void frames(int count, float timeStep = 1.0f) {
    for (int i = 0; i < count; ++i) frame(timeStep);
  }
  void pressKey(int32_t code, SDLMod mod = KMOD_NONE);
  // A new game as the menu starts one: World::startGame, then the state
  // (an in-game state puts the rules in that phase).
  bool start(int32_t difficulty, GameState state);

  std::array<Uint8, SDLK_LAST> keys{};
  uint8_t buttons = 0;
  int32_t pointerX = 100, pointerY = 100;
  uint32_t now = 1000;       // ms, advanced by each frame
  bool windowActive = true;  // false: another window has the focus

 private:
  std::string realData_;  // the game's data folder, found before the working directory changes
  testing_support::TempDir dir_;
  testing_support::ScopedWorkingDirectory cwd_;
  Controls* controls_ = nullptr;
  World* world_ = nullptr;
  // What the fixture changes of the process, put back at the end.
  bool videoWasUp_ = false;
  bool audioDriverSet_ = false;
  bool videoDriverSet_ = false;
};

}  // namespace game_testing
