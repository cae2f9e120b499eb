/*
 * Reads a replay file within a size limit, decodes it and has verifyReplay check it against the
 * shape data. The verdict goes to out and a reading error to err. The return value tells the cases
 * apart: 0 reproduced, 1 not reproduced, 2 unreadable.
 */
#include "app/ReplayRun.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "game/ReplayCheck.h"
#include "game/ReplayFile.h"
#include "render/ShapeLibrary.h"

bool readReplayFile(const std::string& path, Replay& replay, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = "cannot be opened";
    return false;
  }
  const ReplayLimits limits;
  std::string bytes;
  // One byte past the limit tells a file that is too large from one that just fits.
  bytes.resize(limits.maxFileBytes + 1);
  file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A file shorter than the buffer ends the read early; gcount still tells how many bytes came, so
  // the padding is cut off before decoding.
  bytes.resize(static_cast<size_t>(file.gcount()));
  ReplayReadResult read = decodeReplay(bytes, limits);
  if (!read.ok()) {
    error = read.error;
    return false;
  }
  // Assigned only after a successful decode, so a failure leaves the caller's replay untouched.
  replay = std::move(*read.replay);
  return true;
}

int verifyReplayFile(const std::string& path, std::ostream& out, std::ostream& err) {
  Replay replay;
  std::string error;
  if (!readReplayFile(path, replay, error)) {
    err << "vexa: " << path << ": " << error << "\n";
    return 2;
  }
  // The geometry and the hash must come from the same file, so change both paths together.
  auto shapes = std::make_shared<std::vector<ShapeGeometry>>(readShapeGeometry("data/objects.dat"));
  const ReplayVerdict verdict = verifyReplay(replay, shapes, shapeFileHash("data/objects.dat"));
  // Printed before the verdict is tested, so a failed check shows its result too.
  out << "score " << verdict.score << ", level " << verdict.level << ", ticks " << verdict.ticks << "\n";
  if (!verdict.reproduced) {
    out << "not reproduced: " << verdict.reason << "\n";
    return 1;
  }
  out << "reproduced: the file claims score " << replay.score << ", level " << replay.level << ", ticks "
      << replay.ticks << "\n";
  return 0;
}
