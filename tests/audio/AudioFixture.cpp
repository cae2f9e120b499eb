#include "AudioFixture.h"

#include <SDL/SDL.h>
#include <SDL/SDL_mixer.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "input/Controls.h"
#include "render/TextureStore.h"

namespace audio_testing {
namespace {
namespace fs = std::filesystem;

// A quiet mono sine, encoded to Ogg Vorbis by oggenc. A low rate keeps the
// encoding quick; the mixer converts it to its own 44.1 kHz stereo.
void encodeTone(const std::string& oggPath, double seconds, double hz) {
  constexpr int kRate = 11025;
  const std::string rawPath = oggPath + ".raw";
  {
    // The stream closes at the end of this block, so every sample is on disk before oggenc opens
    // the file.
    std::ofstream raw(rawPath, std::ios::binary);
    // The length is cut to whole samples: 0.1 s at 11025 Hz is 1102.5, so 1102 samples and 2204
    // bytes are written.
    std::vector<int16_t> pcm(static_cast<size_t>(seconds * kRate));
    for (size_t i = 0; i < pcm.size(); ++i)
      pcm[i] = static_cast<int16_t>(3000.0 * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / kRate));
    raw.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size() * 2));
  }
  // Raw PCM has no header, so the sample width, channel count and rate passed here must match the
  // data written above.
  const std::string command =
      "oggenc -Q -r -B 16 -C 1 -R " + std::to_string(kRate) + " -q 0 -o '" + oggPath + "' '" + rawPath + "'";
  if (std::system(command.c_str()) != 0 || !fs::exists(oggPath))
    throw std::runtime_error("oggenc failed (vorbis-tools missing?): " + command);
  fs::remove(rawPath);
}

// The clips, encoded once per test process.
const std::string& clipFile(Clip clip) {
  static testing_support::TempDir cache;
  static const std::string blip = cache.file("blip.ogg");
  static const std::string shortTrack = cache.file("short.ogg");
  static const std::string longTrack = cache.file("long.ogg");
  static const std::string junk = cache.file("junk.ogg");
  // The initialiser runs on the first call only. If an encoding throws, the static stays
  // uninitialised and the next call tries again.
  static const bool made = [&] {
    encodeTone(blip, 0.1, 880.0);
    encodeTone(shortTrack, 0.25, 440.0);
    encodeTone(longTrack, 30.0, 220.0);
    testing_support::writeFile(junk, "this is no sound file\n");
    return true;
  }();
  (void)made;
  switch (clip) {
    case Clip::Blip:
      return blip;
    case Clip::Short:
      return shortTrack;
    case Clip::Long:
      return longTrack;
    case Clip::Junk:
      break;
  }
  return junk;
}
}  // namespace

void placeClip(const std::string& path, Clip clip) {
  fs::create_directories(fs::path(path).parent_path());
  // Overwriting lets a test swap one clip after placeFullSoundTree, such as a Short first track
  // for the Long one; without the option copy_file would throw.
  fs::copy_file(clipFile(clip), path, fs::copy_options::overwrite_existing);
}

void placeSamples(const std::string& root) {
  for (const char* name : {"click", "hit", "miss", "aligned", "drop", "levelup", "gameoverman", "clickmenu",
                           "changemenu", "highlightmenu", "multihit"})
    placeClip(root + "/data/sounds/" + name + ".ogg", Clip::Blip);
}

void placeFullSoundTree(const std::string& root) {
  placeSamples(root);
  placeClip(root + "/data/sounds/menu.ogg", Clip::Long);
  for (const char* name : {"_01 - artofastonishment.ogg", "_02 - twanged.ogg", "_03 - gorilla.ogg"})
    placeClip(musicPath(root, name), Clip::Long);
}

void placeShapes(const std::string& root) {
  fs::create_directories(root + "/data");
  for (const char* name : {"objects.dat", "faces.dat", "gameOver.dat", "multipoints.dat"})
    fs::create_symlink(testing_support::sourceDir() + "/data/" + name, root + "/data/" + name);
}

std::string musicPath(const std::string& root, const std::string& name) { return root + "/data/sounds/music/" + name; }

WorldInFolder::WorldInFolder(const std::function<void(const std::string&)>& prepare, const char* audioDriver) {
  if (prepare) prepare(dir_.path());
  // SDL picks its audio driver when the subsystem starts, so each World gets a
  // fresh one. The audio tests draw nothing; no window system is needed.
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  setenv("SDL_AUDIODRIVER", audioDriver, 1);
  // The last argument 0 keeps a video driver that is already set, whereas the audio driver above
  // is always replaced.
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  cwd_ = std::make_unique<testing_support::ScopedWorkingDirectory>(dir_.path());
  world_ = std::make_unique<World>();
}

WorldInFolder::~WorldInFolder() {
  destroyWorld();
  Controls::destroy();
  TextureStore::destroy();
  cwd_.reset();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
}

// Resetting an empty pointer does nothing, so the destructor can call this again after a test has.
// The access operators must not be used in between.
void WorldInFolder::destroyWorld() { world_.reset(); }

bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    // One last check after the deadline catches a condition that came true during the final sleep.
    if (std::chrono::steady_clock::now() > deadline) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

namespace {
// Bytes of sound that passed through one channel, counted on the mixer's thread.
void countMixed(int /*channel*/, void* /*stream*/, int length, void* count) {
  static_cast<std::atomic<long>*>(count)->fetch_add(length);
}
}  // namespace

bool waitForMixed(int channel, int milliseconds, int timeoutMs) {
  int frequency = 0, channels = 0;
  Uint16 format = 0;
  if (Mix_QuerySpec(&frequency, &format, &channels) == 0) return false;
  const long bytesPerSecond = static_cast<long>(frequency) * channels * ((format & 0xFF) / 8);
  const long wanted = bytesPerSecond * milliseconds / 1000;
  std::atomic<long> mixed{0};
  if (Mix_RegisterEffect(channel, countMixed, nullptr, &mixed) == 0) return false;
  // Asked with the mixer held still: between two passes of a loop it would
  // briefly say a looping channel has stopped.
  const auto ended = [channel] {
    if (channel == MIX_CHANNEL_POST) return false;
    SDL_LockAudio();
    const bool stopped = Mix_Playing(channel) == 0;
    SDL_UnlockAudio();
    return stopped;
  };
  waitFor([&] { return mixed.load() >= wanted || ended(); }, timeoutMs);
  Mix_UnregisterEffect(channel, countMixed);  // already gone when the sound ended
  return mixed.load() >= wanted;
}

}  // namespace audio_testing
