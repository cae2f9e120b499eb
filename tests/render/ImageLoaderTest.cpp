/*
 * These tests feed an image loader small PNG and JPEG files made on the spot and compare the
 * resulting SDL surfaces with values worked out by hand. A typical test writes its file into its
 * own TempDir, decodes it through loadImage, holds the result in a SurfacePtr and reads single
 * pixels with pixelAt. Other tests give the loader damaged data or oversized headers and expect a
 * null result. The same bytes are also decoded from memory, where the outcome has to match that of
 * the file.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "ImageFixtures.h"
#include "render/ImageLoader.h"
#include "support/TestSupport.h"

using image_fixtures::blockColour;
using image_fixtures::jpegBytes;
using image_fixtures::writePng;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// Lets a test leave early through a failed ASSERT without leaking its surface; unique_ptr skips
// the deleter when the loader returned null.
struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// Steps by pitch rather than by width times pixel size, because rows may end in padding. There is
// no bounds check, so x and y must lie inside the surface. The result points at the pixel's first
// byte, which the tests read as red.
const Uint8* pixelAt(const SDL_Surface* s, int x, int y) {
  return static_cast<const Uint8*>(s->pixels) + static_cast<ptrdiff_t>(y) * s->pitch +
         static_cast<ptrdiff_t>(x) * s->format->BytesPerPixel;
}

TEST(ImageLoader, PaletteWithOneTransparentEntryBecomesAColourKey) {
  TempDir dir;
  const std::string path = dir.file("key.png");
  // Index 2 is the only transparent entry, written among opaque ones.
  writePng(path, 2, 2, PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 2, 1}, {{255, 0, 0}, {0, 255, 0}, {10, 20, 30}},
           {255, 255, 0});
  SurfacePtr s(loadImage(path.c_str(), 0));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->format->BitsPerPixel, 32);
  // With one fully transparent entry and the rest opaque, a colour key is enough to express the
  // transparency, so the loader is expected to set one when flags are 0.
  EXPECT_TRUE(s->flags & SDL_SRCCOLORKEY);
  EXPECT_EQ(s->format->colorkey, SDL_MapRGBA(s->format, 10, 20, 30, 0));
  // The samples 0, 1, 2, 1 fill two rows of two, so index 2 lands at x = 0, y = 1. Its colour must
  // survive with alpha 0, or it would no longer match the key checked above.
  const Uint8* keyed = pixelAt(s.get(), 0, 1);
  EXPECT_EQ(keyed[0], 10);
  EXPECT_EQ(keyed[1], 20);
  EXPECT_EQ(keyed[2], 30);
  EXPECT_EQ(keyed[3], 0);
  const Uint8* red = pixelAt(s.get(), 0, 0);
  EXPECT_EQ(red[0], 255);
  EXPECT_EQ(red[3], 255);

  // The store's flags (no colour key) leave the key off the surface.
  SurfacePtr plain(loadImage(path.c_str(), 7));
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->flags & SDL_SRCCOLORKEY);
}

// An alpha of 64 is neither opaque nor fully transparent, which a colour key cannot express. The
// alpha therefore has to reach the pixels, with the colours multiplied by it.
TEST(ImageLoader, PaletteWithTranslucentEntriesUsesTheirAlpha) {
  TempDir dir;
  const std::string path = dir.file("alpha.png");
  writePng(path, 3, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 2}, {{200, 200, 200}, {100, 0, 0}, {0, 0, 40}}, {64, 0});
  SurfacePtr s(loadImage(path.c_str(), 0));
  ASSERT_TRUE(s);
  EXPECT_FALSE(s->flags & SDL_SRCCOLORKEY);
  const Uint8* a = pixelAt(s.get(), 0, 0);
  // Multiplication binds tighter than the shift: 200 * 64 = 12800, and 12800 >> 8 = 50.
  EXPECT_EQ(a[0], 200 * 64 >> 8);
  EXPECT_EQ(a[3], 64);
  EXPECT_EQ(pixelAt(s.get(), 1, 0)[3], 0);
  EXPECT_EQ(pixelAt(s.get(), 2, 0)[3], 255);  // past the transparency table: opaque
  // Dividing by 256 instead of 255 costs an opaque colour a little: 40 * 255 = 10200, and 10200 >>
  // 8 = 39, not 40.
  EXPECT_EQ(pixelAt(s.get(), 2, 0)[2], 40 * 255 >> 8);
}

// One translucent pixel is loaded under four flag values. With 0 and 2 its colour is scaled by
// alpha, 200 * 128 >> 8 = 100, and the surface is marked for blending; with 1 and 7, which both
// have the lowest bit set, the colour stays 200 and the mark is absent. The alpha byte stays 128
// in all four cases.
TEST(ImageLoader, RgbaPremultipliesOnlyWhenAlphaIsUsed) {
  TempDir dir;
  const std::string path = dir.file("rgba.png");
  writePng(path, 1, 1, PNG_COLOR_TYPE_RGBA, 8, {200, 100, 50, 128});
  struct Case {
    int flags;
    Uint8 r, g, b, a;
    bool perPixelAlpha;
  } cases[] = {
      {0, 100, 50, 25, 128, true},
      {2, 100, 50, 25, 128, true},
      {1, 200, 100, 50, 128, false},
      {7, 200, 100, 50, 128, false},
  };
  for (const Case& c : cases) {
    SurfacePtr s(loadImage(path.c_str(), c.flags));
    ASSERT_TRUE(s) << c.flags;
    const Uint8* p = pixelAt(s.get(), 0, 0);
    EXPECT_EQ(p[0], c.r) << c.flags;
    EXPECT_EQ(p[1], c.g) << c.flags;
    EXPECT_EQ(p[2], c.b) << c.flags;
    EXPECT_EQ(p[3], c.a) << c.flags;
    EXPECT_EQ((s->flags & SDL_SRCALPHA) != 0, c.perPixelAlpha) << c.flags;
    // Red in the lowest byte of the pixel value is what makes p[0] red on a little-endian machine,
    // and alpha in the highest makes p[3] alpha.
    EXPECT_EQ(s->format->Rmask, 0x000000FFu);
    EXPECT_EQ(s->format->Amask, 0xFF000000u);
  }
}

// Low bit depths must be stretched to the full range: level 2 of a 2-bit sample, whose maximum is
// 3, becomes 2 * 255 / 3 = 170, and level 1 of a 1-bit sample becomes 255.
TEST(ImageLoader, GreyLevelsBecomeEqualRgb) {
  TempDir dir;
  struct Case {
    int colourType, bitDepth;
    std::vector<uint8_t> samples;
    Uint8 expectLevel, expectAlpha;
  } cases[] = {
      {PNG_COLOR_TYPE_GRAY, 8, {77}, 77, 255},
      {PNG_COLOR_TYPE_GRAY, 2, {2}, 170, 255},  // 2 of 3 levels
      {PNG_COLOR_TYPE_GRAY, 1, {1}, 255, 255},
      {PNG_COLOR_TYPE_GRAY_ALPHA, 8, {90, 255}, 90, 255},
  };
  for (const Case& c : cases) {
    // The same file name is reused, so each case must write its picture before loading it.
    const std::string path = dir.file("grey.png");
    writePng(path, 1, 1, c.colourType, c.bitDepth, c.samples);
    SurfacePtr s(loadImage(path.c_str(), 7));
    ASSERT_TRUE(s) << c.bitDepth;
    const Uint8* p = pixelAt(s.get(), 0, 0);
    EXPECT_EQ(p[0], c.expectLevel) << c.colourType << "/" << c.bitDepth;
    EXPECT_EQ(p[1], c.expectLevel);
    EXPECT_EQ(p[2], c.expectLevel);
    EXPECT_EQ(p[3], c.expectAlpha);
  }
}

TEST(ImageLoader, JpegDecodesToRgbRowsAndSurvivesBeingCutShort) {
  TempDir dir;
  const std::string bytes = jpegBytes(237, 150, 250, 10, 10);
  // Cut halfway through the entropy-coded data, after the headers.
  const size_t scan = bytes.find("\xFF\xDA");
  // The cut position is computed from this offset, so the test cannot go on without a
  // start-of-scan marker.
  ASSERT_NE(scan, std::string::npos);
  writeFile(dir.file("whole.jpg"), bytes);
  writeFile(dir.file("cut.jpg"), bytes.substr(0, scan + (bytes.size() - scan) / 2));
  for (const char* name : {"whole.jpg", "cut.jpg"}) {
    SurfacePtr s(loadImage(dir.file(name).c_str(), 0));
    ASSERT_TRUE(s) << name;
    EXPECT_EQ(s->w, 237) << name;
    EXPECT_EQ(s->h, 150) << name;
    EXPECT_EQ(s->format->BitsPerPixel, 24);
    // A row holds 237 * 3 = 711 bytes, which padding brings to 712.
    EXPECT_EQ(s->pitch % 4, 0);
    // This pixel is in the top row, whose data comes well before the cut, so both files must give
    // the same colour. The tolerance of 6 allows for JPEG's lossy coding.
    const Uint8* p = pixelAt(s.get(), 5, 0);
    EXPECT_NEAR(p[0], 250, 6) << name;
    EXPECT_NEAR(p[1], 10, 6) << name;
    EXPECT_NEAR(p[2], 10, 6) << name;
  }
}

TEST(ImageLoader, JpegRowsThatAreNotAWholeNumberOfWordsWideStayInPlace) {
  // Rows of 3 x width bytes are padded to a multiple of 4 in the surface;
  // every row must start at its own pitch, down to the last.
  TempDir dir;
  // These widths cover every remainder: 237 * 3 = 711 needs one byte of padding, 238 needs two,
  // 239 three and 240 none. Width 18 gives 54 bytes, again two short of a multiple of 4.
  for (const int width : {237, 238, 239, 240, 18}) {
    const int height = 150;
    const std::string name = dir.file(std::to_string(width) + ".jpg");
    writeFile(name, jpegBytes(width, height, blockColour));
    SurfacePtr s(loadImage(name.c_str(), 0));
    ASSERT_TRUE(s) << width;
    ASSERT_EQ(s->w, width);
    ASSERT_EQ(s->h, height);
    EXPECT_GE(s->pitch, width * 3);
    int wrong = 0;
    // The middle of every block, and the last row and column.
    for (int y = 4; y < height + 4; y += 8)
      for (int x = 4; x < width + 4; x += 8) {
        // The loops run half a block past the edge, and the clamp pulls a block middle that falls
        // outside back in. Width 18 gives x = 4, 12 and 20, and the 20 becomes 17.
        const int px = std::min(x, width - 1), py = std::min(y, height - 1);
        const Uint8* p = pixelAt(s.get(), px, py);
        const image_fixtures::PaletteEntry e = blockColour(px, py);
        if (std::abs(p[0] - e.r) > 12 || std::abs(p[1] - e.g) > 12 || std::abs(p[2] - e.b) > 12) {
          // Only the first three wrong pixels are described, since a slipped row would otherwise
          // flood the output; the count still includes them all.
          if (++wrong <= 3)
            ADD_FAILURE() << "width " << width << " pixel (" << px << ", " << py << ") is " << int{p[0]} << ", "
                          << int{p[1]} << ", " << int{p[2]} << " instead of " << int{e.r} << ", " << int{e.g} << ", "
                          << int{e.b};
        }
      }
    EXPECT_EQ(wrong, 0) << "width " << width;
  }
}

// Each damaged input goes through both the file and the memory entry point, and both must return
// null rather than a partly filled surface. This differs from the JPEG cut within its scan data,
// which still loads.
TEST(ImageLoader, WhatIsNotAnImageGivesNone) {
  TempDir dir;
  const std::string jpeg = jpegBytes(16, 16, 1, 2, 3);
  std::string badHuffman = jpeg;
  // Past the JFIF header every marker is replaced by one libjpeg must refuse.
  for (size_t i = 20; i < badHuffman.size(); ++i) badHuffman[i] = static_cast<char>(0xFF);
  // The explicit lengths here and below keep the zero bytes, at which a plain C string would end.
  // The header describes a valid 1 x 1 picture, but letters stand where its checksum belongs.
  std::string badPng("\x89PNG\r\n\x1a\n", 8);
  badPng += std::string("\0\0\0\x0dIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0garbage-crc", 29);
  struct Case {
    const char* name;
    std::string contents;
  } cases[] = {
      {"short.jpg", std::string("\xFF\xD8\xFF\xE0\0\x10JFI", 9)},
      {"empty.png", ""},
      {"text.png", "this is a text file, not a picture"},
      {"badpng.png", badPng},
      {"cutpng.png", badPng.substr(0, 12)},
      {"badjpeg.jpg", badHuffman},
      {"headonly.jpg", jpeg.substr(0, 10)},
  };
  for (const Case& c : cases) {
    writeFile(dir.file(c.name), c.contents);
    EXPECT_EQ(loadImage(dir.file(c.name).c_str(), 0), nullptr) << c.name;
    EXPECT_EQ(loadImageFromMemory(c.contents.data(), c.contents.size(), 0), nullptr) << c.name;
  }
  EXPECT_EQ(loadImage(dir.file("missing.png").c_str(), 0), nullptr);
  EXPECT_EQ(loadImage(nullptr, 0), nullptr);
  // Unlike the empty.png case, which passes a valid pointer with size 0, this passes no pointer at
  // all.
  EXPECT_EQ(loadImageFromMemory(nullptr, 0, 0), nullptr);
}

// The texture store decodes its pictures again from the bytes it kept: they
// must come out exactly as from the file, whatever the kind and flags.
TEST(ImageLoader, BytesInMemoryDecodeAsTheirFileDoes) {
  TempDir dir;
  writePng(dir.file("key.png"), 2, 2, PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 2, 1}, {{255, 0, 0}, {0, 255, 0}, {10, 20, 30}},
           {255, 255, 0});
  writePng(dir.file("rgba.png"), 2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {200, 100, 50, 128, 1, 2, 3, 255});
  writeFile(dir.file("blocks.jpg"), jpegBytes(37, 21, blockColour));
  const std::string whole = jpegBytes(64, 40, blockColour);
  const size_t scan = whole.find("\xFF\xDA");
  ASSERT_NE(scan, std::string::npos);
  // A truncated picture is included because whatever the decoder leaves in the rows it has no data
  // for must be the same from both sources.
  writeFile(dir.file("cut.jpg"), whole.substr(0, scan + (whole.size() - scan) / 2));
  struct Case {
    const char* name;
    int flags;
  } cases[] = {{"key.png", 0}, {"key.png", 7}, {"rgba.png", 0}, {"rgba.png", 7}, {"blocks.jpg", 7}, {"cut.jpg", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " flags " + std::to_string(c.flags));
    const std::string bytes = testing_support::readFile(dir.file(c.name));
    SurfacePtr fromFile(loadImage(dir.file(c.name).c_str(), c.flags));
    SurfacePtr fromMemory(loadImageFromMemory(bytes.data(), bytes.size(), c.flags));
    ASSERT_TRUE(fromFile);
    ASSERT_TRUE(fromMemory);
    // These three have to match before the memcmp below, which uses the file surface's size for
    // both buffers.
    ASSERT_EQ(fromMemory->w, fromFile->w);
    ASSERT_EQ(fromMemory->h, fromFile->h);
    ASSERT_EQ(fromMemory->pitch, fromFile->pitch);
    EXPECT_EQ(fromMemory->format->BitsPerPixel, fromFile->format->BitsPerPixel);
    EXPECT_EQ(fromMemory->flags & (SDL_SRCALPHA | SDL_SRCCOLORKEY), fromFile->flags & (SDL_SRCALPHA | SDL_SRCCOLORKEY));
    EXPECT_EQ(fromMemory->format->colorkey, fromFile->format->colorkey);
    // Whole rows are compared, so any padding bytes must be equal as well.
    EXPECT_EQ(std::memcmp(fromMemory->pixels, fromFile->pixels, static_cast<size_t>(fromFile->pitch * fromFile->h)), 0);
  }
}

// A header may claim any size: 90 bytes of PNG claiming
// 60000 x 60000 made libpng allocate every row (gigabytes) before it noticed
// the data was missing; a JPEG header claiming 16000 x 60000 would have the
// whole surface allocated and filled. Sides up to 4096 load, longer are refused.
TEST(ImageLoader, HeadersClaimingHugeSidesAreRefused) {
  TempDir dir;
  // A PNG of the given size (valid header checksum), whose pixels are all missing or all there.
  const auto png = [&](const char* name, uint32_t width, uint32_t height) {
    writePng(dir.file(name), 1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {1, 2, 3, 4});
    std::string bytes = testing_support::readFile(dir.file(name));
    const size_t ihdr = bytes.find("IHDR");
    // Width starts 4 bytes after the chunk name and height 8 bytes after it, both with the highest
    // byte first: 60000 is stored as 00 00 EA 60.
    for (int i = 0; i < 4; ++i) {
      bytes[ihdr + 4 + i] = static_cast<char>(width >> (24 - 8 * i));
      bytes[ihdr + 8 + i] = static_cast<char>(height >> (24 - 8 * i));
    }
    // The checksum covers the 4-byte chunk name and its 13 data bytes, 17 in all, and is stored
    // right behind them. Without a fresh one the file would be refused as corrupt, and the size
    // limit would go untested.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + ihdr), 17);
    for (int i = 0; i < 4; ++i) bytes[ihdr + 17 + i] = static_cast<char>(crc >> (24 - 8 * i));
    writeFile(dir.file(name), bytes);
  };
  png("huge.png", 60000, 60000);
  EXPECT_EQ(loadImage(dir.file("huge.png").c_str(), 0), nullptr);

  std::string jpeg = jpegBytes(16, 16, 1, 2, 3);
  // In the baseline frame header the marker takes two bytes, the length two and the precision one,
  // which puts the height at offset 5 and the width at 7.
  const size_t frame = jpeg.find("\xFF\xC0");
  ASSERT_NE(frame, std::string::npos);
  jpeg[frame + 5] = static_cast<char>(60000 >> 8);  // height
  jpeg[frame + 6] = static_cast<char>(60000 & 0xFF);
  jpeg[frame + 7] = static_cast<char>(16000 >> 8);  // width
  jpeg[frame + 8] = static_cast<char>(16000 & 0xFF);
  writeFile(dir.file("huge.jpg"), jpeg);
  EXPECT_EQ(loadImage(dir.file("huge.jpg").c_str(), 0), nullptr);

  // Tries the last accepted side and the first refused one, as width and as height, in both
  // formats. The other side stays at 1 or 8 pixels so that the files remain small.
  for (const int side : {4096, 4097}) {
    const std::string wide = "wide" + std::to_string(side);
    writePng(dir.file(wide + ".png"), side, 1, PNG_COLOR_TYPE_RGB, 8,
             std::vector<uint8_t>(static_cast<size_t>(side) * 3, 7));
    writePng(dir.file(wide + "tall.png"), 1, side, PNG_COLOR_TYPE_RGB, 8,
             std::vector<uint8_t>(static_cast<size_t>(side) * 3, 7));
    writeFile(dir.file(wide + ".jpg"), jpegBytes(side, 8, 9, 9, 9));
    writeFile(dir.file(wide + "tall.jpg"), jpegBytes(8, side, 9, 9, 9));
    for (const std::string& name : {wide + ".png", wide + "tall.png", wide + ".jpg", wide + "tall.jpg"}) {
      SurfacePtr s(loadImage(dir.file(name).c_str(), 0));
      EXPECT_EQ(s != nullptr, side == 4096) << name;
    }
  }
}

}  // namespace
