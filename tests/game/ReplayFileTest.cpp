/*
 * Checks that a replay survives being written and read, that its byte layout stays fixed, and that
 * damaged files and impossible records are refused with a one-line reason. Replays built in memory
 * go through encodeReplay and decodeReplay and are compared field by field. Files built by hand
 * bypass the writer: a case alters the parts, and the builder then compresses them and adds
 * lengths and a checksum that fit, so the reader gets as far as the altered part. The default
 * parts and the replay in the layout test describe the same game and have to change together.
 */
#include "game/ReplayFile.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// ---- games to record ----

FrameInput input(uint16_t held, int16_t x, int16_t y) {
  FrameInput in;
  in.held = held;
  in.pointerX = x;
  in.pointerY = y;
  return in;
}

// A short game with something in every field, including the extremes.
Replay everyField() {
  Replay r;
  // The bytes of this number all differ, so a mixed-up byte order cannot go unnoticed. The seed
  // below sets both its highest and its lowest bit.
  r.rulesVersion = 0x01020304;
  r.dataHash = 0xfedcba9876543210ull;
  r.seed = 0x8000000000000001ull;
  r.difficulty = 2;
  r.start = ReplayStart::kTutorial;
  r.settings = {2.75f, 400, 1080};
  // The explicit length 6 keeps the zero byte inside the token, where a plain C string would end.
  // The token is filled to exactly the maximum, so the writer test needs only one more character
  // to exceed it.
  r.seedToken = std::string("t0k\0en", 6) + std::string(Replay::kMaxSeedTokenBytes - 6, 'x');
  // 1 and 65535 are the shortest and longest times a frame can have, since 0 ms is refused and the
  // field has 16 bits.
  const uint16_t times[] = {16, 17, 17, 16, 1, 65535, 2, 1, 1, 300};
  for (uint16_t ms : times) r.frames.push_back({ms, {}});
  // Frames 1 to 3 move the pointer by the same step of 11 and -4 twice. Frames 4 and 5 then jump
  // from one end of the 16-bit range to the other, a difference of 65535 that does not fit in 16
  // signed bits.
  r.frames[1].input = input(kHeldLeftButton, 320, 240);
  r.frames[2].input = input(kHeldLeftButton, 331, 236);
  r.frames[3].input = input(kHeldLeftButton | kHeldMagnet, 342, 232);
  r.frames[4].input = input(kHeldAll, -32768, 32767);
  r.frames[5].input = input(kHeldAll, 32767, -32768);
  r.frames[6].input = input(kHeldKeyPressed, 0, 0);
  r.frames[6].input.joystickTurnCount = FrameInput::kMaxJoystickTurns;
  for (int i = 0; i < FrameInput::kMaxJoystickTurns; ++i) r.frames[6].input.joystickTurns[i] = uint8_t(5 - i);
  r.frames[7].input = r.frames[6].input;
  // Only the first turn counts in this frame, although the array still holds the others copied
  // from frame 6.
  r.frames[7].input.joystickTurnCount = 1;
  r.frames[8].input = input(0, 0, 0);
  r.frames[9].input = r.frames[8].input;
  // Two at frame 3: the pause menu changed one setting, a new window another.
  r.settingsChanges = {
      {0, {1.0f, 0, 1}}, {3, {-2.5f, 250, 480}}, {3, {-2.5f, 250, 720}}, {10, {3.0f, 2147483647, 2147483647}}};
  // A checkpoint names a frame that was played, so 9 is the last one possible here. A settings
  // change may also stand at 10, after all ten frames. One more in either list is refused.
  r.checkpoints = {{0, 0}, {4, 0xffffffffffffffffull}, {9, 0x0123456789abcdefull}};
  r.score = 1568693;
  r.level = 14;
  r.ticks = 0xfffffffe;
  return r;
}

