// Placeholder until this module lands: keeps the game linking and running.
#include "menu/World.h"

void World::openAudio() { audioAvailable = 0; musicOn = 0; sfxOn = 0; }
void World::closeAudio() {}
void World::loadSounds() {}
Mix_Chunk* World::loadSample(const char*) { return nullptr; }
void World::setVolume(int32_t v) { volume = v; }
void World::setSfxOn(bool) {}
void World::setMusicOn(bool) {}
void World::playMusic(int32_t) {}
void World::nextMusic() {}
void World::pauseOrResumeAudio() {}
void World::playSample(int, int) {}
void World::haltSample(int) {}
void World::serviceAudio() {}
