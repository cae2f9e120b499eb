/*
 * Sets up a throwaway game folder and SDL's dummy drivers, then creates the singletons on top of
 * them. A test starts a game, sets the public input fields or presses a key, and calls frame(),
 * which hands one input sample to Controls before World advances. The destructor undoes the
 * set-up, so that the next fixture in the process begins afresh.
 */
#include "GameWorld.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "render/TextureStore.h"
#include "support/GameAccess.h"

namespace game_testing {

std::string tetrahedraFile(int count) {
  std::string text = "/ test shapes\n";
  for (int i = 0; i < count; ++i) {
    char line[256];
    // Cycles through 0.0 to 0.9, so shapes ten apart have identical lines: 2 and 12 both get 0.2.
    const float r = 0.1f * static_cast<float>(i % 10);
    std::snprintf(line, sizeof line,
                  "4,4,[%.1f,0.5,0.5][0.3,0.3,0.3][-0.3,-0.3,0.3][-0.3,0.3,-0.3][0.3,-0.3,-0.3]"
                  "[1,2,3][1,3,4][1,4,2][2,4,3]\n",
                  r);
    text += line;
  }
  return text;
}

GameWorld::GameWorld(int shapeCount, bool withSounds)
    : realData_(std::filesystem::absolute(testing_support::sourceDir() + "/data").string()), cwd_(dir_.path()) {
  ::mkdir(dir_.file("data").c_str(), 0755);
  if (withSounds) {
    const std::string sounds = realData_ + "/sounds";
    if (::symlink(sounds.c_str(), dir_.file("data/sounds").c_str()) != 0) std::perror("symlink");
  }
  testing_support::writeFile(dir_.file("data/objects.dat"), tetrahedraFile(shapeCount));
  // No window and no sound card: the World opens both subsystems.
  videoWasUp_ = SDL_WasInit(SDL_INIT_VIDEO) != 0;
  // Remembers that the variable was unset, so a driver chosen by the caller is neither replaced
  // here nor removed by the destructor.
  audioDriverSet_ = std::getenv("SDL_AUDIODRIVER") == nullptr;
  videoDriverSet_ = std::getenv("SDL_VIDEODRIVER") == nullptr;
  if (audioDriverSet_) ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  if (videoDriverSet_) ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  TextureStore::instance();
  controls_ = &Controls::instance();
  world_ = &World::instance();
}

// The singletons go while the temporary folder is still the working directory: cwd_ and dir_ are
// destroyed only after this body.
GameWorld::~GameWorld() {
  World::destroy();
  Controls::destroy();
  TextureStore::destroy();
  // Later tests in this process may want a real window.
  if (!videoWasUp_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (audioDriverSet_) ::unsetenv("SDL_AUDIODRIVER");
  if (videoDriverSet_) ::unsetenv("SDL_VIDEODRIVER");
}

void GameWorld::frame(float timeStep) {
  InputSample sample;
  sample.keys = keys.data();
  sample.keyCount = static_cast<int32_t>(keys.size());
  sample.pointerX = pointerX;
  sample.pointerY = pointerY;
  sample.buttons = buttons;
  // One unit is 20 ms; the cast drops fractions, so a step of 0.04 (0.8 ms) leaves the clock
  // still.
  now += static_cast<uint32_t>(timeStep * 20.0f);
  sample.now = now;
  if (controls_->update(sample) == Controls::kPauseHeld && windowActive) world_->menuKey();
  world_->updateFrame(timeStep, windowActive);
}

bool GameWorld::start(int32_t difficulty, GameState state) {
  const ReplayStart start = state == GameState::Tutorial ? ReplayStart::kTutorial : ReplayStart::kNewGame;
  // The phases below are written into the game this creates; on failure world_->state is not set
  // here.
  if (!world_->startGame(difficulty, start)) return false;
  if (state == GameState::LevelComplete) rulesOf(*world_->game).phase = GamePhase::kLevelComplete;
  if (state == GameState::GameOver) rulesOf(*world_->game).phase = GamePhase::kGameOver;
  world_->state = state;
  return true;
}

void GameWorld::pressKey(int32_t code, SDLMod mod) {
  SDL_KeyboardEvent event{};
  event.type = SDL_KEYDOWN;
  event.keysym.sym = static_cast<SDLKey>(code);
  event.keysym.mod = mod;
  // Goes straight to Controls and leaves the keys array alone, so the key does not count as held
  // in later samples.
  controls_->onKeyDown(event);
}

}  // namespace game_testing
