#pragma once
// Sound fixtures for the audio tests: tiny Ogg files encoded here with oggenc,
// and a World built in a temporary folder over a data/sounds tree of them.
// The mixer is real; SDL's dummy driver plays into nothing at the real pace.
#include <functional>
#include <memory>
#include <string>

#include "menu/World.h"
#include "support/TestSupport.h"

namespace audio_testing {

enum class Clip {
  Blip,   // 0.1 s: a sample that ends quickly
  Short,  // 0.25 s: a track that ends during the test
  Long,   // 30 s: a track that outlasts any test
  Junk,   // text, no sound at all
};

// Writes the clip to `path`, creating its folders.
void placeClip(const std::string& path, Clip clip);
// The eleven samples (Blip) under root/data/sounds.
void placeSamples(const std::string& root);
// The samples, the menu tune and the three fixed tracks (all Long).
void placeFullSoundTree(const std::string& root);
// Links the repository's shape files, which a game needs to start.
void placeShapes(const std::string& root);

// root/data/sounds/music/<name>.
std::string musicPath(const std::string& root, const std::string& name);

// A World constructed in a fresh working folder that `prepare` fills first,
// with SDL_AUDIODRIVER set to `audioDriver`; destroyed at the end of scope
// together with the Controls and TextureStore it created.
class WorldInFolder {
 public:
  explicit WorldInFolder(const std::function<void(const std::string&)>& prepare = placeFullSoundTree,
                         const char* audioDriver = "dummy");
  ~WorldInFolder();
  World& operator*() { return *world_; }
  World* operator->() { return world_.get(); }
  // Ends the World early (destruction is under test).
  void destroyWorld();

 private:
  testing_support::TempDir dir_;
  std::unique_ptr<testing_support::ScopedWorkingDirectory> cwd_;
  std::unique_ptr<World> world_;
};

// Polls `condition` every few milliseconds for up to `timeoutMs`; its last value.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 10000);

// Waits until the mixer has mixed `milliseconds` of sound from `channel`
// (MIX_CHANNEL_POST: of its whole output, playing or silent), for up to
// `timeoutMs`; whether it got that far. A sound that ends, or is halted,
// stops the count short and the wait at once.
bool waitForMixed(int channel, int milliseconds, int timeoutMs = 10000);

}  // namespace audio_testing