// The sizes are asserted before each loop because the loops index both lists. A failed ASSERT
// leaves only this helper, not the test that called it.
void expectSame(const Replay& got, const Replay& want) {
  EXPECT_EQ(got.rulesVersion, want.rulesVersion);
  EXPECT_EQ(got.dataHash, want.dataHash);
  EXPECT_EQ(got.seed, want.seed);
  EXPECT_EQ(got.difficulty, want.difficulty);
  EXPECT_EQ(got.start, want.start);
  EXPECT_EQ(got.settings, want.settings);
  EXPECT_EQ(got.seedToken, want.seedToken);
  ASSERT_EQ(got.frames.size(), want.frames.size());
  for (size_t i = 0; i < want.frames.size(); ++i) {
    // Stopping at the first differing frame matters for the ten-minute games, where one slip could
    // otherwise print a failure for each of many thousand frames.
    ASSERT_EQ(got.frames[i].ms, want.frames[i].ms) << "frame " << i;
    ASSERT_TRUE(got.frames[i].input == want.frames[i].input) << "frame " << i;
  }
  ASSERT_EQ(got.settingsChanges.size(), want.settingsChanges.size());
  for (size_t k = 0; k < want.settingsChanges.size(); ++k) {
    EXPECT_EQ(got.settingsChanges[k].frame, want.settingsChanges[k].frame);
    EXPECT_EQ(got.settingsChanges[k].settings, want.settingsChanges[k].settings);
  }
  ASSERT_EQ(got.checkpoints.size(), want.checkpoints.size());
  for (size_t k = 0; k < want.checkpoints.size(); ++k) {
    EXPECT_EQ(got.checkpoints[k].frame, want.checkpoints[k].frame);
    EXPECT_EQ(got.checkpoints[k].stateHash, want.checkpoints[k].stateHash);
  }
  EXPECT_EQ(got.score, want.score);
  EXPECT_EQ(got.level, want.level);
  EXPECT_EQ(got.ticks, want.ticks);
}

