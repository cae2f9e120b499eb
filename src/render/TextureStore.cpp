/*
 * Keeps decoded pictures in memory so that their OpenGL textures can be rebuilt whenever the
 * context is replaced. Registering a name only queues it; the queue is decoded in one parallel
 * batch when a surface is asked for or the upload starts. The upload then turns the kept surfaces
 * into fresh textures, and lookups answer from the two maps, which share their keys.
 */
#include "render/TextureStore.h"

#include <SDL/SDL_opengl.h>

#include "platform/Workers.h"
#include "render/ImageLoader.h"

namespace {
TextureStore* store = nullptr;
constexpr int kStoreFlags = kImageIgnoreAlpha | kImageNoColourKey | kImageSystemMemory;
}  // namespace

TextureStore& TextureStore::instance() {
  if (!store) store = new TextureStore();
  return *store;
}

TextureStore* TextureStore::existing() { return store; }

// A later instance() call starts again with an empty store, so every name would have to be
// registered anew.
void TextureStore::destroy() {
  delete store;
  store = nullptr;
}

TextureStore::~TextureStore() {
  for (auto& entry : surfaceByName_)
    if (entry.second) SDL_FreeSurface(entry.second);
  surfaceByName_.clear();
  textureByName_.clear();
}

void TextureStore::load(const std::string& name) {
  // Without this check a repeated name would be queued twice and the pointer to its surface
  // overwritten without being freed.
  if (textureByName_.count(name)) return;
  textureByName_[name] = 0;
  surfaceByName_[name] = nullptr;
  pending_.push_back(name);
}

void TextureStore::decodePending() const {
  if (pending_.empty()) return;
  std::vector<SDL_Surface*> decoded(pending_.size(), nullptr);
  // Each job writes only its own slot of `decoded`; the shared map is filled afterwards on the
  // calling thread.
  platform::runJobs(pending_.size(), [&](std::size_t i) { decoded[i] = loadImage(pending_[i].c_str(), kStoreFlags); });
  for (std::size_t i = 0; i < pending_.size(); ++i) surfaceByName_[pending_[i]] = decoded[i];
  pending_.clear();
}

bool TextureStore::uploadAll() {
  decodePending();
  // The old names all go first: after a new context they are stale, and
  // deleting one after a fresh name was handed out could hit that fresh one.
  for (auto& entry : textureByName_) {
    if (entry.second) {
      const GLuint old = entry.second;
      glDeleteTextures(1, &old);
    }
    entry.second = 0;
  }
  for (auto& entry : surfaceByName_) {
    uint32_t& name = textureByName_[entry.first];
    SDL_Surface* const surface = entry.second;
    if (!surface) continue;  // never decoded: stays untextured
    GLuint texture = 0;
    glGenTextures(1, &texture);
    // Names not reached yet stay 0, as cleared above, so they read as not uploaded.
    if (texture == 0) return false;
    glBindTexture(GL_TEXTURE_2D, texture);
    const bool locked = SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) == 0;
    const GLenum format = entry.first.find(".jpg") != std::string::npos ? GL_RGB : GL_RGBA;
    glTexImage2D(GL_TEXTURE_2D, 0, 3, surface->w, surface->h, 0, format, GL_UNSIGNED_BYTE, surface->pixels);
    // OpenGL's default minifying filter expects mipmaps; with only level 0 supplied, the texture
    // would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    if (locked) SDL_UnlockSurface(surface);
    name = texture;
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  return true;
}

uint32_t TextureStore::texture(const std::string& name) const {
  const auto found = textureByName_.find(name);
  return found == textureByName_.end() ? 0 : found->second;
}

SDL_Surface* TextureStore::surface(const std::string& name) const {
  decodePending();
  const auto found = surfaceByName_.find(name);
  return found == surfaceByName_.end() ? nullptr : found->second;
}
