#include "render/ShapeRecords.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/Log.h"

namespace {

// A field holds at most 99 bytes plus its terminator.
constexpr int kFieldSize = 100;
constexpr int kFieldLimit = kFieldSize - 1;

class RecordReader {
 public:
  RecordReader(ShapeStream& stream, std::string& why) : stream_(stream), why_(why) {}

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

  ShapeStream& stream_;
  std::string& why_;
  char field_[kFieldSize] = {};
};

bool readVertices(RecordReader& reader, std::vector<Vec3>& vertices) {
  for (Vec3& v : vertices) {
    float xyz[3];
    if (!reader.readReals(xyz, 3)) return false;
    v = Vec3{xyz[0], xyz[1], xyz[2]};
  }
  return true;
}

}  // namespace

bool readSolidRecord(ShapeStream& stream, int firstByte, ShapeModel& shape, std::string& why) {
  RecordReader reader(stream, why);
  int32_t vertexCount = 0, faceCount = 0;
  if (!reader.readCounts(firstByte, vertexCount, faceCount)) return false;
  shape.vertexCount = vertexCount;
  shape.faceCount = faceCount;
  shape.vertices.assign(static_cast<size_t>(vertexCount), Vec3{});
  shape.vertexNormals.assign(static_cast<size_t>(vertexCount), Vec3{});
  shape.faces.assign(static_cast<size_t>(faceCount), FaceIndices{});
  if (!reader.readReals(shape.colour, 3) || !readVertices(reader, shape.vertices)) return false;
  for (FaceIndices& face : shape.faces)
    if (!reader.readFace(face, vertexCount)) return false;
  reader.skipLine();
  shape.computePieceCentres();
  return true;
}

bool readMeshRecord(ShapeStream& stream, int firstByte, FaceMesh& mesh, std::string& why) {
  RecordReader reader(stream, why);
  int32_t vertexCount = 0, faceCount = 0;
  if (!reader.readCounts(firstByte, vertexCount, faceCount)) return false;
  mesh.vertexCount = vertexCount;
  mesh.faceCount = faceCount;
  mesh.vertices.assign(static_cast<size_t>(vertexCount), Vec3{});
  mesh.faceNormals.assign(static_cast<size_t>(faceCount), Vec3{});
  mesh.faceColours.assign(static_cast<size_t>(faceCount), Vec3{});
  mesh.faces.assign(static_cast<size_t>(faceCount), FaceIndices{});
  if (!readVertices(reader, mesh.vertices)) return false;
  for (size_t i = 0; i < mesh.faces.size(); ++i) {
    float rgb[3];
    if (!reader.readReals(rgb, 3) || !reader.readFace(mesh.faces[i], vertexCount)) return false;
    mesh.faceColours[i] = Vec3{rgb[0], rgb[1], rgb[2]};
    const FaceIndices& f = mesh.faces[i];
    mesh.faceNormals[i] =
        faceNormal(vertexAt(mesh.vertices, f.a), vertexAt(mesh.vertices, f.b), vertexAt(mesh.vertices, f.c));
  }
  reader.skipLine();
  mesh.vertexNormals = vertexNormalsFor(mesh.vertices, mesh.faces, mesh.faceNormals);
  return true;
}

bool readShapeFile(const char* path, const char* place, const ShapeRecordHandler& handler) {
  ShapeStream stream;
  if (!stream.open(path)) return false;
  int32_t record = 0;
  for (int byte = stream.readByte(); byte >= 0; byte = stream.readByte()) {
    if (byte == 0x08 || byte == '\n' || byte == '\r' || byte == ' ') continue;
    if (byte == '/') {
      stream.readUntil(nullptr, '\n', -1);
      continue;
    }
    const int32_t line = stream.line();
    std::string why;
    if (!handler(record, byte, stream, why)) {
      logError(place, "%s record %d (line %d): %s; the rest of the file is ignored", path, record + 1, line,
               why.empty() ? "refused" : why.c_str());
      break;
    }
    ++record;
  }
  stream.close();
  return true;
}