// A 10-minute game as a player plays it, millisecond by millisecond. Without
// vsync each frame's work takes `frameMs` give or take `jitterMs`; with it,
// frames end at the display's refresh every `frameMs`, read `jitterMs` late
// at most; now and then the system takes the processor away for a while.
// The game reads the tick counter in whole ms, so frames come out as 1 or 2
// ms without vsync and 16 or 17 at 60 Hz; a frame that read no new
// millisecond is no frame. The mouse
// reports at 125 Hz; drags of a few seconds now and then, keys held for tens
// of frames, the magnet held, a joystick turn once in a while.
Replay tenMinuteGame(bool vsync, double frameMs, double jitterMs, uint32_t seed) {
  // A fixed seed gives the same engine output each run, and an added or reordered draw changes
  // everything after it. The standard leaves the distributions' algorithms open, so the game, and
  // its size, may vary between standard libraries.
  std::mt19937 rng(seed);
  auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
  auto between = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };

  Replay r;
  r.rulesVersion = 1;
  r.dataHash = 0x243f6a8885a308d3ull;
  r.seed = 0x13198a2e03707344ull;
  r.difficulty = 2;
  constexpr int kGameMs = 10 * 60 * 1000;
  FrameInput now;  // the input as the devices have it this millisecond
  // The "Left" counters hold the milliseconds an action still lasts; the "next" values hold the
  // millisecond at which the next one starts.
  int dragLeft = 0, keyLeft = 0, magnetLeft = 0;
  int nextDrag = 2000, nextKey = 1000, nextMagnet = 5000, nextJoystick = 20000;
  double vx = 0, vy = 0, px = 320, py = 240;
  uint16_t key = 0;
  bool keyWentDown = false;
  int joystickTurn = -1;
  double refresh = frameMs, frameEnd = frameMs;
  int lastTick = 0, ticksSinceCheckpoint = 0;
  for (int ms = 1; ms <= kGameMs; ++ms) {
    if (ms == nextDrag) {
      dragLeft = between(500, 4000);
      // The pause is counted from the end of this drag, so drags cannot overlap: one that starts
      // at 2000, lasts 1000 and is followed by a pause of 3000 puts the next at 6000.
      nextDrag = ms + dragLeft + between(2000, 12000);
      vx = between(-6, 6);
      vy = between(-6, 6);
    }
    if (dragLeft > 0) {
      --dragLeft;
      now.held |= kHeldLeftButton;
      if (ms % 8 == 0) {  // a mouse report: the hand speeds up and slows down smoothly
        vx = std::clamp(vx + between(-2, 2), -14.0, 14.0);
        vy = std::clamp(vy + between(-2, 2), -14.0, 14.0);
        px = std::clamp(px + vx, 0.0, 639.0);
        py = std::clamp(py + vy, 0.0, 479.0);
      }
    } else {
      // Only the button's bit is cleared here; the other bits of held are rebuilt when a frame
      // reads the input.
      now.held &= static_cast<uint16_t>(~kHeldLeftButton);
    }
    if (ms == nextKey) {
      keyLeft = between(150, 800);
      nextKey = ms + keyLeft + between(300, 3000);
      key = static_cast<uint16_t>(1u << between(0, 5));
      keyWentDown = true;
    }
    // The counter is lowered only while positive, and the key is released once, on reaching 0. A
    // key pressed at 1000 for 150 is let go at 1149, because the starting millisecond already
    // counts.
    if (keyLeft > 0 && --keyLeft == 0) key = 0;
    if (ms == nextMagnet) {
      magnetLeft = between(300, 2000);
      nextMagnet = ms + magnetLeft + between(2000, 8000);
    }
    if (magnetLeft > 0) --magnetLeft;
    if (ms == nextJoystick) {
      joystickTurn = between(0, 5);
      nextJoystick = ms + between(10000, 40000);
    }
    // The devices move on every millisecond, but input is read only when a frame ends. The end is
    // fractional: a first one at 1.02 is reached at millisecond 2.
    if (ms < frameEnd) continue;

    // The frame ends: the game reads the ticks and the input.
    const bool stalled = chance(0.0005);
    if (vsync) {
      // The refresh time advances without the lateness, so jitter never adds up over the game. A
      // stall skips whole refreshes: at 60 Hz the step becomes about 33 or 50 ms.
      refresh += frameMs * (stalled ? between(2, 3) : 1);
      frameEnd = refresh + std::uniform_real_distribution<double>(0, jitterMs)(rng);
    } else {
      // Without vsync each frame starts from the end of the one before, so here the jitter does
      // accumulate.
      frameEnd += frameMs + std::uniform_real_distribution<double>(-jitterMs, jitterMs)(rng);
      if (stalled) frameEnd += between(5, 40);
    }
    if (ms == lastTick) continue;
    ReplayFrame frame;
    frame.ms = static_cast<uint16_t>(ms - lastTick);
    lastTick = ms;
    // The button's bit is kept from the drag code and the rest is set anew. The key-pressed bit
    // appears only in the first frame that reads the new key, since the flag is cleared below once
    // used.
    now.held = static_cast<uint16_t>((now.held & kHeldLeftButton) | key | (magnetLeft > 0 ? kHeldMagnet : 0) |
                                     (keyWentDown ? kHeldKeyPressed : 0));
    now.pointerX = static_cast<int16_t>(px);
    now.pointerY = static_cast<int16_t>(py);
    now.joystickTurnCount = joystickTurn >= 0 ? 1 : 0;
    now.joystickTurns[0] = static_cast<uint8_t>(joystickTurn >= 0 ? joystickTurn : 0);
    keyWentDown = false;
    joystickTurn = -1;
    frame.input = now;
    r.frames.push_back(frame);
    // A hash of the rule state every 300 ticks (6 s).
    ticksSinceCheckpoint += frame.ms;
    if (ticksSinceCheckpoint >= 300 * 20) {
      // Subtracting instead of resetting carries the surplus over: at 6004 ms the next interval
      // starts with 4, so checkpoints keep to 6 seconds on average.
      ticksSinceCheckpoint -= 300 * 20;
      // The hashes are random, so compression gains nothing on them: about 100 checkpoints of 8
      // bytes cost some 800 bytes of the size limit.
      r.checkpoints.push_back({static_cast<uint32_t>(r.frames.size() - 1), (uint64_t{rng()} << 32) | rng()});
    }
    if (r.frames.size() == 20000 || r.frames.size() == 30000) {
      // The size after the push is the index of the next frame, the first to be played with the
      // new settings. At 60 Hz the game has about 36000 frames, so both changes occur there too.
      r.settingsChanges.push_back({static_cast<uint32_t>(r.frames.size()), {3.5f, 300, 720}});
    }
  }
  r.score = 1568693;
  r.level = 17;
  r.ticks = static_cast<uint32_t>(kGameMs / 20);
  return r;
}

// ---- files made by hand, after docs/replay-format.md ----

