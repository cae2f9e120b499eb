#include "render/ImageLoader.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace {

// Little-endian masks: the bytes in memory are R, G, B (, A).
constexpr Uint32 kRedMask = 0x000000FF;
constexpr Uint32 kGreenMask = 0x0000FF00;
constexpr Uint32 kBlueMask = 0x00FF0000;
constexpr Uint32 kAlphaMask = 0xFF000000;

constexpr int kJpegChunk = 4096;

// Neither decoder may be talked into a huge allocation by a header: a few
// bytes can claim 60000 x 60000 pixels. The game's pictures are far smaller.
constexpr unsigned kMaxImageSide = 4096;

// Hardware surfaces need a video device; before SDL's video starts (the
// splash, tests) only system memory is possible.
SDL_Surface* createSurface(Uint32 flags, int width, int height, int depth, Uint32 alphaMask) {
  SDL_Surface* surface = nullptr;
  if ((flags & SDL_HWSURFACE) && SDL_WasInit(SDL_INIT_VIDEO))
    surface = SDL_CreateRGBSurface(flags, width, height, depth, kRedMask, kGreenMask, kBlueMask, alphaMask);
  if (!surface)
    surface = SDL_CreateRGBSurface((flags & ~static_cast<Uint32>(SDL_HWSURFACE)) | SDL_SWSURFACE, width, height, depth,
                                   kRedMask, kGreenMask, kBlueMask, alphaMask);
  return surface;
}

// ---- JPEG, decoded from memory ----

struct JpegErrorManager {
  jpeg_error_mgr pub;
  jmp_buf escape;
};

void jpegAbandon(j_common_ptr info) {
  JpegErrorManager* errors = reinterpret_cast<JpegErrorManager*>(info->err);
  longjmp(errors->escape, 1);
}

void jpegSilence(j_common_ptr) {}

struct JpegSource {
  jpeg_source_mgr pub;
  SDL_RWops* stream;
  JOCTET buffer[kJpegChunk];
};

void jpegInitSource(j_decompress_ptr) {}

// A stream that runs dry is treated as the end of the image, so a file cut
// short still decodes to its full size.
boolean jpegFillInput(j_decompress_ptr info) {
  JpegSource* source = reinterpret_cast<JpegSource*>(info->src);
  int count = SDL_RWread(source->stream, source->buffer, 1, kJpegChunk);
  if (count <= 0) {
    source->buffer[0] = 0xFF;
    source->buffer[1] = JPEG_EOI;
    count = 2;
  }
  source->pub.next_input_byte = source->buffer;
  source->pub.bytes_in_buffer = static_cast<size_t>(count);
  return TRUE;
}

void jpegSkipInput(j_decompress_ptr info, long count) {
  JpegSource* source = reinterpret_cast<JpegSource*>(info->src);
  if (count <= 0) return;
  while (count > static_cast<long>(source->pub.bytes_in_buffer)) {
    count -= static_cast<long>(source->pub.bytes_in_buffer);
    jpegFillInput(info);
  }
  source->pub.next_input_byte += count;
  source->pub.bytes_in_buffer -= static_cast<size_t>(count);
}

void jpegTermSource(j_decompress_ptr) {}

void attachJpegSource(j_decompress_ptr info, SDL_RWops* stream) {
  JpegSource* source = static_cast<JpegSource*>(
      (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(JpegSource)));
  source->stream = stream;
  source->pub.init_source = jpegInitSource;
  source->pub.fill_input_buffer = jpegFillInput;
  source->pub.skip_input_data = jpegSkipInput;
  source->pub.resync_to_restart = jpeg_resync_to_restart;
  source->pub.term_source = jpegTermSource;
  source->pub.bytes_in_buffer = 0;
  source->pub.next_input_byte = nullptr;
  info->src = &source->pub;
}

// Nothing with a destructor may live in this frame: the error handler leaves it by longjmp.
SDL_Surface* decodeJpeg(SDL_RWops* stream) {
  jpeg_decompress_struct info;
  JpegErrorManager errors;
  SDL_Surface* volatile surface = nullptr;

  info.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = jpegAbandon;
  errors.pub.output_message = jpegSilence;
  if (setjmp(errors.escape)) {
    jpeg_destroy_decompress(&info);
    if (surface) SDL_FreeSurface(surface);
    SDL_SetError("JPEG loading error");
    return nullptr;
  }
  jpeg_create_decompress(&info);
  attachJpegSource(&info, stream);
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  info.quantize_colors = FALSE;
  jpeg_calc_output_dimensions(&info);
  if (info.output_width > kMaxImageSide || info.output_height > kMaxImageSide) {
    jpeg_destroy_decompress(&info);
    SDL_SetError("JPEG loading error");
    return nullptr;
  }
  surface = SDL_CreateRGBSurface(SDL_SWSURFACE, static_cast<int>(info.output_width),
                                 static_cast<int>(info.output_height), 24, kRedMask, kGreenMask, kBlueMask, 0);
  if (!surface) {
    jpeg_destroy_decompress(&info);
    SDL_SetError("Out of memory");
    return nullptr;
  }
  jpeg_start_decompress(&info);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = static_cast<Uint8*>(surface->pixels) + static_cast<size_t>(info.output_scanline) * surface->pitch;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return surface;
}

