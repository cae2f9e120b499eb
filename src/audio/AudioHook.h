#pragma once
// The mixer's music-finished notification. It arrives on the mixer's audio
// thread with the audio lock held, where calling the mixer again deadlocks or
// corrupts its state, so the hook only raises World::musicFinished; the frame
// loop's World::serviceAudio does the rest on the main thread.
class World;

// The World whose flag the hook raises; null when none (the hook then does nothing).
void setMusicHookTarget(World* world);
// The function given to Mix_HookMusicFinished.
void onMusicFinished();
