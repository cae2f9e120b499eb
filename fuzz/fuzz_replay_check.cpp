// The score server's side of an uploaded replay, from arbitrary bytes: the
// POST body as the replay checker reads it on its stdin (the reader under
// the upload's limits, then a re-play through the rules), the answer it
// writes, and the server's reading of a checker's answer. Nothing may
// crash or read out of bounds, and:
//   - every outcome the checker can give reads back the same from its text;
//   - any text the server takes as an answer is the one spelling of it the
//     checker writes (so a checker can never be read two ways).
// A checksum, then the rules version and the data hash stand before the
// frames, where almost no mutation would get through, so besides the bytes as
// they come the input is taken again as a file of this checker's rules and
// shapes, its checksum made right; or, when it is no file, as the counts and
// frames' data of one (as fuzz_replay does). Re-plays stop after a budget of
// frames, to keep a run short.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "CheckerAnswer.h"
#include "ReplayCheckRun.h"
#include "game/Game.h"
#include "game/ReplayFile.h"
#include "game/ShapeData.h"

extern const char kObjectsData[];
extern const size_t kObjectsDataSize;

namespace {

using scores_server::CheckOutcome;
using scores_server::CheckStatus;

constexpr char kMagic[] = "VEXARPL\x1a";
constexpr size_t kMagicSize = 8;
constexpr size_t kRulesAt = 10, kDataHashAt = 14;
constexpr size_t kFrameBudget = 4000;

const scores_server::CheckerData& checkerData() {
  static const scores_server::CheckerData data = [] {
    const std::string_view objects(kObjectsData, kObjectsDataSize);
    return scores_server::CheckerData{std::make_shared<const std::vector<ShapeGeometry>>(readShapeData(objects).shapes),
                                      shapeDataHash(objects)};
  }();
  return data;
}

void putLittle(std::string& out, size_t at, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
}

void appendLittle(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

uint32_t crcOf(std::string_view bytes) {
  return static_cast<uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// The file as this checker's rules and shapes would have recorded it.
std::string ofOurRules(std::string file) {
  if (file.size() < kDataHashAt + 8 + 4) return file;
  putLittle(file, kRulesAt, kRulesVersion, 4);
  putLittle(file, kDataHashAt, checkerData().dataHash, 8);
  putLittle(file, file.size() - 4, crcOf(std::string_view(file).substr(0, file.size() - 4)), 4);
  return file;
}

// A file around counts and frames' data (docs/replay-format.md), of our rules and shapes.
std::string fileAround(std::string_view counts, std::string_view data, uint8_t difficulty) {
  std::string out(kMagic, kMagicSize);
  appendLittle(out, kReplayFormatVersion, 2);
  appendLittle(out, kRulesVersion, 4);
  appendLittle(out, checkerData().dataHash, 8);
  appendLittle(out, 1, 8);  // seed
  out.push_back(static_cast<char>(difficulty % 3));
  out.push_back('\0');                // a new game
  appendLittle(out, 0x40400000u, 4);  // sensitivity 3
  appendLittle(out, 250, 4);
  appendLittle(out, 480, 4);
  appendLittle(out, 0, 2);  // no seed token
  out += counts;
  appendLittle(out, data.size(), 4);
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string compressed(size, '\0');
  compress2(reinterpret_cast<Bytef*>(compressed.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
            static_cast<uLong>(data.size()), 1);
  compressed.resize(size);
  appendLittle(out, compressed.size(), 4);
  out += compressed;
  for (int field = 0; field < 3; ++field) appendLittle(out, 0, 4);  // the claim
  appendLittle(out, crcOf(out), 4);
  return out;
}

bool same(const CheckOutcome& a, const CheckOutcome& b) {
  const bool facts = a.status == CheckStatus::kUnreadable ||
                     (a.facts.rulesVersion == b.facts.rulesVersion && a.facts.dataHash == b.facts.dataHash &&
                      a.facts.seed == b.facts.seed && a.facts.seedToken == b.facts.seedToken &&
                      a.facts.difficulty == b.facts.difficulty && a.facts.claimedScore == b.facts.claimedScore &&
                      a.facts.claimedLevel == b.facts.claimedLevel && a.facts.claimedTicks == b.facts.claimedTicks &&
                      a.facts.playedMs == b.facts.playedMs);
  const bool result = (a.status != CheckStatus::kReproduced && a.status != CheckStatus::kNotReproduced) ||
                      (a.score == b.score && a.level == b.level && a.ticks == b.ticks);
  return a.status == b.status && facts && result && a.reason == b.reason;
}

// What the checker would answer, and that the server reads it as that.
void checkUpload(std::string_view bytes, size_t budget) {
  const CheckOutcome outcome = scores_server::checkReplayBytes(bytes, checkerData(), budget);
  if (outcome.status == CheckStatus::kFailed) std::abort();  // the checker itself never fails
  if (outcome.status != CheckStatus::kReproduced && outcome.reason.empty()) std::abort();
  const std::string text = scores_server::formatCheckerAnswer(outcome);
  if (!same(scores_server::parseCheckerAnswer(text), outcome)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  checkUpload(bytes, kFrameBudget);
  if (bytes.substr(0, kMagicSize) == std::string_view(kMagic, kMagicSize)) {
    checkUpload(ofOurRules(std::string(bytes)), kFrameBudget);
  } else if (size >= 13) {
    checkUpload(fileAround(bytes.substr(1, 12), bytes.substr(13), data[0]), kFrameBudget);
  }
  // The bytes as a checker's answer: taken only in the one spelling the checker writes.
  const CheckOutcome answer = scores_server::parseCheckerAnswer(bytes);
  if (answer.status == CheckStatus::kFailed) {
    if (answer.reason.rfind("checker failed: ", 0) != 0) std::abort();
  } else if (scores_server::formatCheckerAnswer(answer) != bytes) {
    std::abort();
  }
  return 0;
}
