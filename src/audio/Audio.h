#pragma once
// The game's sound: the mixer, the eleven samples, the volume, the two
// switches and the music player (the menu tune, each difficulty's track and
// the shuffled tracks that follow it). One value for the whole run, owned by
// the World; it knows nothing of the World, so callers say where the game is
// (in the menus, paused) when that decides what plays.
//
// Without the mixer (available() false) every call is a no-op, except that
// the volume is still kept so user.xml keeps the player's choice.
//
// Sample conventions: playSample for sounds that may overlap themselves
// (click, hit, miss, levelup, gameoverman, clickmenu, changemenu, multihit);
// playSampleIfFree for the ones that play "only while the channel is -1"
// (aligned, drop looped with loops -1, highlightmenu); haltSample wherever a
// sound is cut (levelup before a level change and every menu frame, drop when
// the magnet stops, aligned when the cube comes to rest).
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct Mix_Chunk;
struct _Mix_Music;  // NOLINT(bugprone-reserved-identifier): SDL_mixer's own tag of Mix_Music

// The samples, by slot.
enum Sample : int {
  kSampleMultihit = 0,
  kSampleHighlightMenu = 1,
  kSampleClickMenu = 2,
  kSampleChangeMenu = 3,
  kSampleClick = 4,
  kSampleHit = 5,
  kSampleMiss = 6,
  kSampleAligned = 7,
  kSampleDrop = 8,
  kSampleLevelUp = 9,
  kSampleGameOverMan = 10,
  kSampleCount = 11,
};

class Audio {
 public:
  // What the mixer plays at while the window is away.
  static constexpr int32_t kAwayVolume = 20;

  Audio() = default;
  ~Audio();
  Audio(const Audio&) = delete;
  Audio& operator=(const Audio&) = delete;

  // ---- lifetime ----
  // Opens the mixer (44.1 kHz, 16-bit stereo); on failure the game runs
  // silent, with both switches off, and the log says why.
  void open();
  // The music list and the samples, once after open.
  void loadSounds();
  // One sample file decoded, or null (the reason at log level 1).
  Mix_Chunk* loadSample(const char* path) const;
  // Stops the music, frees the samples and closes the mixer; a second call does nothing.
  void close();
  bool available() const { return available_; }

  // ---- volume ----
  // The player's volume, 0..128: what the options set and user.xml keeps.
  int32_t volume() const { return volume_; }
  void setVolume(int32_t volume);
  // While away the mixer plays at kAwayVolume; the player's volume is left
  // as it is, so coming back has nothing to undo.
  void setAway(bool away);
  bool away() const { return away_; }
  // The volume the mixer plays the samples at now.
  int32_t volumeInForce() const { return away_ ? kAwayVolume : volume_; }

  // ---- the switches ----
  bool sfxOn() const { return sfxOn_; }
  bool musicOn() const { return musicOn_; }
  // Off halts every sample.
  void setSfxOn(bool on);
  // Off stops the music. On plays the menu tune in the menus; elsewhere (the
  // pause menu) a shuffled track, paused until the game resumes.
  void setMusicOn(bool on, bool inMenus, bool paused);

  // ---- samples ----
  // On the first free channel when the effects are on, recording the channel.
  void playSample(int slot, int loops = 0);
  // playSample, but only while no channel is recorded for the slot.
  void playSampleIfFree(int slot, int loops = 0);
  // Halts the recorded channel and records none. A channel that has since
  // been given to another sample is left playing.
  void haltSample(int slot);
  // True while the recorded channel still plays (or holds paused) that sample.
  bool samplePlaying(int slot) const;
  // The channel the slot's sample last started on, -1 none.
  int32_t sampleChannel(int slot) const;
  Mix_Chunk* sample(int slot) const;  // null when it did not load
  // Halts every channel the pause menu holds paused: the sounds of a game
  // that is left for the main menu.
  void haltPausedChannels();
  // The pause menu opens: the music and every channel pause.
  void pause();
  // The pause menu closes: everything resumes, and a track chosen on the
  // music item meanwhile starts.
  void resume();

  // ---- music ----
  // A track index, -1 a shuffled track (never the one just played), -2 the
  // menu tune. A track chosen on the music item replaces the next game track, once.
  void playMusic(int32_t track);
  // Stops the current stream and, when the music is on, starts what follows
  // it: the menu tune in the menus, else a shuffled track.
  void nextMusic(bool inMenus);
  // Stops the music with nothing to follow (the game over).
  void stopMusic();
  _Mix_Music* music() const { return currentMusic_; }
  // The track most recently started from the list, -1 none.
  int32_t gameTrack() const { return gameMusicTrack_; }
  // The game has ended: the next one plays its difficulty's track again.
  void forgetGameTrack() { gameMusicTrack_ = -1; }
  // The music list; none when the mixer did not open.
  const std::optional<std::vector<std::string>>& tracks() const { return musicTracks_; }
  // The menus' frames start the menu tune once after each return to them
  // (and after start-up); a frame of a game makes it due again.
  void menuFrame();
  void gameFrame() { menuTuneDue_ = true; }

  // ---- the music-finished hand-over ----
  // The mixer's thread: a stream has ended. Only raises a flag.
  void noteMusicFinished() { musicFinished_ = true; }
  bool musicFinishedPending() const { return musicFinished_.load(); }
  // The main thread: acts on that flag.
  void takeMusicFinished(bool inMenus);

  // ---- the music item ----
  // The track the item shows this frame: the choice made on it, else the
  // last game's track (the first one when there is none, which then becomes
  // the game track). Called once per drawn frame of the music page.
  int32_t musicItemTrack();
  // The item stepped `direction` tracks on from the one it shows, wrapping.
  void stepMusicItem(int32_t direction);
  // The choice made on the item, -1 none; whether the player has made one.
  int32_t musicItemChoice() const { return musicTrackShown_; }
  bool musicItemChanged() const { return musicTrackChanged_; }
  // The name the item shows for track i (0 .. tracks()->size() - 1):
  // "Audio Disabled" without the mixer, empty for an index outside the list.
  std::string musicTrackName(int32_t track) const;

 private:
  void applyVolume();
  void releaseMusic();
  void startMusic(const std::string& path);

  bool available_ = false;
  bool ownsAudioSubsystem_ = false;  // open() started SDL's audio itself; close() stops it
  bool musicOn_ = true;              // off without the mixer or with muteMusic
  bool sfxOn_ = true;                // off without the mixer or with muteSfx
  int32_t volume_ = 0;               // set from user.xml at start
  bool away_ = false;
  _Mix_Music* currentMusic_ = nullptr;                   // freed before the next loads
  std::optional<std::vector<std::string>> musicTracks_;  // none when the mixer did not open
  int32_t gameMusicTrack_ = -1;
  int32_t musicTrackShown_ = -1;    // the music item's choice; -1 none
  bool musicTrackChanged_ = false;  // the player has changed the music item
  bool menuTuneDue_ = true;
  std::array<Mix_Chunk*, kSampleCount> samples_{};  // freed by close
  std::array<int32_t, kSampleCount> channels_ = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  std::atomic<bool> musicFinished_{false};

  // A slot's entries; the slot is checked by the caller (validSlot).
  Mix_Chunk*& sampleAt(int slot) { return samples_[static_cast<std::size_t>(slot)]; }
  Mix_Chunk* sampleAt(int slot) const { return samples_[static_cast<std::size_t>(slot)]; }
  int32_t& channelAt(int slot) { return channels_[static_cast<std::size_t>(slot)]; }
  int32_t channelAt(int slot) const { return channels_[static_cast<std::size_t>(slot)]; }
};
