// The mixer's lifetime, the sound effects and the volume rule. The music
// player is in Audio_music.cpp.
#include <SDL/SDL.h>
#include <SDL/SDL_mixer.h>

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <iterator>
#include <memory>
#include <new>

#include "audio/Audio.h"
#include "audio/AudioHook.h"
#include "audio/MusicTracks.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/Workers.h"

namespace {
// Sample files in their loading order, with the slot each fills.
struct SampleFile {
  const char* path;
  int slot;
};

constexpr SampleFile kSampleFiles[] = {
    {"data/sounds/click.ogg", kSampleClick},
    {"data/sounds/hit.ogg", kSampleHit},
    {"data/sounds/miss.ogg", kSampleMiss},
    {"data/sounds/aligned.ogg", kSampleAligned},
    {"data/sounds/drop.ogg", kSampleDrop},
    {"data/sounds/levelup.ogg", kSampleLevelUp},
    {"data/sounds/gameoverman.ogg", kSampleGameOverMan},
    {"data/sounds/clickmenu.ogg", kSampleClickMenu},
    {"data/sounds/changemenu.ogg", kSampleChangeMenu},
    {"data/sounds/highlightmenu.ogg", kSampleHighlightMenu},
    {"data/sounds/multihit.ogg", kSampleMultihit},
};

bool validSlot(int slot) { return slot >= 0 && slot < kSampleCount; }
}  // namespace

Audio::~Audio() { close(); }

void Audio::open() {
  bool opened = true;
  if (!SDL_WasInit(SDL_INIT_AUDIO)) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) {
      opened = false;
    } else {
      ownsAudioSubsystem_ = true;
    }
  }
  if (opened && Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 4096) < 0) {
    logMessage(1, "Mix_OpenAudio: %s", Mix_GetError());
    opened = false;
  }
  if (!opened) {
    // Written whatever the log level: a player who hears nothing finds why.
    char line[320];
    std::snprintf(line, sizeof line, "No sound device could be opened (%s): the game runs silent", SDL_GetError());
    logLine(line);
    if (ownsAudioSubsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    ownsAudioSubsystem_ = false;
    available_ = false;
    musicOn_ = false;
    sfxOn_ = false;
    return;
  }
  available_ = true;
  setMusicHookTarget(this);
}

void Audio::close() {
  if (!available_) return;
  // The hook first, so that nothing below can raise a follow-on track.
  Mix_HookMusicFinished(nullptr);
  setMusicHookTarget(nullptr);
  musicOn_ = false;
  sfxOn_ = false;
  releaseMusic();
  musicTracks_.reset();
  Mix_HaltChannel(-1);
  for (int slot = 0; slot < kSampleCount; ++slot) {
    if (sampleAt(slot)) Mix_FreeChunk(sampleAt(slot));
    sampleAt(slot) = nullptr;
    channelAt(slot) = -1;
  }
  Mix_CloseAudio();
  if (ownsAudioSubsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  ownsAudioSubsystem_ = false;
  available_ = false;
  musicFinished_ = false;
}

void Audio::loadSounds() {
  if (!available_) return;
  musicTracks_ = buildMusicTrackList(platform::listDirectory(kMusicFolder, "*.ogg"));
  gameMusicTrack_ = -1;
  musicTrackShown_ = -1;
  // The decoders run side by side; the mixer's Ogg support is set up here
  // first, since that step keeps a count of its own.
  Mix_Init(MIX_INIT_OGG);
  platform::runJobs(std::size(kSampleFiles),
                    [this](std::size_t i) { sampleAt(kSampleFiles[i].slot) = loadSample(kSampleFiles[i].path); });
  applyVolume();
}

Mix_Chunk* Audio::loadSample(const char* path) const {
  if (!available_) return nullptr;
  std::FILE* file = std::fopen(path, "rb");
  if (!file) {
    logMessage(1, "File Error Loading Audio");
    return nullptr;
  }
  // Only a regular file has a size to seek to (a folder reports a huge one),
  // and the mixer's memory stream takes an int.
  struct stat info;
  long size = -1;
  if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode) && std::fseek(file, 0, SEEK_END) == 0)
    size = std::ftell(file);
  if (size < 0 || size > INT_MAX || std::fseek(file, 0, SEEK_SET) != 0) {
    std::fclose(file);
    logMessage(1, "File Error Loading Audio");
    return nullptr;
  }
  // One spare byte so an empty file still gets a block to hand the mixer.
  std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[static_cast<size_t>(size) + 1]());
  if (!block) {
    std::fclose(file);
    logError("World::loadSample()", "Out Of Memory Loading Sample %s", path);
    return nullptr;
  }
  // One read of the size found: a file that shrinks meanwhile fails here
  // rather than being waited for.
  const size_t got = std::fread(block.get(), 1, static_cast<size_t>(size), file);
  std::fclose(file);
  if (got != static_cast<size_t>(size)) {
    logMessage(1, "File Error Loading Audio");
    return nullptr;
  }
  SDL_RWops* stream = SDL_RWFromMem(block.get(), static_cast<int>(size));
  Mix_Chunk* chunk = stream ? Mix_LoadWAV_RW(stream, 1) : nullptr;
  if (!chunk) logMessage(1, "Mix_LoadWAV_RW: %s\n", Mix_GetError());
  // The mixer has decoded into its own buffer; the block goes here.
  return chunk;
}

