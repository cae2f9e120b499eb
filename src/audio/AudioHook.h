#pragma once
// The mixer's music-finished notification. It arrives on the mixer's audio
// thread with the audio lock held, where calling the mixer again deadlocks or
// corrupts its state, so the hook only raises the Audio's flag; the frame
// loop's Audio::takeMusicFinished does the rest on the main thread.
class Audio;

// The Audio whose flag the hook raises; null when none (the hook then does nothing).
void setMusicHookTarget(Audio* audio);
// The function given to Mix_HookMusicFinished.
void onMusicFinished();
