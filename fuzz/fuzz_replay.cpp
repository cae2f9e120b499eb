// Reading a replay file from arbitrary bytes: it never crashes, never
// allocates past its limits, and what it accepts writes back to a file that
// reads the same. A checksum and a zlib stream stand in front of the frames,
// where almost no mutation would get through, so an input is taken one of two
// ways:
//   - bytes that start as a replay file does: a file, its checksum made right
//     (the refusal of a wrong one is a comparison the unit tests cover);
//   - anything else: the counts of frames, settings changes and checkpoints
//     (3 x 4 bytes) and the frames' data, put in a file of their own.
// Built with -DVEXA_REPLAY_SEEDS instead, the same file is a program that
// writes the seed corpus into the folder it is given.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "game/ReplayFile.h"

#ifndef VEXA_REPLAY_SEEDS

namespace {

constexpr char kMagic[] = "VEXARPL\x1a";
constexpr size_t kMagicSize = 8;

void putLittle(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

uint32_t crcOf(std::string_view bytes) {
  return static_cast<uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

void fixChecksum(std::string& file) {
  if (file.size() < 4) return;
  const uint32_t crc = crcOf(std::string_view(file).substr(0, file.size() - 4));
  file.resize(file.size() - 4);
  putLittle(file, crc, 4);
}

// A file around counts and frames' data, as docs/replay-format.md lays it out.
std::string fileAround(std::string_view counts, std::string_view data) {
  std::string out(kMagic, kMagicSize);
  putLittle(out, kReplayFormatVersion, 2);
  putLittle(out, 1, 4);                    // rules version
  putLittle(out, 0x9e3779b97f4a7c15u, 8);  // data hash
  putLittle(out, 1, 8);                    // seed
  out += std::string("\x02\x00", 2);       // hard, a new game
  putLittle(out, 0x40400000u, 4);          // sensitivity 3
  putLittle(out, 250, 4);
  putLittle(out, 480, 4);
  putLittle(out, 0, 2);  // no seed token
  out += counts;
  putLittle(out, data.size(), 4);
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string compressed(size, '\0');
  compress2(reinterpret_cast<Bytef*>(compressed.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
            static_cast<uLong>(data.size()), 1);
  compressed.resize(size);
  putLittle(out, compressed.size(), 4);
  out += compressed;
  for (int field = 0; field < 3; ++field) putLittle(out, 0, 4);  // the claim: score, level, ticks
  putLittle(out, crcOf(out), 4);
  return out;
}

void checkRoundTrip(const std::string& file) {
  const ReplayLimits limits{1u << 16, 1u << 16, 1u << 20};
  const ReplayReadResult read = decodeReplay(file, limits);
  if (read.ok() != read.error.empty()) std::abort();
  if (!read.ok()) return;
  const std::string again = encodeReplay(*read.replay);
  if (again.empty()) std::abort();  // accepted, yet a fault the writer refuses
  const ReplayReadResult reread = decodeReplay(again, limits);
  if (!reread.ok() || encodeReplay(*reread.replay) != again) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.substr(0, kMagicSize) == std::string_view(kMagic, kMagicSize)) {
    std::string file(bytes);
    fixChecksum(file);
    checkRoundTrip(file);
  } else if (size >= 12) {
    checkRoundTrip(fileAround(bytes.substr(0, 12), bytes.substr(12)));
  }
  return 0;
}

#else

namespace {

// Where the frame counts start in a file with an empty seed token.
constexpr size_t kCountsAt = 46;

Replay seedGame(size_t frames, uint8_t difficulty, uint32_t seed) {
  Replay r;
  r.rulesVersion = 1;
  r.seed = seed;
  r.difficulty = difficulty;
  uint32_t state = seed;
  auto next = [&state] { return state = state * 1664525u + 1013904223u; };
  FrameInput input;
  for (size_t i = 0; i < frames; ++i) {
    const uint32_t roll = next() >> 24;
    if (roll < 20) input.held = static_cast<uint16_t>(input.held ^ (1u << (next() % 10)));
    if (input.held & kHeldLeftButton) {
      input.pointerX = static_cast<int16_t>(input.pointerX + static_cast<int>(next() % 9) - 4);
      input.pointerY = static_cast<int16_t>(input.pointerY + static_cast<int>(next() % 9) - 4);
    }
    input.joystickTurnCount = roll == 255 ? 2 : 0;
    input.joystickTurns[0] = 1;
    input.joystickTurns[1] = 4;
    r.frames.push_back({static_cast<uint16_t>(frames > 500 ? 1 + next() % 2 : 16 + next() % 2), input});
    if (i % 200 == 199) r.checkpoints.push_back({static_cast<uint32_t>(i), (uint64_t{next()} << 32) | next()});
  }
  if (frames > 10) r.settingsChanges.push_back({static_cast<uint32_t>(frames / 2), {2.5f, 300, 720}});
  r.score = static_cast<int32_t>(next() % 100000);
  r.level = 3;
  r.ticks = static_cast<uint32_t>(frames);
  return r;
}

// The counts and the inflated frames' data of a file with an empty seed token.
std::string countsAndData(const std::string& file) {
  std::string out = file.substr(kCountsAt, 12);
  uint32_t inflated = 0, compressed = 0;
  std::memcpy(&inflated, file.data() + kCountsAt + 12, 4);  // little-endian, as x86-64 is
  std::memcpy(&compressed, file.data() + kCountsAt + 16, 4);
  std::string data(inflated, '\0');
  uLongf size = inflated;
  uncompress(reinterpret_cast<Bytef*>(data.data()), &size, reinterpret_cast<const Bytef*>(file.data() + kCountsAt + 20),
             compressed);
  return out + data;
}

}  // namespace

bool writeSeed(const std::string& path, const std::string& bytes) {
  FILE* out = std::fopen(path.c_str(), "wb");
  const bool ok = out && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  if (out && std::fclose(out) != 0) return false;
  if (!ok) std::perror(path.c_str());
  return ok;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  Replay tutorial = seedGame(40, 0, 5);
  tutorial.start = ReplayStart::kTutorial;
  tutorial.seedToken = "a token from the score server";
  if (!writeSeed(folder + "/seed-tutorial", encodeReplay(tutorial))) return 1;
  const Replay games[] = {Replay{}, seedGame(3, 0, 7), seedGame(120, 1, 11), seedGame(900, 2, 13)};
  int written = 0;
  for (const Replay& game : games) {
    const std::string file = encodeReplay(game);
    const std::string name = folder + "/seed-" + std::to_string(written++);
    if (!writeSeed(name + "-file", file) || !writeSeed(name + "-data", countsAndData(file))) return 1;
  }
  return 0;
}

#endif
