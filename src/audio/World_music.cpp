// The music player: the menu tune, each difficulty's game track and the
// shuffled tracks that follow it, the music switch and the pause menu.
#include <SDL/SDL_mixer.h>

#include <cstdlib>

#include "audio/AudioHook.h"
#include "audio/MusicTracks.h"
#include "menu/World.h"
#include "platform/Log.h"

namespace {
// Stops and releases the current stream. The hook goes first: a halt must not
// queue a follow-on track, and a finish the mixer reported just before is
// obsolete once the stream is replaced. The stream is halted before it is
// freed, as SDL_mixer 1.2 must never free the stream it is playing.
void releaseMusic(World& world) {
  Mix_HookMusicFinished(nullptr);
  if (world.currentMusic) {
    Mix_HaltMusic();
    Mix_FreeMusic(world.currentMusic);
    world.currentMusic = nullptr;
  }
  world.musicFinished = false;
}

// Loads and plays a stream once. A file that fails to load leaves no music
// (the mixer refuses a null stream) until the next track is asked for.
void startMusic(World& world, const std::string& path) {
  world.currentMusic = Mix_LoadMUS(path.c_str());
  if (!world.currentMusic) logMessage(1, "Mix_LoadMUS: %s", Mix_GetError());
  Mix_PlayMusic(world.currentMusic, 0);
  Mix_HookMusicFinished(onMusicFinished);
  if (world.currentMusic) Mix_VolumeMusic(musicVolumeFor(world.volume));
}

// The menus play the menu tune, also while another window has the focus.
bool inMenus(const World& world) { return world.state == GameState::Menu; }
}  // namespace

void World::playMusic(int32_t track) {
  if (!audioAvailable) return;
  if (track == -2) {
    releaseMusic(*this);
    startMusic(*this, kMenuTune);
    return;
  }
  // A track picked on the music item replaces the next game track, once.
  if (musicTrackShown != -1) {
    track = musicTrackShown;
    musicTrackShown = -1;
  }
  const int32_t count = musicTracks ? static_cast<int32_t>(musicTracks->size()) : 0;
  if (track == -1 && count > 0) {
    // Never the track just played (the list always holds at least three).
    do {
      track = std::rand() % count;
    } while (track == gameMusicTrack && count > 1);
  }
  if (track < 0 || track >= count) return;
  releaseMusic(*this);
  startMusic(*this, (*musicTracks)[static_cast<size_t>(track)]);
  gameMusicTrack = track;
  // Whatever the player chose has started: from here the music item follows
  // this track again, and a resume has nothing new to play.
  musicTrackChanged = 0;
}

void World::nextMusic() {
  if (!audioAvailable) return;
  releaseMusic(*this);
  if (!musicOn) return;
  playMusic(inMenus(*this) ? -2 : -1);
}

void World::setMusicOn(bool on) {
  if (!audioAvailable || (musicOn != 0) == on) return;
  musicOn = on ? 1 : 0;
  if (!on) {
    if (currentMusic) nextMusic();
    return;
  }
  if (inMenus(*this)) {
    playMusic(-2);
    return;
  }
  // Switched on from the pause menu: the track waits for the game to resume.
  playMusic(-1);
  if (paused && currentMusic) Mix_PauseMusic();
}

void World::pauseOrResumeAudio() {
  if (!audioAvailable) return;
  if (paused) {
    if (currentMusic) Mix_ResumeMusic();
    Mix_Resume(-1);
    // A track chosen on the music item while paused starts with the game;
    // stepping back to the one that plays is no new choice.
    if (musicTrackShown != -1 && musicTrackShown == gameMusicTrack && currentMusic) {
      musicTrackShown = -1;
      musicTrackChanged = 0;
    } else if (musicTrackShown != -1) {
      nextMusic();
    }
  } else {
    if (currentMusic) Mix_PauseMusic();
    Mix_Pause(-1);
  }
}

void World::serviceAudio() {
  if (!musicFinished.exchange(false)) return;
  if (audioAvailable) nextMusic();
}

std::string World::musicTrackName(int32_t track) const {
  if (!audioAvailable) return "Audio Disabled";
  if (!musicTracks || track < 0 || track >= static_cast<int32_t>(musicTracks->size())) return {};
  return trackDisplayName((*musicTracks)[static_cast<size_t>(track)]);
}
