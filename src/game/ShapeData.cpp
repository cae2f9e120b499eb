/*
 * Turns the bytes of a shape file into geometry and, separately, into a hash. readShapeData wraps
 * the bytes in a ShapeBytes cursor, and forEachShapeRecord hands its lambda one record at a time.
 * The first refusal ends the reading but keeps the shapes already stored.
 */
#include "game/ShapeData.h"

#include <algorithm>
#include <cstring>

#include "game/ShapeGrammar.h"

namespace {

// The bytes as the grammar reads a stream: what ShapeStream does with a
// file, from memory.
class ShapeBytes {
 public:
  explicit ShapeBytes(std::string_view bytes) : bytes_(bytes) {}

  int readByte() {
    if (pos_ >= bytes_.size()) return -1;
    // Through unsigned char, a 0xFF byte reads as 255 and not as the end marker -1.
    const int byte = static_cast<unsigned char>(bytes_[pos_++]);
    if (byte == '\n') ++line_;
    return byte;
  }
  int peekByte() const { return pos_ < bytes_.size() ? static_cast<unsigned char>(bytes_[pos_]) : -1; }
  // Copies (or skips, for a null destination) up to the delimiter, the end
  // or `limit` bytes (negative: no limit); a destination is terminated.
  int readUntil(char* destination, char delimiter, int limit) {
    // The delimiter stays unread for the caller to consume: "12,5" up to ',' copies "12" and
    // returns 2. A destination needs room for limit + 1 bytes.
    const size_t left = bytes_.size() - pos_;
    const size_t most = limit < 0 ? left : std::min(left, static_cast<size_t>(limit));
    const void* stop = std::memchr(bytes_.data() + pos_, delimiter, most);
    const size_t taken = stop ? static_cast<size_t>(static_cast<const char*>(stop) - (bytes_.data() + pos_)) : most;
    // Skipped newlines count too, so line() stays right for error messages; a newline delimiter is
    // counted when readByte takes it.
    for (size_t i = 0; i < taken; ++i)
      if (bytes_[pos_ + i] == '\n') ++line_;
    if (destination) {
      std::memcpy(destination, bytes_.data() + pos_, taken);
      destination[taken] = '\0';
    }
    pos_ += taken;
    return static_cast<int>(taken);
  }
  int32_t line() const { return line_; }

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
  int32_t line_ = 1;
};

}  // namespace

ShapeDataRead readShapeData(std::string_view bytes) {
  ShapeDataRead read;
  ShapeBytes stream(bytes);
  const ShapeRecordRefusal refusal =
      forEachShapeRecord(stream, [&read](int32_t, int firstByte, ShapeBytes& in, std::string& why) {
        // Checked before parsing, so record 21 is refused unread and the first 20 stay.
        if (read.shapes.size() >= kMaxShapeDataShapes) {
          why = "more than " + std::to_string(kMaxShapeDataShapes) + " shapes";
          return false;
        }
        SolidShapeRecord record;
        if (!readSolidShapeRecord(in, firstByte, record, why)) return false;
        // The colour is dropped here; only the geometry is kept.
        read.shapes.push_back(ShapeGeometry{std::move(record.vertices), std::move(record.faces)});
        return true;
      });
  // Records count from 1 here, so 0 means none was refused; the line is where the refused record
  // starts.
  if (refusal.record > 0)
    read.error =
        "record " + std::to_string(refusal.record) + " (line " + std::to_string(refusal.line) + "): " + refusal.why;
  return read;
}

uint64_t shapeDataHash(std::string_view bytes) {
  uint64_t hash = 0xcbf29ce484222325ull;
  // The cast keeps bytes from 0x80 up from being sign-extended where char is signed, which would
  // change the hash between platforms. The product wraps modulo 2^64.
  for (const char byte : bytes) hash = (hash ^ static_cast<unsigned char>(byte)) * 0x100000001b3ull;
  return hash;
}