void putLittle(std::string& out, uint64_t value, int bytes) {
  // The low byte goes first: 480 in 4 bytes becomes e0 01 00 00. More than 8 bytes would shift by
  // the full width of the value, which is undefined.
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

// The fields of a file, each open to a lie; the frames' data is given as bytes.
struct FileParts {
  std::string magic = "VEXARPL\x1a";
  uint16_t version = 1;
  uint8_t difficulty = 1;
  uint8_t start = 0;
  float sensitivity = 3.0f;
  std::string token = "seed";
  // These counts are stated apart from the data, so a case can make them disagree. Cases also
  // reach into the 19 data bytes by offset: 1 is the escaped time, 2 to 5 the input changes, 6 and
  // 7 the held changes, 8 the pointer, 9 the joystick, 10 the checkpoint's frame and 11 to 18 its
  // hash.
  uint32_t frames = 3, settingsChanges = 0, checkpoints = 1;
  // Three frames of 16 ms (an escape, then "same" twice); the second holds the
  // magnet; a checkpoint after frame 2.
  std::string data = std::string("\x03\x10", 2) +          // time codes 3,0,0 and the escaped 16
                     std::string("\x03\x01\x01\x01", 4) +  // input changes: run 1, held changed, run 1
                     std::string("\x01\x40", 2) +          // held changes: the magnet
                     std::string("\x00\x00", 2) +          // no pointer moves, no joystick turns
                     std::string("\x02", 1) + std::string(8, '\x5a');
  std::optional<uint32_t> inflatedBytes;  // the data's size unless set
  std::string afterStream;                // bytes that follow the zlib stream
  size_t streamCut = 0;                   // bytes dropped from the stream's end
  bool streamGarbled = false;             // no zlib stream at all
  std::string trailing;                   // bytes after the checksum
  bool badChecksum = false;
};

std::string build(const FileParts& p) {
  std::string out = p.magic;
  putLittle(out, p.version, 2);
  putLittle(out, 7, 4);                      // rules version
  putLittle(out, 0x1122334455667788ull, 8);  // data hash
  putLittle(out, 42, 8);                     // seed
  out.push_back(static_cast<char>(p.difficulty));
  out.push_back(static_cast<char>(p.start));
  uint32_t bits = 0;
  // Copying the bits writes the float exactly, a NaN included: 3.0 becomes 0x40400000, stored as
  // 00 00 40 40.
  std::memcpy(&bits, &p.sensitivity, 4);
  putLittle(out, bits, 4);
  putLittle(out, 250, 4);  // snap pause
  putLittle(out, 480, 4);  // picture height
  putLittle(out, p.token.size(), 2);
  out += p.token;
  putLittle(out, p.frames, 4);
  putLittle(out, p.settingsChanges, 4);
  putLittle(out, p.checkpoints, 4);
  putLittle(out, p.inflatedBytes.value_or(static_cast<uint32_t>(p.data.size())), 4);
  // compressBound gives the room for the worst case; compress2 then replaces size with the length
  // really used, to which the string is cut below.
  uLongf size = compressBound(static_cast<uLong>(p.data.size()));
  std::string compressed(size, '\0');
  compress2(reinterpret_cast<Bytef*>(compressed.data()), &size, reinterpret_cast<const Bytef*>(p.data.data()),
            static_cast<uLong>(p.data.size()), 9);
  // A zlib stream ends with a 4-byte checksum, so a cut of 4 removes just that, while a cut of 6
  // also reaches into the compressed data.
  compressed.resize(size - p.streamCut);
  if (p.streamGarbled) compressed = "not a zlib stream";
  // Extra bytes are added before the length is written, so the stated length covers them and only
  // the stream's own end can reveal them.
  compressed += p.afterStream;
  putLittle(out, compressed.size(), 4);
  out += compressed;
  putLittle(out, 1000, 4);  // score
  putLittle(out, 3, 4);     // level
  putLittle(out, 2, 4);     // ticks
  // The checksum is taken last, over everything before it, altered fields included. Without that
  // each case would be refused for its checksum and never reach the check it is about.
  const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(out.data()), static_cast<uInt>(out.size()));
  putLittle(out, crc ^ (p.badChecksum ? 1 : 0), 4);
  return out + p.trailing;
}

std::string decodeError(const std::string& bytes, const ReplayLimits& limits = {}) {
  const ReplayReadResult result = decodeReplay(bytes, limits);
  // A refusal must come with a reason. If it did not, the empty string returned here would look
  // like success to the callers.
  EXPECT_EQ(result.ok(), result.error.empty());
  return result.ok() ? "" : result.error;
}

