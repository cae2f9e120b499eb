#pragma once
// The two record grammars of the shape files, read from a ShapeStream.
//   solid shape  (data/objects.dat): V,F,[r,g,b] V x [x,y,z] F x [a,b,c]
//   coloured mesh (the other three): V,F, V x [x,y,z] F x ([r,g,b][a,b,c])
// Vertex numbers count from 1 in the file and are stored from 0. Between
// records the bytes 0x08, LF, CR and space are skipped and `/` starts a
// comment up to the end of the line; anything else starts a record.
//
// Bad input is refused, never trusted: a negative or absurd count, a vertex
// number outside 1..V, a field over 99 bytes, a group with the wrong number
// of values, a value that is not finite, or the file ending inside the
// record. The reader then stops that file and logs one error line naming
// the file and the record number.
#include <functional>
#include <string>

#include "render/ShapeModel.h"
#include "render/ShapeStream.h"

// Largest vertex or face count a record may give.
constexpr int32_t kMaxShapeRecordCount = 65536;

// Reads the record whose first byte has been read already; on refusal fills `why`.
bool readSolidRecord(ShapeStream& stream, int firstByte, ShapeModel& shape, std::string& why);
bool readMeshRecord(ShapeStream& stream, int firstByte, FaceMesh& mesh, std::string& why);

// Called with the number of the record (from 0) and its first byte; it reads
// the record and returns false when it refused it, which ends the file. It
// may also set `why` and return false to refuse a record it has no room for
// without reading it.
using ShapeRecordHandler = std::function<bool(int32_t record, int firstByte, ShapeStream& stream, std::string& why)>;

// Opens `path` and hands every record to `handler`. False only when the file
// cannot be opened or read (logged by ShapeStream::open); a refused record is
// logged here, as "<place> - <path> record <n> (line <l>): <why>".
bool readShapeFile(const char* path, const char* place, const ShapeRecordHandler& handler);
