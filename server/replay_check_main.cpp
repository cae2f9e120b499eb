// vexa-replay-check: re-plays one replay for the score server. The replay's
// bytes come on stdin; the answer goes to stdout as `key value` lines
// (server/CheckerAnswer.h), exit status 0. The shapes of data/objects.dat
// are compiled in, so one binary is one rules version and one data version:
// `--about` says which. The server runs it under limits of CPU time, memory
// and files, one process a replay, so that a replay built to crash or hang
// it costs that one process only.
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "CheckerAnswer.h"
#include "ReplayCheckRun.h"
#include "game/Game.h"
#include "game/ShapeData.h"

// The bytes of the build's data/objects.dat (a generated source).
extern const char kObjectsData[];
extern const size_t kObjectsDataSize;

namespace {

using scores_server::CheckerData;
using scores_server::CheckOutcome;
using scores_server::CheckStatus;
using scores_server::kMaxReplayUploadBytes;

// Up to one byte past the limit, which tells a body that is too large from one that just fits.
bool readStdin(std::string& bytes) {
  bytes.resize(kMaxReplayUploadBytes + 1);
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = read(STDIN_FILENO, bytes.data() + got, bytes.size() - got);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  return true;
}

bool writeAll(const std::string& text) {
  size_t put = 0;
  while (put < text.size()) {
    const ssize_t n = write(STDOUT_FILENO, text.data() + put, text.size() - put);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    put += static_cast<size_t>(n);
  }
  return true;
}

int check(int argc, char** argv) {
  const std::string_view objects(kObjectsData, kObjectsDataSize);
  const ShapeDataRead shapes = readShapeData(objects);
  if (!shapes.error.empty() || shapes.shapes.size() < static_cast<size_t>(kMinimumShapes)) {
    std::fprintf(stderr, "vexa-replay-check: the compiled-in data/objects.dat is unusable: %s\n",
                 shapes.error.empty() ? "fewer than six shapes" : shapes.error.c_str());
    return 2;
  }
  const CheckerData data{std::make_shared<const std::vector<ShapeGeometry>>(shapes.shapes), shapeDataHash(objects)};

  if (argc == 2 && std::strcmp(argv[1], "--about") == 0) {
    std::printf("rules %" PRIu32 "\ndata %016" PRIx64 "\n", kRulesVersion, data.dataHash);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (argc != 1) {
    std::fprintf(stderr,
                 "usage: vexa-replay-check < REPLAY    re-plays a replay, answers on stdout\n"
                 "       vexa-replay-check --about     the rules version and data hash it checks\n");
    return 2;
  }
  std::string bytes;
  if (!readStdin(bytes)) {
    std::fprintf(stderr, "vexa-replay-check: cannot read stdin: %s\n", std::strerror(errno));
    return 1;
  }
  CheckOutcome outcome;
  if (bytes.size() > kMaxReplayUploadBytes) {
    outcome.status = CheckStatus::kUnreadable;
    outcome.reason = "more than " + std::to_string(kMaxReplayUploadBytes) + " bytes";
  } else {
    outcome = scores_server::checkReplayBytes(bytes, data);
  }
  return writeAll(scores_server::formatCheckerAnswer(outcome)) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Under its limit of memory a replay may cost more than the checker may
  // have: it says so by its exit status, and the server answers for it.
  try {
    return check(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("vexa-replay-check: out of memory\n", stderr);
    return scores_server::kCheckerOutOfMemory;
  }
}
