/*
 * Passes the music-finished signal between threads through an atomic pointer to the World.
 */
#include "audio/AudioHook.h"

#include <atomic>

#include "menu/World.h"

namespace {
std::atomic<World*> hookTarget{nullptr};
}

void setMusicHookTarget(World* world) { hookTarget = world; }

void onMusicFinished() {
  if (World* world = hookTarget.load()) world->musicFinished = true;
}
