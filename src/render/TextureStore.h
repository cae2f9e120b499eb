#pragma once
// One decoded surface and one OpenGL texture per image file name. Images are
// registered once during start-up and kept for the whole run; the files
// registered since the last look are decoded together, on a few threads, the
// first time a surface or the upload needs them;
// textures are made again from them after every video mode, so callers look
// names up each time they draw or compile a list and never keep one.
#include <SDL/SDL.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class TextureStore {
 public:
  static TextureStore& instance();
  static TextureStore* existing();
  static void destroy();

  TextureStore() = default;
  // Frees the surfaces; the textures end with their OpenGL context.
  ~TextureStore();
  TextureStore(const TextureStore&) = delete;
  TextureStore& operator=(const TextureStore&) = delete;

  // Registers the file for decoding (loader flags 7); nothing if already
  // registered. A file that cannot be decoded stays registered with no
  // surface and texture 0.
  void load(const std::string& name);
  // A fresh texture for every registered surface, uploaded opaque (three
  // components); false if a texture name could not be obtained.
  bool uploadAll();
  // 0 when unknown or not uploaded yet; never loads.
  uint32_t texture(const std::string& name) const;
  SDL_Surface* surface(const std::string& name) const;

 private:
  // Decodes every registered file that has not been decoded yet.
  void decodePending() const;

  std::map<std::string, uint32_t> textureByName_;
  mutable std::map<std::string, SDL_Surface*> surfaceByName_;
  mutable std::vector<std::string> pending_;
};
