/*
 * Turns the records of a shape file into drawing data without touching OpenGL. The file loop opens
 * a stream and passes each record to the caller's handler, which calls one of the two record
 * readers with the byte already consumed. Both readers work on that same stream, so they must take
 * up exactly where it stands.
 */
#include "render/ShapeRecords.h"

#include <utility>

#include "platform/Log.h"

bool readSolidRecord(ShapeStream& stream, int firstByte, ShapeModel& shape, std::string& why) {
  SolidShapeRecord record;
  if (!readSolidShapeRecord(stream, firstByte, record, why)) return false;
  // The counts are taken before the moves below empty the record's vectors.
  shape.vertexCount = static_cast<int32_t>(record.vertices.size());
  shape.faceCount = static_cast<int32_t>(record.faces.size());
  for (int i = 0; i < 3; ++i) shape.colour[i] = record.colour[i];
  shape.vertexNormals.assign(record.vertices.size(), Vec3{});
  shape.vertices = std::move(record.vertices);
  shape.faces = std::move(record.faces);
  // Needs the vertices and faces already in place.
  shape.computePieceCentres();
  return true;
}

// On false the mesh may be half filled, so callers read into a local and drop it.
bool readMeshRecord(ShapeStream& stream, int firstByte, FaceMesh& mesh, std::string& why) {
  ShapeRecordReader<ShapeStream> reader(stream, why);
  int32_t vertexCount = 0, faceCount = 0;
  if (!reader.readCounts(firstByte, vertexCount, faceCount)) return false;
  mesh.vertexCount = vertexCount;
  mesh.faceCount = faceCount;
  mesh.vertices.assign(static_cast<size_t>(vertexCount), Vec3{});
  mesh.faceNormals.assign(static_cast<size_t>(faceCount), Vec3{});
  mesh.faceColours.assign(static_cast<size_t>(faceCount), Vec3{});
  mesh.faces.assign(static_cast<size_t>(faceCount), FaceIndices{});
  if (!reader.readVertices(mesh.vertices)) return false;
  for (size_t i = 0; i < mesh.faces.size(); ++i) {
    float rgb[3];
    if (!reader.readReals(rgb, 3) || !reader.readFace(mesh.faces[i], vertexCount)) return false;
    mesh.faceColours[i] = Vec3{rgb[0], rgb[1], rgb[2]};
    const FaceIndices& f = mesh.faces[i];
    // Corner order sets the direction: (0,0,0), (1,0,0), (0,1,0) gives (0,0,1).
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
  const ShapeRecordRefusal refusal = forEachShapeRecord(stream, handler);
  // A refusal still returns true, and records already handled stay.
  if (refusal.record > 0)
    logError(place, "%s record %d (line %d): %s; the rest of the file is ignored", path, refusal.record, refusal.line,
             refusal.why.c_str());
  stream.close();
  return true;
}
