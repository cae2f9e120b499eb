#pragma once
// Buffered reader of the text shape files: the file is read in blocks of
// 512 bytes through the stream's own buffer, and records are parsed straight
// from it in one pass. Lives on the reader's stack, one per file.
#include <cstdint>
#include <cstdio>

class ShapeStream {
 public:
  static constexpr int kBlockSize = 512;

  ShapeStream();   // allocates the buffer
  ~ShapeStream();  // closes
  ShapeStream(const ShapeStream&) = delete;
  ShapeStream& operator=(const ShapeStream&) = delete;

  // Opens the file and reads its first block. On failure logs (as
  // "ShapeStream::open") one of the game's two fixed texts, which name
  // data/objects.dat whichever file failed, and returns false.
  bool open(const char* path);
  // The next byte (0..255), reading the next block when the buffer is used
  // up; -1 at the end of the file.
  int readByte();
  // The next byte without consuming it; -1 at the end of the file.
  int peekByte();
  // Copies bytes into destination (or skips them when it is null) until the
  // next byte is the delimiter (left unread), the file ends, or `limit` bytes
  // have been copied (negative: no limit). A destination is always
  // terminated, so it must hold limit + 1 bytes. Returns the bytes taken.
  int readUntil(char* destination, char delimiter, int limit);
  void close();

  // Line number (from 1) of the next byte, for error messages.
  int32_t line() const { return line_; }

 private:
  bool refill();

  unsigned char* buffer_ = nullptr;
  unsigned char* position_ = nullptr;
  unsigned char* end_ = nullptr;
  std::FILE* file_ = nullptr;
  int32_t line_ = 1;
};