// ---- the tests ----

TEST(ReplayFile, EveryFieldComesBack) {
  const Replay original = everyField();
  // Asking for the fault first makes a failure print what is wrong, while encodeReplay only
  // returns an empty string for a record it refuses.
  ASSERT_EQ(replayFault(original), "");
  const std::string bytes = encodeReplay(original);
  ASSERT_FALSE(bytes.empty());
  const ReplayReadResult read = decodeReplay(bytes);
  ASSERT_TRUE(read.ok()) << read.error;
  expectSame(*read.replay, original);

  // No frames at all, and a game that starts with a joystick turn and a pointer away from 0.
  Replay empty;
  const ReplayReadResult none = decodeReplay(encodeReplay(empty));
  ASSERT_TRUE(none.ok()) << none.error;
  expectSame(*none.replay, empty);
  Replay first;
  // Frame 0 has no frame before it, so a pointer and turns that are already set there test what
  // the first change is measured from.
  first.frames.push_back({1, input(0, -5, 7)});
  first.frames[0].input.joystickTurnCount = 2;
  first.frames[0].input.joystickTurns[0] = 3;
  first.frames[0].input.joystickTurns[3] = 9;  // beyond the count: not part of the input
  const ReplayReadResult one = decodeReplay(encodeReplay(first));
  ASSERT_TRUE(one.ok()) << one.error;
  expectSame(*one.replay, first);
}

TEST(ReplayFile, TheDocumentedLayoutIsWhatTheGameWrites) {
  // The hand-made file above, as a Replay: the game must write the same bytes.
  Replay r;
  // Start, sensitivity, snap pause and picture height are not set here, though the file states 0,
  // 3.0, 250 and 480. The byte comparison therefore pins the defaults of Replay as well.
  r.rulesVersion = 7;
  r.dataHash = 0x1122334455667788ull;
  r.seed = 42;
  r.difficulty = 1;
  r.seedToken = "seed";
  r.frames = {{16, {}}, {16, input(kHeldMagnet, 0, 0)}, {16, input(kHeldMagnet, 0, 0)}};
  r.checkpoints = {{2, 0x5a5a5a5a5a5a5a5aull}};
  r.score = 1000;
  r.level = 3;
  r.ticks = 2;
  EXPECT_EQ(encodeReplay(r), build(FileParts{}));
  const ReplayReadResult read = decodeReplay(build(FileParts{}));
  ASSERT_TRUE(read.ok()) << read.error;
  expectSame(*read.replay, r);
}

