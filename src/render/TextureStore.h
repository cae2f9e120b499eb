#pragma once
// One decoded surface and one OpenGL texture per image file name. Images are
// registered (and decoded) once; textures are made again after every video
// mode, so callers look names up each time they draw or compile a list.
#include <SDL/SDL.h>

#include <cstdint>
#include <map>
#include <string>

class TextureStore {
 public:
  static TextureStore& instance();
  static TextureStore* existing();
  static void destroy();

  TextureStore() = default;
  ~TextureStore();
  TextureStore(const TextureStore&) = delete;
  TextureStore& operator=(const TextureStore&) = delete;

  // Registers and decodes the file; nothing if already registered.
  void load(const std::string& name);
  // A fresh texture for every registered surface; false if none was obtained.
  bool uploadAll();
  // 0 when unknown or not uploaded yet; never loads.
  uint32_t texture(const std::string& name) const;
  SDL_Surface* surface(const std::string& name) const;

 private:
  std::map<std::string, uint32_t> textureByName_;
  std::map<std::string, SDL_Surface*> surfaceByName_;
};
