#pragma once
// The system's sound library speaks for itself: ALSA prints its errors to
// the terminal whoever calls it (SDL 1.2 directly, SDL2 under sdl12-compat),
// eight lines at every start on a machine with no sound device. Those lines
// are the game's to report, not the terminal's.

namespace platform {

// Where ALSA's messages go instead: one line each, from any thread.
using SoundLibraryLineSink = void (*)(const char* line);

// Hands ALSA's error messages to `sink` from now on. Called before SDL opens
// the audio; ALSA is loaded by name, as SDL loads it, so both meet the same
// library and its one handler. False when there is no ALSA to quiet.
bool routeSoundLibraryMessages(SoundLibraryLineSink sink);

}  // namespace platform
