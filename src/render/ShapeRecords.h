#pragma once
// The two record grammars of the shape files (game/ShapeGrammar.h), read
// from a ShapeStream into the drawing's records. A refused record stops that
// file, and one error line naming the file and the record number is logged.
#include <functional>
#include <string>

#include "game/ShapeGrammar.h"
#include "render/ShapeModel.h"
#include "render/ShapeStream.h"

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
