#include "render/TextureStore.h"

#include <SDL/SDL_opengl.h>
#include <malloc.h>

#include <cstdio>

#include "platform/Workers.h"
#include "render/ImageLoader.h"

namespace {
TextureStore* store = nullptr;
constexpr int kStoreFlags = kImageIgnoreAlpha | kImageNoColourKey | kImageSystemMemory;

// The whole file, or nothing when it cannot be read.
std::vector<unsigned char> readFile(const std::string& name) {
  std::vector<unsigned char> bytes;
  std::FILE* file = std::fopen(name.c_str(), "rb");
  if (!file) return bytes;
  unsigned char chunk[16384];
  for (size_t got = 0; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
    bytes.insert(bytes.end(), chunk, chunk + got);
  std::fclose(file);
  return bytes;
}

SDL_Surface* decode(const std::vector<unsigned char>& bytes) {
  return bytes.empty() ? nullptr : loadImageFromMemory(bytes.data(), bytes.size(), kStoreFlags);
}
}  // namespace

TextureStore& TextureStore::instance() {
  if (!store) store = new TextureStore();
  return *store;
}

TextureStore* TextureStore::existing() { return store; }

void TextureStore::destroy() {
  delete store;
  store = nullptr;
}

TextureStore::~TextureStore() {
  releaseSurfaces();
  surfaceByName_.clear();
  textureByName_.clear();
  fileByName_.clear();
}

void TextureStore::load(const std::string& name) {
  if (textureByName_.count(name)) return;
  textureByName_[name] = 0;
  surfaceByName_[name] = nullptr;
  fileByName_[name];
  pending_.push_back(name);
}

void TextureStore::decodePending() const {
  if (pending_.empty()) return;
  std::vector<std::vector<unsigned char>> bytes(pending_.size());
  std::vector<SDL_Surface*> decoded(pending_.size(), nullptr);
  platform::runJobs(pending_.size(), [&](std::size_t i) {
    bytes[i] = readFile(pending_[i]);
    decoded[i] = decode(bytes[i]);
  });
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    surfaceByName_[pending_[i]] = decoded[i];
    // A file that does not decode now never will: it is not kept.
    if (decoded[i]) fileByName_[pending_[i]] = std::move(bytes[i]);
  }
  pending_.clear();
}

void TextureStore::redecode(const std::vector<std::string>& names) const {
  std::vector<SDL_Surface*> decoded(names.size(), nullptr);
  platform::runJobs(names.size(), [&](std::size_t i) { decoded[i] = decode(fileByName_.at(names[i])); });
  for (std::size_t i = 0; i < names.size(); ++i) surfaceByName_[names[i]] = decoded[i];
}

void TextureStore::releaseSurfaces() {
  for (auto& entry : surfaceByName_) {
    if (entry.second) SDL_FreeSurface(entry.second);
    entry.second = nullptr;
  }
}

bool TextureStore::uploadAll() {
  decodePending();
  std::vector<std::string> letGo;
  for (const auto& entry : surfaceByName_)
    if (!entry.second && !fileByName_[entry.first].empty()) letGo.push_back(entry.first);
  redecode(letGo);
  // The old names all go first: after a new context they are stale, and
  // deleting one after a fresh name was handed out could hit that fresh one.
  for (auto& entry : textureByName_) {
    if (entry.second) {
      const GLuint old = entry.second;
      glDeleteTextures(1, &old);
    }
    entry.second = 0;
  }
  bool named = true;
  for (auto& entry : surfaceByName_) {
    uint32_t& name = textureByName_[entry.first];
    SDL_Surface* const surface = entry.second;
    if (!surface) continue;  // never decoded: stays untextured
    GLuint texture = 0;
    glGenTextures(1, &texture);
    if (texture == 0) {
      named = false;
      break;
    }
    glBindTexture(GL_TEXTURE_2D, texture);
    const bool locked = SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) == 0;
    const GLenum format = entry.first.find(".jpg") != std::string::npos ? GL_RGB : GL_RGBA;
    glTexImage2D(GL_TEXTURE_2D, 0, 3, surface->w, surface->h, 0, format, GL_UNSIGNED_BYTE, surface->pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    if (locked) SDL_UnlockSurface(surface);
    name = texture;
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  // The driver has its copies now. The pixels were decoded on several
  // threads, each into a malloc arena of its own, whose freed pages malloc
  // keeps unless told to hand them back.
  releaseSurfaces();
  malloc_trim(0);
  return named;
}

uint32_t TextureStore::texture(const std::string& name) const {
  const auto found = textureByName_.find(name);
  return found == textureByName_.end() ? 0 : found->second;
}

SDL_Surface* TextureStore::surface(const std::string& name) const {
  decodePending();
  const auto found = surfaceByName_.find(name);
  if (found == surfaceByName_.end()) return nullptr;
  if (!found->second) {
    const auto file = fileByName_.find(name);
    if (file != fileByName_.end()) found->second = decode(file->second);
  }
  return found->second;
}
