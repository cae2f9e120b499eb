#pragma once
// One OpenGL texture per image file name. Images are registered once during
// start-up and read and decoded on a few threads when first needed. The
// decoded pixels are let go once uploaded and only the files' bytes are
// kept: the driver holds its own copy of every texture, and the next video
// mode decodes them again from memory (the files are not read again). The
// upload goes a few pictures at a time, so the decoded pixels of all of them
// are never held at once beside the textures. Textures are made anew after
// every video mode, so callers look names up each time they draw or compile
// a list and never keep one.
#include <SDL/SDL.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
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
  struct Entry {
    uint32_t texture = 0;
    SDL_Surface* surface = nullptr;
    std::vector<unsigned char> bytes;  // the file, kept only if it decoded
    bool read = false;                 // the file has been read (once, ever)
  };
  // Makes sure each entry has its surface: the file read and decoded the
  // first time, its kept bytes decoded again later; side by side.
  using Named = std::pair<const std::string, Entry>;
  static void decode(const std::vector<Named*>& entries);
  void decodeAll() const;

  mutable std::map<std::string, Entry> entries_;
};
