#pragma once
// The record grammar of the text shape files, over any byte stream that
// reads like the game's ShapeStream: readByte and peekByte (-1 at the end),
// readUntil (copies up to a delimiter, a limit or the end, and terminates)
// and line. The drawing reads files through its 512-byte blocks; the rules
// and the score server's checker read the same grammar from bytes in memory,
// so both keep exactly the same shapes.
//   solid shape  (data/objects.dat): V,F,[r,g,b] V x [x,y,z] F x [a,b,c]
//   coloured mesh (the other three): V,F, V x [x,y,z] F x ([r,g,b][a,b,c])
// Vertex numbers count from 1 in the file and are stored from 0. Between
// records the bytes 0x08, LF, CR and space are skipped and `/` starts a
// comment up to the end of the line; anything else starts a record.
//
// Bad input is refused, never trusted: a negative or absurd count, a vertex
// number outside 1..V, a field over 99 bytes, a group with the wrong number
// of values, a value that is not finite, or the file ending inside the record.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/ShapeGeometry.h"

// Largest vertex or face count a record may give.
constexpr int32_t kMaxShapeRecordCount = 65536;

template <typename Stream>
class ShapeRecordReader {
 public:
  ShapeRecordReader(Stream& stream, std::string& why) : stream_(stream), why_(why) {}

  // V and F: the first byte with the bytes up to the next comma, then the bytes up to the one after.
  bool readCounts(int firstByte, int32_t& vertexCount, int32_t& faceCount) {
    field_[0] = static_cast<char>(firstByte);
    if (firstByte == ',') {
      field_[0] = '\0';  // an empty vertex count; the comma was its delimiter
    } else if (!readField(field_ + 1, ',', kFieldLimit - 1) || !consume(',')) {
      return false;
    }
    if (!toCount(field_, vertexCount, "vertex count")) return false;
    if (!readField(field_, ',', kFieldLimit) || !consume(',')) return false;
    return toCount(field_, faceCount, "face count");
  }

  // One bracket group of n reals, whatever stands before its `[`.
  bool readReals(float* values, int n) {
    if (!openGroup()) return false;
    for (int i = 0; i < n; ++i) {
      const char delimiter = i + 1 < n ? ',' : ']';
      if (!readField(field_, delimiter, kFieldLimit) || !consume(delimiter)) return false;
      char* end = nullptr;
      const float value = std::strtof(field_, &end);
      if (!std::isfinite(value)) return refuse("a value that is not a finite number");
      values[i] = value;
    }
    return true;
  }

  bool readVertices(std::vector<Vec3>& vertices) {
    for (Vec3& v : vertices) {
      float xyz[3];
      if (!readReals(xyz, 3)) return false;
      v = Vec3{xyz[0], xyz[1], xyz[2]};
    }
    return true;
  }

  // A face group [a,b,c] of 1-based vertex numbers, stored 0-based.
  bool readFace(FaceIndices& face, int32_t vertexCount) {
    if (!openGroup()) return false;
    int32_t* corners[3] = {&face.a, &face.b, &face.c};
    for (int i = 0; i < 3; ++i) {
      const char delimiter = i < 2 ? ',' : ']';
      if (!readField(field_, delimiter, kFieldLimit) || !consume(delimiter)) return false;
      errno = 0;
      const long number = std::strtol(field_, nullptr, 10);
      if (errno == ERANGE || number < 1 || number > vertexCount)
        return refuse("a vertex number outside 1.." + std::to_string(vertexCount));
      *corners[i] = static_cast<int32_t>(number - 1);
    }
    return true;
  }

  // The rest of the line after the last group is ignored.
  void skipLine() { stream_.readUntil(nullptr, '\n', -1); }

 private:
  // A field holds at most 99 bytes plus its terminator.
  static constexpr int kFieldSize = 100;
  static constexpr int kFieldLimit = kFieldSize - 1;

  bool refuse(const std::string& why) {
    if (why_.empty()) why_ = why;
    return false;
  }

  bool cutShort() { return refuse("the file ends inside the record"); }

  bool openGroup() {
    stream_.readUntil(nullptr, '[', -1);
    if (stream_.readByte() != '[') return cutShort();
    return true;
  }

  bool consume(char delimiter) {
    if (stream_.readByte() != static_cast<unsigned char>(delimiter)) return cutShort();
    return true;
  }

  bool readField(char* destination, char delimiter, int limit) {
    stream_.readUntil(destination, delimiter, limit);
    const int next = stream_.peekByte();
    if (next < 0) return cutShort();
    if (next != static_cast<unsigned char>(delimiter)) return refuse("a field longer than 99 bytes");
    // A bracket inside a comma field means the group closed early or never closed.
    if (delimiter == ',' ? std::strpbrk(destination, "[]") : std::strpbrk(destination, "[,"))
      return refuse("a group with the wrong number of values");
    return true;
  }

  bool toCount(const char* text, int32_t& count, const char* what) {
    errno = 0;
    const long value = std::strtol(text, nullptr, 10);
    if (errno == ERANGE || value < 0 || value > kMaxShapeRecordCount)
      return refuse(std::string("a ") + what + " outside 0.." + std::to_string(kMaxShapeRecordCount));
    count = static_cast<int32_t>(value);
    return true;
  }

  Stream& stream_;
  std::string& why_;
  char field_[kFieldSize] = {};
};

// A solid shape record as the rules and the drawing both read it.
struct SolidShapeRecord {
  float colour[3] = {0.0f, 0.0f, 0.0f};  // red, green, blue
  std::vector<Vec3> vertices;
  std::vector<FaceIndices> faces;
};

// Reads the solid record whose first byte has been read already; on refusal fills `why`.
template <typename Stream>
bool readSolidShapeRecord(Stream& stream, int firstByte, SolidShapeRecord& shape, std::string& why) {
  ShapeRecordReader<Stream> reader(stream, why);
  int32_t vertexCount = 0, faceCount = 0;
  if (!reader.readCounts(firstByte, vertexCount, faceCount)) return false;
  shape.vertices.assign(static_cast<size_t>(vertexCount), Vec3{});
  shape.faces.assign(static_cast<size_t>(faceCount), FaceIndices{});
  if (!reader.readReals(shape.colour, 3) || !reader.readVertices(shape.vertices)) return false;
  for (FaceIndices& face : shape.faces)
    if (!reader.readFace(face, vertexCount)) return false;
  reader.skipLine();
  return true;
}

// Where a file's reading stopped at a record it refused; record 0 when none was.
struct ShapeRecordRefusal {
  int32_t record = 0;  // from 1
  int32_t line = 0;
  std::string why;
};

// Hands every record of the stream to `handler(record from 0, firstByte,
// stream, why)`, which reads it and returns false when it refused it; that
// ends the file, and the refusal is returned.
template <typename Stream, typename Handler>
ShapeRecordRefusal forEachShapeRecord(Stream& stream, Handler&& handler) {
  int32_t record = 0;
  for (int byte = stream.readByte(); byte >= 0; byte = stream.readByte()) {
    if (byte == 0x08 || byte == '\n' || byte == '\r' || byte == ' ') continue;
    if (byte == '/') {
      stream.readUntil(nullptr, '\n', -1);
      continue;
    }
    const int32_t line = stream.line();
    std::string why;
    if (!handler(record, byte, stream, why)) return {record + 1, line, why.empty() ? "refused" : why};
    ++record;
  }
  return {};
}