SDL_Surface* loadJpeg(FILE* file) {
  unsigned char head[10];
  const size_t got = std::fread(head, 1, sizeof head, file);
  std::rewind(file);
  if (got < sizeof head || head[0] != 0xFF || head[1] != 0xD8 ||
      (std::memcmp(head + 6, "JFIF", 4) != 0 && std::memcmp(head + 6, "Exif", 4) != 0))
    return nullptr;

  if (std::fseek(file, 0, SEEK_END) != 0) return nullptr;
  const long length = std::ftell(file);
  std::rewind(file);
  if (length <= 0) return nullptr;
  std::vector<unsigned char> block(static_cast<size_t>(length));
  const size_t read = std::fread(block.data(), 1, block.size(), file);
  SDL_Surface* surface = nullptr;
  if (SDL_RWops* stream = SDL_RWFromMem(block.data(), static_cast<int>(read))) {
    surface = decodeJpeg(stream);
    SDL_RWclose(stream);
  }
  return surface;
}

// ---- PNG ----

struct PngFacts {
  png_uint_32 width = 0, height = 0;
  int colourType = 0;
  int bitDepth = 0;
  png_colorp palette = nullptr;
  int paletteSize = 0;
  png_bytep transparency = nullptr;
  int transparencyCount = 0;
  int keyIndex = -1;  // the one fully transparent palette entry, if that is all there is
  bool hasAlpha = false;
};

// One palette entry at alpha 0 and every other listed entry opaque is a
// colour key; any other transparency table is real alpha.
void classifyTransparency(PngFacts& facts) {
  int key = -1;
  bool keyOnly = true;
  for (int i = 0; i < facts.transparencyCount; ++i) {
    const png_byte alpha = facts.transparency[i];
    if (alpha == 0 && key < 0) {
      key = i;
    } else if (alpha != 255) {
      keyOnly = false;
      break;
    }
  }
  if (keyOnly) {
    facts.keyIndex = key;
  } else {
    facts.hasAlpha = true;
  }
}

inline Uint8 premultiplied(unsigned value, unsigned alpha) { return static_cast<Uint8>((value * alpha) >> 8); }

// One surface pixel (r, g, b, a bytes) from 8-bit channels.
inline void storePixel(Uint8* out, unsigned r, unsigned g, unsigned b, unsigned a, bool alphaUsed) {
  if (alphaUsed) {
    out[0] = premultiplied(r, a);
    out[1] = premultiplied(g, a);
    out[2] = premultiplied(b, a);
  } else {
    out[0] = static_cast<Uint8>(r);
    out[1] = static_cast<Uint8>(g);
    out[2] = static_cast<Uint8>(b);
  }
  out[3] = static_cast<Uint8>(a);
}

// A palette picture holds at most 256 colours: each is worked out once and
// the pixels copied from the table, which keeps start-up's decoding of the
// menu pages short.
void convertPaletteRows(const PngFacts& facts, png_bytepp rows, SDL_Surface* surface, bool alphaUsed) {
  Uint8 table[256][4];
  for (int index = 0; index < 256; ++index) {
    unsigned r = 0, g = 0, b = 0, a = 255;  // an index past the palette: libpng lets it through as black
    if (index < facts.paletteSize) {
      r = facts.palette[index].red;
      g = facts.palette[index].green;
      b = facts.palette[index].blue;
    }
    if (facts.keyIndex >= 0) {
      if (index == facts.keyIndex) a = 0;
    } else if (facts.hasAlpha && index < facts.transparencyCount) {
      a = facts.transparency[index];
    }
    storePixel(table[index], r, g, b, a, alphaUsed);
  }
  for (png_uint_32 y = 0; y < facts.height; ++y) {
    const png_bytep in = rows[y];
    Uint8* out = static_cast<Uint8*>(surface->pixels) + static_cast<size_t>(y) * surface->pitch;
    for (png_uint_32 x = 0; x < facts.width; ++x, out += 4) std::memcpy(out, table[in[x]], 4);
  }
}