void Audio::setVolume(int32_t volume) {
  volume_ = volume;
  applyVolume();
}

void Audio::setAway(bool away) {
  away_ = away;
  applyVolume();
}

void Audio::applyVolume() {
  if (!available_) return;
  const int32_t v = volumeInForce();
  for (int slot = 0; slot < kSampleCount; ++slot)
    if (sampleAt(slot)) Mix_VolumeChunk(sampleAt(slot), slot == kSampleDrop ? v / 4 : v);
  if (currentMusic_) Mix_VolumeMusic(musicVolumeFor(v));
}

void Audio::setSfxOn(bool on) {
  if (!available_) return;
  sfxOn_ = on;
  if (on) return;
  Mix_HaltChannel(-1);
  // Nothing is playing any more; stale records would keep the "only while
  // free" sounds silent after the switch comes back on.
  channels_.fill(-1);
}

void Audio::playSample(int slot, int loops) {
  if (!available_ || !sfxOn_ || !validSlot(slot)) return;
  channelAt(slot) = Mix_PlayChannel(-1, sampleAt(slot), loops);
}

void Audio::playSampleIfFree(int slot, int loops) {
  if (!validSlot(slot) || channelAt(slot) != -1) return;
  playSample(slot, loops);
}

bool Audio::samplePlaying(int slot) const {
  if (!available_ || !validSlot(slot) || channelAt(slot) < 0 || !sampleAt(slot)) return false;
  const int channel = channelAt(slot);
  // Asked between two mixes: at the end of each pass of an endless loop the
  // mixer's thread counts the channel's rest down to zero before it winds
  // the sample back, and in that moment Mix_Playing says it has stopped, so
  // the magnet's release would leave its drop looping for ever.
  SDL_LockAudio();
  const bool playing = Mix_Playing(channel) != 0 && Mix_GetChunk(channel) == sampleAt(slot);
  SDL_UnlockAudio();
  return playing;
}

int32_t Audio::sampleChannel(int slot) const { return validSlot(slot) ? channelAt(slot) : -1; }

Mix_Chunk* Audio::sample(int slot) const { return validSlot(slot) ? sampleAt(slot) : nullptr; }

void Audio::haltSample(int slot) {
  if (!validSlot(slot)) return;
  // The record may be stale: once its sound ended, the mixer hands the channel
  // to the next sample, which must not be cut.
  if (samplePlaying(slot)) Mix_HaltChannel(channelAt(slot));
  channelAt(slot) = -1;
}

void Audio::haltPausedChannels() {
  if (!available_) return;
  // The menu's own sounds play unpaused over the pause menu and are left to end.
  const int count = Mix_AllocateChannels(-1);
  for (int channel = 0; channel < count; ++channel) {
    SDL_LockAudio();  // see samplePlaying
    const bool paused = Mix_Playing(channel) != 0 && Mix_Paused(channel) != 0;
    SDL_UnlockAudio();
    if (!paused) continue;
    Mix_HaltChannel(channel);
    for (int32_t& record : channels_)
      if (record == channel) record = -1;
  }
}

namespace {
std::atomic<Audio*> hookTarget{nullptr};
}

void setMusicHookTarget(Audio* audio) { hookTarget = audio; }

void onMusicFinished() {
  if (Audio* audio = hookTarget.load()) audio->noteMusicFinished();
}
