// Placeholder until this module lands: keeps the game linking and running.
#include "render/TextureStore.h"

namespace {
TextureStore* store = nullptr;
}
TextureStore& TextureStore::instance() {
  if (!store) store = new TextureStore();
  return *store;
}
TextureStore* TextureStore::existing() { return store; }
void TextureStore::destroy() {
  delete store;
  store = nullptr;
}
TextureStore::~TextureStore() = default;
void TextureStore::load(const std::string&) {}
bool TextureStore::uploadAll() { return true; }
uint32_t TextureStore::texture(const std::string&) const { return 0; }
SDL_Surface* TextureStore::surface(const std::string&) const { return nullptr; }
