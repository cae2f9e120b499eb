#include "render/TextureStore.h"

#include <SDL/SDL_opengl.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>

#include "platform/Workers.h"
#include "render/ImageLoader.h"

namespace {
TextureStore* store = nullptr;
constexpr int kStoreFlags = kImageIgnoreAlpha | kImageNoColourKey | kImageSystemMemory;
// Pictures decoded at a time by the upload: enough to keep the helpers busy,
// few enough that their pixels (up to 1 MB each) stay a small part of the
// textures' own.
constexpr size_t kUploadBatch = 6;

// Pixels and the driver's textures are blocks of up to a megabyte. Once one
// has been freed malloc serves blocks that size from its heap (its threshold
// follows the largest block freed), where a picture freed between two
// textures leaves a hole that stays resident. While the upload runs every
// such block is a mapping of its own, given back whole when freed; after it,
// blocks up to 4 MB come from the heap as they would have (the frame's own
// buffers are reused there rather than mapped anew each time).
constexpr int kUploadMapThreshold = 256 * 1024;
constexpr int kDrawingMapThreshold = 4 * 1024 * 1024;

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
  for (auto& [name, entry] : entries_)
    if (entry.surface) SDL_FreeSurface(entry.surface);
  entries_.clear();
}

void TextureStore::load(const std::string& name) { entries_.try_emplace(name); }

void TextureStore::decode(const std::vector<Named*>& entries) {
  platform::runJobs(entries.size(), [&](std::size_t i) {
    auto& [name, entry] = *entries[i];
    if (entry.surface) return;
    if (!entry.read) {
      entry.read = true;
      entry.bytes = readFile(name);
    }
    if (!entry.bytes.empty()) entry.surface = loadImageFromMemory(entry.bytes.data(), entry.bytes.size(), kStoreFlags);
    // A file that does not decode now never will: its bytes are not kept.
    if (!entry.surface) entry.bytes = {};
  });
}

void TextureStore::decodeAll() const {
  std::vector<Named*> unread;
  for (Named& named : entries_)
    if (!named.second.read) unread.push_back(&named);
  decode(unread);
}

bool TextureStore::uploadAll() {
  // The old names all go first: after a new context they are stale, and
  // deleting one after a fresh name was handed out could hit that fresh one.
  for (auto& [name, entry] : entries_) {
    if (entry.texture) {
      const GLuint old = entry.texture;
      glDeleteTextures(1, &old);
    }
    entry.texture = 0;
  }
  std::vector<Named*> all;
  for (Named& named : entries_) all.push_back(&named);
  mallopt(M_MMAP_THRESHOLD, kUploadMapThreshold);
  bool named = true;
  for (size_t first = 0; first < all.size() && named; first += kUploadBatch) {
    const std::vector<Named*> batch(
        all.begin() + static_cast<std::ptrdiff_t>(first),
        all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), first + kUploadBatch)));
    decode(batch);
    for (Named* entryOf : batch) {
      auto& [name, entry] = *entryOf;
      SDL_Surface* const surface = entry.surface;
      if (!surface) continue;  // never decoded: stays untextured
      GLuint texture = 0;
      glGenTextures(1, &texture);
      if (texture == 0) {
        named = false;
        break;
      }
      glBindTexture(GL_TEXTURE_2D, texture);
      const bool locked = SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) == 0;
      const GLenum format = name.find(".jpg") != std::string::npos ? GL_RGB : GL_RGBA;
      glTexImage2D(GL_TEXTURE_2D, 0, 3, surface->w, surface->h, 0, format, GL_UNSIGNED_BYTE, surface->pixels);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      if (locked) SDL_UnlockSurface(surface);
      entry.texture = texture;
    }
    // The driver has its copies now.
    for (Named* entryOf : batch) {
      Entry& entry = entryOf->second;
      if (entry.surface) SDL_FreeSurface(entry.surface);
      entry.surface = nullptr;
    }
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  mallopt(M_MMAP_THRESHOLD, kDrawingMapThreshold);
  // Hand the freed pixels' pages back to the system at once.
  malloc_trim(0);
  return named;
}

uint32_t TextureStore::texture(const std::string& name) const {
  const auto found = entries_.find(name);
  return found == entries_.end() ? 0 : found->second.texture;
}

SDL_Surface* TextureStore::surface(const std::string& name) const {
  decodeAll();
  const auto found = entries_.find(name);
  if (found == entries_.end()) return nullptr;
  decode({&*found});
  return found->second.surface;
}
