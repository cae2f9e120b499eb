#include "render/ShapeStream.h"

#include "platform/Log.h"

ShapeStream::ShapeStream() : buffer_(new unsigned char[kBlockSize]) { position_ = end_ = buffer_; }

ShapeStream::~ShapeStream() { close(); }

bool ShapeStream::open(const char* path) {
  if (!buffer_) return false;
  position_ = end_ = buffer_;
  line_ = 1;
  // Binary mode: on Linux text mode is the same, and it keeps CR bytes visible
  // to the reader, which skips them between records.
  file_ = std::fopen(path, "rb");
  if (!file_) {
    logError("ShapeStream::open", "cannot open file data/objects.dat for reading");
    return false;
  }
  const size_t got = std::fread(buffer_, 1, kBlockSize, file_);
  if (std::ferror(file_)) {
    logError("ShapeStream::open", "cannot read from file data/objects.dat");
    std::fclose(file_);
    file_ = nullptr;
    return false;
  }
  end_ = buffer_ + got;
  return true;
}

bool ShapeStream::refill() {
  if (position_ < end_) return true;
  if (!file_) return false;
  const size_t got = std::fread(buffer_, 1, kBlockSize, file_);
  if (got == 0) return false;  // leaves position and end as they were
  position_ = buffer_;
  end_ = buffer_ + got;
  return true;
}

int ShapeStream::readByte() {
  if (!refill()) return -1;
  const int byte = *position_++;
  if (byte == '\n') ++line_;
  return byte;
}

int ShapeStream::peekByte() {
  if (!refill()) return -1;
  return *position_;
}

int ShapeStream::readUntil(char* destination, char delimiter, int limit) {
  const unsigned char stop = static_cast<unsigned char>(delimiter);
  int taken = 0;
  // Scans the block in memory, refilling only when it is used up.
  while ((limit < 0 || taken < limit) && refill()) {
    unsigned char* p = position_;
    while (p < end_ && *p != stop && (limit < 0 || taken < limit)) {
      if (*p == '\n') ++line_;
      if (destination) destination[taken] = static_cast<char>(*p);
      ++p;
      ++taken;
    }
    position_ = p;
    if (p < end_) break;  // at the delimiter, or the limit is reached
  }
  if (destination) destination[taken] = '\0';
  return taken;
}

void ShapeStream::close() {
  delete[] buffer_;
  buffer_ = position_ = end_ = nullptr;
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
}