void convertPngRows(const PngFacts& facts, png_bytepp rows, SDL_Surface* surface, bool alphaUsed) {
  if (facts.colourType & PNG_COLOR_MASK_PALETTE) {
    convertPaletteRows(facts, rows, surface, alphaUsed);
    return;
  }
  const bool colour = (facts.colourType & PNG_COLOR_MASK_COLOR) != 0;
  const bool withAlpha = (facts.colourType & PNG_COLOR_MASK_ALPHA) != 0;
  // Packed grey levels arrive unpacked to one byte but unscaled.
  const unsigned greyMax = facts.bitDepth > 0 && facts.bitDepth < 8 ? (1u << facts.bitDepth) - 1u : 255u;
  const size_t stride = (colour ? 3 : 1) + (withAlpha ? 1 : 0);
  for (png_uint_32 y = 0; y < facts.height; ++y) {
    const png_bytep in = rows[y];
    Uint8* out = static_cast<Uint8*>(surface->pixels) + static_cast<size_t>(y) * surface->pitch;
    for (png_uint_32 x = 0; x < facts.width; ++x, out += 4) {
      const png_bytep p = in + x * stride;
      unsigned r, g, b, a = 255;
      if (colour) {
        r = p[0];
        g = p[1];
        b = p[2];
        if (withAlpha) a = p[3];
      } else {
        r = g = b = p[0] * 255u / greyMax;
        if (withAlpha) a = p[1];
      }
      storePixel(out, r, g, b, a, alphaUsed);
    }
  }
}

// Nothing with a destructor may live in this frame: libpng leaves it by longjmp on bad data.
// fileBitDepth is the depth written in the header: libpng reports 8 for
// packed grey levels once they are unpacked, but does not scale them.
SDL_Surface* loadPng(FILE* file, int flags, int fileBitDepth) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return nullptr;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return nullptr;
  }
  SDL_Surface* volatile surface = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    if (surface) SDL_FreeSurface(surface);
    return nullptr;
  }
  png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
  png_init_io(png, file);
  png_read_png(png, info, PNG_TRANSFORM_STRIP_16 | PNG_TRANSFORM_PACKING, nullptr);

  PngFacts facts;
  facts.width = png_get_image_width(png, info);
  facts.height = png_get_image_height(png, info);
  facts.colourType = png_get_color_type(png, info);
  facts.bitDepth = fileBitDepth;
  facts.hasAlpha = (facts.colourType & PNG_COLOR_MASK_ALPHA) != 0;
  if (facts.colourType & PNG_COLOR_MASK_PALETTE) {
    png_get_PLTE(png, info, &facts.palette, &facts.paletteSize);
    png_color_16p unused = nullptr;
    if (png_get_tRNS(png, info, &facts.transparency, &facts.transparencyCount, &unused) == 0) {
      facts.transparency = nullptr;
      facts.transparencyCount = 0;
    }
    classifyTransparency(facts);
  }
  const bool hasColourKey = facts.keyIndex >= 0;
  const bool alphaUsed = facts.hasAlpha && !(flags & kImageIgnoreAlpha);
  const bool keyUsed = !(flags & kImageNoColourKey) && (hasColourKey || !alphaUsed);

  Uint32 surfaceFlags = (flags & kImageSystemMemory) ? SDL_SWSURFACE : SDL_HWSURFACE;
  if (alphaUsed) surfaceFlags |= SDL_SRCALPHA;
  if (keyUsed) surfaceFlags |= SDL_SRCCOLORKEY;
  surface = createSurface(surfaceFlags, static_cast<int>(facts.width), static_cast<int>(facts.height), 32, kAlphaMask);
  if (!surface) {
    png_destroy_read_struct(&png, &info, nullptr);
    return nullptr;
  }
  // A surface with an alpha mask blends per pixel unless told otherwise.
  if (!alphaUsed) SDL_SetAlpha(surface, 0, 255);
  if (keyUsed && hasColourKey) {
    const png_color& key = facts.palette[facts.keyIndex < facts.paletteSize ? facts.keyIndex : 0];
    SDL_SetColorKey(surface, SDL_SRCCOLORKEY, SDL_MapRGBA(surface->format, key.red, key.green, key.blue, 0));
  }
  const bool locked = SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) == 0;
  convertPngRows(facts, png_get_rows(png, info), surface, alphaUsed);
  if (locked) SDL_UnlockSurface(surface);
  png_destroy_read_struct(&png, &info, nullptr);
  return surface;
}

}  // namespace

namespace {
// The signature, then the header chunk up to its bit depth (byte 24).
SDL_Surface* loadImageFrom(FILE* file, int flags) {
  png_byte head[25];
  const size_t got = std::fread(head, 1, sizeof head, file);
  std::rewind(file);
  if (got >= 8 && png_sig_cmp(head, 0, 8) == 0) return loadPng(file, flags, got == sizeof head ? head[24] : 8);
  return loadJpeg(file);
}
}  // namespace

SDL_Surface* loadImage(const char* path, int flags) {
  if (!path) return nullptr;
  FILE* file = std::fopen(path, "rb");
  if (!file) return nullptr;
  SDL_Surface* surface = loadImageFrom(file, flags);
  std::fclose(file);
  return surface;
}

SDL_Surface* loadImageFromMemory(const void* bytes, size_t size, int flags) {
  if (!bytes || size == 0) return nullptr;
  // Read-only: the stream never writes to the bytes it is given.
  FILE* file = fmemopen(const_cast<void*>(bytes), size, "rb");
  if (!file) return nullptr;
  SDL_Surface* surface = loadImageFrom(file, flags);
  std::fclose(file);
  return surface;
}
