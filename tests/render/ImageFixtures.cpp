/*
 * Makes small pictures for the image tests, PNG through libpng straight to a file and JPEG through
 * libjpeg into a string, so that a test can cut or patch the bytes before writing them. A PNG that
 * cannot be opened for writing throws, while an error inside libpng aborts the process. An error
 * inside libjpeg ends the process too, through its standard error handler.
 */
#include "ImageFixtures.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace image_fixtures {

// `pixels` must hold height rows of width x channels bytes, as its size is not checked. The
// palette and the transparency table are written only if they are not empty.
void writePng(const std::string& path, int width, int height, int colourType, int bitDepth,
              const std::vector<uint8_t>& pixels, const std::vector<PaletteEntry>& palette,
              const std::vector<uint8_t>& transparency) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) throw std::runtime_error("cannot write " + path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back to this point, so it has to be set before the first call
  // that writes.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    std::abort();
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, bitDepth, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> colours;
  colours.reserve(palette.size());
  for (const PaletteEntry& e : palette) colours.push_back(png_color{e.r, e.g, e.b});
  // The palette and transparency must be set before png_write_info, which writes them ahead of the
  // pixel data.
  if (!colours.empty()) png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
  if (!transparency.empty())
    png_set_tRNS(png, info, const_cast<png_bytep>(transparency.data()), static_cast<int>(transparency.size()), nullptr);
  png_write_info(png, info);
  // Lets the rows below keep one byte per sample at small depths: libpng packs them, four samples
  // to a byte at depth 2.
  if (bitDepth < 8) png_set_packing(png);
  // Palette and grey pictures have 1 channel, grey with alpha 2, RGB 3 and RGBA 4.
  const int channels = png_get_channels(png, info);
  std::vector<uint8_t> row(static_cast<size_t>(width * channels));
  for (int y = 0; y < height; ++y) {
    for (size_t i = 0; i < row.size(); ++i) row[i] = pixels[y * row.size() + i];
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

std::string jpegBytes(int width, int height, const std::function<PaletteEntry(int x, int y)>& colourAt) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  // The error handler must be in place before jpeg_create_compress, which may already report
  // through it.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  // The defaults store colour at half resolution, which would blend neighbouring blocks. This has
  // to come after jpeg_set_defaults, which would overwrite it, and before compression starts.
  for (int c = 0; c < info.num_components; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
  // jpeg_write_scanlines advances next_scanline, which is both the loop's counter and the row
  // asked of colourAt.
  while (info.next_scanline < info.image_height) {
    const int y = static_cast<int>(info.next_scanline);
    for (int x = 0; x < width; ++x) {
      const PaletteEntry colour = colourAt(x, y);
      row[static_cast<size_t>(x) * 3] = colour.r;
      row[static_cast<size_t>(x) * 3 + 1] = colour.g;
      row[static_cast<size_t>(x) * 3 + 2] = colour.b;
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  // The buffer and size are final only after jpeg_finish_compress. libjpeg leaves the buffer to
  // its caller, so it is copied and then freed here.
  std::string bytes(reinterpret_cast<char*>(buffer), size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return bytes;
}

std::string jpegBytes(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
  return jpegBytes(width, height, [r, g, b](int, int) { return PaletteEntry{r, g, b}; });
}

// A step right adds 1 to the index and a step down adds 2, neither a multiple of 4, so the colour
// changes. (9, 0) gives 1, green; (0, 8) gives 2, blue; (8, 8) gives 3, yellow. Coordinates must
// not be negative.
PaletteEntry blockColour(int x, int y) {
  static const PaletteEntry kColours[] = {{220, 30, 30}, {30, 200, 40}, {30, 40, 210}, {230, 220, 40}};
  return kColours[(x / 8 + 2 * (y / 8)) % 4];
}

}  // namespace image_fixtures
