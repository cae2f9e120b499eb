#pragma once
// One OpenGL texture per image file name. Images are registered once during
// start-up; the files registered since the last look are read and decoded
// together, on a few threads, the first time a surface or the upload needs
// them. The decoded pixels are let go once uploaded, and only the files'
// bytes are kept: the driver holds its own copy of every texture, and the
// next video mode decodes them again from memory (the files are not read
// again). Textures are made anew after every video mode, so callers look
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
  // A fresh texture for every registered image, uploaded opaque (three
  // components); false if a texture name could not be obtained. Afterwards
  // no decoded surface is held.
  bool uploadAll();
  // 0 when unknown or not uploaded yet; never loads.
  uint32_t texture(const std::string& name) const;
  // The decoded picture of a registered file, or null if it cannot be
  // decoded; one let go after an upload is decoded again from its bytes and
  // held until the next upload.
  SDL_Surface* surface(const std::string& name) const;

 private:
  // Reads and decodes every registered file that has not been read yet.
  void decodePending() const;
  // Decodes again the pictures of `names` that were let go.
  void redecode(const std::vector<std::string>& names) const;
  void releaseSurfaces();

  std::map<std::string, uint32_t> textureByName_;
  mutable std::map<std::string, SDL_Surface*> surfaceByName_;
  // The bytes of every file that decoded; empty for one that did not.
  mutable std::map<std::string, std::vector<unsigned char>> fileByName_;
  mutable std::vector<std::string> pending_;
};