// The two frame counts near the true 3 work because times take 2 bits a frame: 4 still fit in the
// one code byte, so the fault shows up later, in the input changes. 1000 frames would need 250
// bytes, more than the data has. The held bits 80 08 are 0x400 in groups of 7 bits, low group
// first.
TEST(ReplayFile, DamagedAndHostileFilesAreRefusedWithTheirReason) {
  struct Case {
    const char* what;
    std::function<void(FileParts&)> change;
    const char* reason;  // a part of the one-line reason
    // The limits are, in order, for the file's bytes, the frames and the inflated data's bytes.
    // The default file passes 64 before its compressed part, with 66 bytes, and its 19 data bytes
    // pass 8.
    ReplayLimits limits = {};
  } cases[] = {
      {"another file", [](FileParts& p) { p.magic = std::string{"<scores>"}; }, "not a Vexa replay"},
      {"a newer format", [](FileParts& p) { p.version = 7; }, "format version 7 is newer than this game's 1"},
      {"format 0", [](FileParts& p) { p.version = 0; }, "format version 0"},
      {"a damaged byte", [](FileParts& p) { p.badChecksum = true; }, "checksum mismatch"},
      {"trailing garbage", [](FileParts& p) { p.trailing.push_back('x'); }, "1 bytes after the end of the replay"},
      {"difficulty 3", [](FileParts& p) { p.difficulty = 3; }, "difficulty 3"},
      {"start 2", [](FileParts& p) { p.start = 2; }, "neither a new game nor the tutorial"},
      {"a sensitivity that is not a number",
       [](FileParts& p) { p.sensitivity = std::numeric_limits<float>::quiet_NaN(); }, "sensitivity"},
      {"a seed token over 1 KiB", [](FileParts& p) { p.token.assign(1025, 't'); }, "seed token of 1025 bytes"},
      {"more frames than the limit", [](FileParts& p) { p.frames = 0xffffffff; }, "more frames than the limit"},
      {"a frame count above the data's", [](FileParts& p) { p.frames = 4; }, "input changes end in frame 3"},
      {"a frame count that cannot be carried", [](FileParts& p) { p.frames = 1000; }, "cannot hold 1000 frames"},
      {"a frame count below the data's", [](FileParts& p) { p.frames = 2; },
       "1 bytes after the last frame's input changes"},
      {"a frame of 0 ms", [](FileParts& p) { p.data[1] = 0; }, "frame 0 lasts 0 ms"},
      {"held bits beyond the actions", [](FileParts& p) { p.data.replace(6, 2, "\x02\x80\x08"); },
       "frame 1 holds unknown actions 0x0400"},
      {"more joystick turns than a frame takes",
       [](FileParts& p) {
         // Flag 4 says that the joystick changed, where the default's 1 says held did. The
         // joystick block then has length 6: the count 5 and five turns.
         p.data[4] = 0x04;
         p.data.replace(9, 1, std::string("\x06\x05", 2) + std::string(5, '\0'));
       },
       "frame 1 has 5 joystick turns"},
      {"an unknown joystick turn",
       [](FileParts& p) {
         p.data[4] = 0x04;
         p.data.replace(9, 1, "\x02\x01\x06");
         // No frame changes held any more, so its block becomes a single length of 0. This
         // shortens the data by a byte and has to come after the edit at offset 9, which would
         // otherwise hit the wrong place.
         p.data.replace(6, 2, std::string(1, '\0'));
       },
       "unknown joystick turn 6"},
      {"unknown change flags", [](FileParts& p) { p.data[4] = 0x09; }, "change flags 0x09"},
      {"a checkpoint past the last frame", [](FileParts& p) { p.data[10] = 3; }, "checkpoint at frame 3 is past"},
      {"checkpoints out of order",
       [](FileParts& p) {
         p.checkpoints = 2;
         // A checkpoint's frame is stored as the distance from the one before, so 0 means frame 2
         // again. The string needs its explicit length because it begins with a zero byte.
         p.data += std::string("\x00", 1) + std::string(8, '\x11');
       },
       "checkpoints out of order at frame 2"},
      {"a settings change past the last frame",
       [](FileParts& p) {
         p.settingsChanges = 1;
         // Settings changes stand before the checkpoints, hence the insertion at 10. The bytes are
         // frame 4, the sensitivity 3.0 in four bytes, and one byte each for snap pause and
         // picture height. Frame 3 would still be accepted, as the point after the last frame.
         p.data.insert(10, std::string("\x04\x00\x00\x40\x40\x02\x02", 7));
       },
       "settings change at frame 4 is past the last frame"},
      {"data after the checkpoints", [](FileParts& p) { p.data += "?"; }, "1 bytes after the checkpoints"},
      {"a stated data size too small", [](FileParts& p) { p.inflatedBytes = 10; }, "longer than the 10 bytes stated"},
      {"a stated data size too large", [](FileParts& p) { p.inflatedBytes = 100000; }, "not the 100000 stated"},
      {"bytes after the zlib stream", [](FileParts& p) { p.afterStream.assign(2, 'z'); },
       "after the end of the compressed"},
      {"a zlib stream that is not one", [](FileParts& p) { p.streamGarbled = true; }, "compressed frames are damaged"},
      {"a zlib stream that breaks off", [](FileParts& p) { p.streamCut = 6; }, "compressed frames end early"},
      {"a zlib stream without its check", [](FileParts& p) { p.streamCut = 4; }, "compressed frames end early"},
      {"a file over the size limit", [](FileParts&) {}, "larger than the limit of 64", {64, 1000, 1000}},
      {"frames' data over its limit", [](FileParts&) {}, "more than the limit of 8", {1000, 1000, 8}},
  };
  // The unaltered file has to be readable first; otherwise a refusal below would prove nothing
  // about the change made.
  ASSERT_EQ(decodeError(build(FileParts{})), "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FileParts parts;
    c.change(parts);
    const std::string error = decodeError(build(parts), c.limits);
    EXPECT_NE(error.find(c.reason), std::string::npos) << "reason: " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

TEST(ReplayFile, TheWriterRefusesWhatNoReaderTakes) {
  struct Case {
    const char* what;
    std::function<void(Replay&)> change;
    const char* reason;
  } cases[] = {
      {"difficulty 3", [](Replay& r) { r.difficulty = 3; }, "difficulty 3"},
      {"a frame of 0 ms", [](Replay& r) { r.frames[8].ms = 0; }, "frame 8 lasts 0 ms"},
      {"held bits beyond the actions", [](Replay& r) { r.frames[2].input.held = 0x400; }, "frame 2 holds unknown"},
      {"five joystick turns", [](Replay& r) { r.frames[6].input.joystickTurnCount = 5; }, "frame 6 has 5 joystick"},
      {"a seed token over 1 KiB", [](Replay& r) { r.seedToken += 'x'; }, "seed token of 1025 bytes"},
      {"settings changes out of order", [](Replay& r) { r.settingsChanges[1].frame = 4; },
       "settings changes out of order at frame 3"},
      {"a settings change past the last frame", [](Replay& r) { r.settingsChanges.back().frame = 11; },
       "settings change at frame 11 is past"},
      {"checkpoints at one frame", [](Replay& r) { r.checkpoints[1].frame = 0; },
       "checkpoints out of order at frame 0"},
      {"a checkpoint past the last frame", [](Replay& r) { r.checkpoints.back().frame = 10; },
       "checkpoint at frame 10 is past"},
      {"a negative snap pause", [](Replay& r) { r.settingsChanges[2].settings.snapPause = -1; },
       "snap pause from frame 3 is negative"},
      {"a picture of no height", [](Replay& r) { r.settings.pictureHeight = 0; }, "picture height at the start"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh valid record, so the one change is the only fault replayFault
    // can report.
    Replay r = everyField();
    c.change(r);
    EXPECT_NE(replayFault(r).find(c.reason), std::string::npos) << "reason: " << replayFault(r);
    EXPECT_EQ(encodeReplay(r), "");
  }
  Replay tooLong;
  // Nine frames exceed the limit of 8 by one. They last 1 ms because a frame of 0 ms is a fault of
  // its own.
  tooLong.frames.resize(9, {1, {}});
  EXPECT_NE(replayFault(tooLong, {1000, 8, 1000}).find("more frames than the limit (9 > 8)"), std::string::npos);
}

TEST(ReplayFile, EveryCutAndEveryChangedByteIsRefused) {
  const std::string bytes = encodeReplay(everyField());
  for (size_t length = 0; length < bytes.size(); ++length) {
    const std::string error = decodeError(bytes.substr(0, length));
    ASSERT_NE(error, "") << "cut at " << length;
  }
  for (size_t at = 0; at < bytes.size(); ++at) {
    // Flipping the lowest bit, the highest bit or all eight always alters the byte, and a CRC-32
    // detects every change confined to one byte.
    for (const int flip : {0x01, 0x80, 0xff}) {
      std::string damaged = bytes;
      damaged[at] = static_cast<char>(damaged[at] ^ flip);
      ASSERT_NE(decodeError(damaged), "") << "byte " << at << " flipped by " << flip;
    }
  }
}

TEST(ReplayFile, ATenMinuteGameFitsItsSize) {
  struct Case {
    const char* what;
    bool vsync;
    double frameMs, jitterMs;
    size_t maxBytes;
  } cases[] = {
      {"a loop without vsync, about 1000 frames a second", false, 1.02, 0.25, 64u << 10},
      {"60 Hz", true, 1000.0 / 60, 0.5, 16u << 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Replay game = tenMinuteGame(c.vsync, c.frameMs, c.jitterMs, 20270104);
    const std::string bytes = encodeReplay(game);
    ASSERT_FALSE(bytes.empty());
    std::printf("%s: %zu frames, %zu bytes\n", c.what, game.frames.size(), bytes.size());
    EXPECT_LE(bytes.size(), c.maxBytes);
    const ReplayReadResult read = decodeReplay(bytes);
    ASSERT_TRUE(read.ok()) << read.error;
    // Small size alone could come from lost input, so the whole game is compared after reading it
    // back.
    expectSame(*read.replay, game);
  }
}

}  // namespace
