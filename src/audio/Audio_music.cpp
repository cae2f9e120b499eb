// The music player: the menu tune, each difficulty's game track and the
// shuffled tracks that follow it, the music switch, the pause menu and the
// music item's choice.
#include <SDL/SDL_mixer.h>

#include <cstdlib>

#include "audio/Audio.h"
#include "audio/AudioHook.h"
#include "audio/MusicTracks.h"
#include "platform/Log.h"

namespace {
// value stepped by `direction` through n values, wrapping at both ends.
int32_t wrapStep(int32_t value, int32_t direction, int32_t n) {
  const int32_t stepped = (value + direction) % n;
  return stepped < 0 ? stepped + n : stepped;
}
}  // namespace

// Stops and releases the current stream. The hook goes first: a halt must not
// queue a follow-on track, and a finish the mixer reported just before is
// obsolete once the stream is replaced. The stream is halted before it is
// freed, as SDL_mixer 1.2 must never free the stream it is playing.
void Audio::releaseMusic() {
  Mix_HookMusicFinished(nullptr);
  if (currentMusic_) {
    Mix_HaltMusic();
    Mix_FreeMusic(currentMusic_);
    currentMusic_ = nullptr;
  }
  musicFinished_ = false;
}

// Loads and plays a stream once. A file that fails to load leaves no music
// (the mixer refuses a null stream) until the next track is asked for.
void Audio::startMusic(const std::string& path) {
  currentMusic_ = Mix_LoadMUS(path.c_str());
  if (!currentMusic_) logMessage(1, "Mix_LoadMUS: %s", Mix_GetError());
  Mix_PlayMusic(currentMusic_, 0);
  Mix_HookMusicFinished(onMusicFinished);
  if (currentMusic_) Mix_VolumeMusic(musicVolumeFor(volumeInForce()));
}

void Audio::playMusic(int32_t track) {
  if (!available_) return;
  if (track == -2) {
    releaseMusic();
    startMusic(kMenuTune);
    return;
  }
  // A track picked on the music item replaces the next game track, once.
  if (musicTrackShown_ != -1) {
    track = musicTrackShown_;
    musicTrackShown_ = -1;
  }
  const int32_t count = musicTracks_ ? static_cast<int32_t>(musicTracks_->size()) : 0;
  if (track == -1 && count > 0) {
    // Never the track just played (the list always holds at least three).
    do {
      track = std::rand() % count;
    } while (track == gameMusicTrack_ && count > 1);
  }
  if (track < 0 || track >= count) return;
  releaseMusic();
  startMusic((*musicTracks_)[static_cast<size_t>(track)]);
  gameMusicTrack_ = track;
  // Whatever the player chose has started: from here the music item follows
  // this track again, and a resume has nothing new to play.
  musicTrackChanged_ = false;
}

void Audio::nextMusic(bool inMenus) {
  if (!available_) return;
  releaseMusic();
  if (!musicOn_) return;
  playMusic(inMenus ? -2 : -1);
}

void Audio::stopMusic() {
  if (available_) releaseMusic();
}

void Audio::setMusicOn(bool on, bool inMenus, bool paused) {
  if (!available_ || musicOn_ == on) return;
  musicOn_ = on;
  if (!on) {
    releaseMusic();
    return;
  }
  if (inMenus) {
    playMusic(-2);
    return;
  }
  // Switched on from the pause menu: the track waits for the game to resume.
  playMusic(-1);
  if (paused && currentMusic_) Mix_PauseMusic();
}

void Audio::menuFrame() {
  if (!menuTuneDue_) return;
  menuTuneDue_ = false;
  if (musicOn_) playMusic(-2);
}

void Audio::pause() {
  if (!available_) return;
  if (currentMusic_) Mix_PauseMusic();
  Mix_Pause(-1);
}

void Audio::resume() {
  if (!available_) return;
  if (currentMusic_) Mix_ResumeMusic();
  Mix_Resume(-1);
  // A track chosen on the music item while paused starts with the game;
  // stepping back to the one that plays is no new choice.
  if (musicTrackShown_ != -1 && musicTrackShown_ == gameMusicTrack_ && currentMusic_) {
    musicTrackShown_ = -1;
    musicTrackChanged_ = false;
  } else if (musicTrackShown_ != -1) {
    nextMusic(false);
  }
}

void Audio::takeMusicFinished(bool inMenus) {
  if (!musicFinished_.exchange(false)) return;
  if (available_) nextMusic(inMenus);
}

int32_t Audio::musicItemTrack() {
  // The page follows the last game's track until the player picks another.
  if (musicTrackShown_ == -1) {
    musicTrackShown_ = gameMusicTrack_;
    if (musicTrackShown_ == -1) gameMusicTrack_ = musicTrackShown_ = 0;
  }
  const int32_t track = musicTrackShown_;
  if (!musicTrackChanged_) musicTrackShown_ = -1;
  return track;
}

void Audio::stepMusicItem(int32_t direction) {
  const int32_t tracks = musicTracks_ ? static_cast<int32_t>(musicTracks_->size()) : 0;
  if (!available_ || tracks == 0) return;
  musicTrackChanged_ = true;
  // Step from the track the item shows, not from "none".
  int32_t shown = musicTrackShown_ != -1 ? musicTrackShown_ : gameMusicTrack_;
  if (shown < 0 || shown >= tracks) shown = 0;
  musicTrackShown_ = wrapStep(shown, direction, tracks);
}

std::string Audio::musicTrackName(int32_t track) const {
  if (!available_) return "Audio Disabled";
  if (!musicTracks_ || track < 0 || track >= static_cast<int32_t>(musicTracks_->size())) return {};
  return trackDisplayName((*musicTracks_)[static_cast<size_t>(track)]);
}
