/*
 * Turns a Replay into the bytes of a file and back. Writing checks the replay, packs frames,
 * settings changes and checkpoints into one block, deflates it, and sets a plain header before it
 * and the claim and a checksum after it. Reading goes the other way in stages, from the cheap
 * tests of lengths, checksum and limits to inflating and parsing, and ends with the same check of
 * the rules that writing begins with. Writer and Reader mirror each other call by call, so a
 * change of order or width on one side needs the same on the other. Errors travel as strings,
 * empty for success.
 */
#include "game/ReplayFile.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

namespace {

// An array of single characters, not a string, so no terminating zero gets into the file.
constexpr std::array<char, 8> kMagic = {'V', 'E', 'X', 'A', 'R', 'P', 'L', '\x1a'};
// A joystick turn is axis (0..2) times 2 plus 1 for the negative direction.
constexpr uint8_t kJoystickTurnCodes = 6;

// Bits of a changed frame's flag byte in the frames' data.
constexpr uint8_t kChangedHeld = 1u << 0;
constexpr uint8_t kChangedPointer = 1u << 1;
constexpr uint8_t kChangedJoystick = 1u << 2;
constexpr uint8_t kChangedAll = kChangedHeld | kChangedPointer | kChangedJoystick;

// A frame's time as a 2-bit code against the frame before it (the first
// against 0): most frames repeat it or are one millisecond off.
enum TimeCode : uint8_t { kTimeSame = 0, kTimeUp = 1, kTimeDown = 2, kTimeEscape = 3 };

// The smallest encodings, to hold a count against the bytes that must carry it.
constexpr size_t kMinSettingsChangeBytes = 1 + 4 + 1 + 1;
// One byte for the smallest frame distance, eight for the hash.
constexpr size_t kMinCheckpointBytes = 1 + 8;

constexpr size_t kInflateChunk = 64u << 10;

// The attribute lets the compiler check the arguments against the pattern. A message longer than
// 199 characters is cut, not overrun.
__attribute__((format(printf, 1, 2))) std::string format(const char* pattern, ...) {
  char line[200];
  va_list values;
  va_start(values, pattern);
  std::vsnprintf(line, sizeof line, pattern, values);
  va_end(values);
  return line;
}

// ---- writing ----

class Writer {
 public:
  void bytes(const void* data, size_t size) { out_.append(static_cast<const char*>(data), size); }
  void u8(uint8_t value) { out_.push_back(static_cast<char>(value)); }
  void u16(uint16_t value) { little(value, 2); }
  void u32(uint32_t value) { little(value, 4); }
  void u64(uint64_t value) { little(value, 8); }
  // Seven bits a byte, lowest first, with the top bit set while more follow. 300 becomes 0xAC
  // 0x02: its low seven bits are 44, plus 0x80, then 300 >> 7 = 2. Values below 128 take one byte,
  // which is why the streams store differences.
  void varint(uint64_t value) {
    while (value >= 0x80) {
      u8(static_cast<uint8_t>(value | 0x80));
      value >>= 7;
    }
    u8(static_cast<uint8_t>(value));
  }
  // Zigzag: the sign moves to the lowest bit, so small negative numbers stay short too. 0, -1, 1,
  // -2 become 0, 1, 2, 3; written as plain unsigned numbers, negative ones would take ten bytes.
  void signedVarint(int64_t value) { varint((static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63)); }
  std::string& out() { return out_; }

 private:
  // Lowest byte first by shifting, so the file does not depend on the byte order of the machine.
  void little(uint64_t value, int count) {
    for (int i = 0; i < count; ++i) u8(static_cast<uint8_t>(value >> (8 * i)));
  }
  std::string out_;
};

// Settings travel as the float's exact bits: a re-play needs the very same value, and a rounded
// one could steer the game elsewhere. memcpy reads the bits without breaking the aliasing rules.
uint32_t floatBits(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

float bitsFloat(uint32_t bits) {
  float value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

void writeSettings(Writer& w, const RulesSettings& settings) {
  w.u32(floatBits(settings.sensitivity));
  w.signedVarint(settings.snapPause);
  w.signedVarint(settings.pictureHeight);
}

// The codes stand first, four to a byte with the earliest frame in the lowest bits, so the reader
// knows their size from the frame count alone; the escaped times follow as varints. Times of 16,
// 17, 17, 16 ms give the codes 3, 1, 0, 2, packed as 3 + 4 + 0 + 128 = 0x87, and a single escape,
// 16.
void writeTimes(Writer& w, const std::vector<ReplayFrame>& frames) {
  // Rounded up: five frames take two bytes, no frames take none. The zero fill matters, as the
  // codes are or-ed in and the reader refuses spare bits that are set.
  std::string codes((frames.size() + 3) / 4, '\0');
  Writer escapes;
  int32_t previous = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    const int32_t ms = frames[i].ms;
    TimeCode code = kTimeEscape;
    if (ms == previous)
      code = kTimeSame;
    else if (ms == previous + 1)
      code = kTimeUp;
    else if (ms == previous - 1)
      code = kTimeDown;
    else
      escapes.varint(static_cast<uint64_t>(ms));
    codes[i / 4] = static_cast<char>(codes[i / 4] | (code << (2 * (i % 4))));
    previous = ms;
  }
  w.bytes(codes.data(), codes.size());
  w.bytes(escapes.out().data(), escapes.out().size());
}

// The inputs go in four streams, each of like values so that zlib finds
// their patterns: runs of frames that repeat the input before them, each
// followed by the flags of the frame that changes it; the held changes; the
// pointer moves; the joystick turns.
struct InputStreams {
  Writer changes, held, pointer, joystick;
};

// Writes the flag byte, then a value into the stream of each part that changed. lastDx and lastDy
// hold the last pointer move, not the last frame's: they stay as they are while the pointer rests,
// and readChangedInput must update them at the same moments or every later position shifts.
void writeChangedInput(InputStreams& out, const FrameInput& input, const FrameInput& previous, int32_t& lastDx,
                       int32_t& lastDy) {
  uint8_t flags = 0;
  if (input.held != previous.held) flags |= kChangedHeld;
  if (input.pointerX != previous.pointerX || input.pointerY != previous.pointerY) flags |= kChangedPointer;
  if (input.joystickTurnCount != previous.joystickTurnCount ||
      !std::equal(input.joystickTurns, input.joystickTurns + input.joystickTurnCount, previous.joystickTurns))
    flags |= kChangedJoystick;
  out.changes.u8(flags);
  // The XOR holds just the actions that were pressed or released, and the reader applies the same
  // XOR to get the new set. From 0x0005 to 0x0004 it is 0x0001.
  if (flags & kChangedHeld) out.held.varint(static_cast<uint16_t>(input.held ^ previous.held));
  if (flags & kChangedPointer) {
    // Against the last move: a drag keeps its pace from one move to the next.
    const int32_t dx = input.pointerX - previous.pointerX, dy = input.pointerY - previous.pointerY;
    // A pointer going 100, 108, 116 moves by 8 and 8, so after a lastDx of 0 it stores 8 and then
    // 0.
    out.pointer.signedVarint(dx - lastDx);
    out.pointer.signedVarint(dy - lastDy);
    lastDx = dx;
    lastDy = dy;
  }
  if (flags & kChangedJoystick) {
    out.joystick.u8(input.joystickTurnCount);
    out.joystick.bytes(input.joystickTurns, input.joystickTurnCount);
  }
}

// The first frame is compared with a default FrameInput, and readInputs starts from the same. For
// five frames whose input changes only at frame 3, the changes stream holds a run of 3, the flags
// of frame 3 and a run of 1.
void writeInputs(Writer& w, const std::vector<ReplayFrame>& frames) {
  InputStreams out;
  FrameInput previous;
  int32_t lastDx = 0, lastDy = 0;
  size_t i = 0;
  while (i < frames.size()) {
    size_t run = 0;
    while (i + run < frames.size() && frames[i + run].input == previous) ++run;
    out.changes.varint(run);
    i += run;
    // A run that reaches the last frame has no flags after it. When the last frame is itself a
    // change, the loop ends without a closing run of 0; the reader's loop stops at the same two
    // places.
    if (i == frames.size()) break;
    writeChangedInput(out, frames[i].input, previous, lastDx, lastDy);
    previous = frames[i].input;
    // Turns beyond the count are not part of the input.
    std::fill(previous.joystickTurns + previous.joystickTurnCount,
              previous.joystickTurns + FrameInput::kMaxJoystickTurns, uint8_t{0});
    ++i;
  }
  // Each stream has its length before it, so the reader can split them without parsing. The order
  // here must match the table in readInputs.
  for (Writer* stream : {&out.changes, &out.held, &out.pointer, &out.joystick}) {
    w.varint(stream->out().size());
    w.bytes(stream->out().data(), stream->out().size());
  }
}

// The block that gets compressed: times, inputs, settings changes, checkpoints. It holds no
// counts, so the reader needs those of the header to find its way.
std::string frameData(const Replay& replay) {
  Writer w;
  writeTimes(w, replay.frames);
  writeInputs(w, replay.frames);
  uint32_t previous = 0;
  for (const ReplaySettingsChange& change : replay.settingsChanges) {
    // Frames are stored as the distance from the item before, which needs ascending order: a step
    // back would wrap around as an unsigned number. encodeReplay has replayFault confirm the order
    // first. A second change at the same frame stores 0.
    w.varint(change.frame - previous);
    writeSettings(w, change.settings);
    previous = change.frame;
  }
  previous = 0;
  for (const ReplayCheckpoint& checkpoint : replay.checkpoints) {
    w.varint(checkpoint.frame - previous);
    w.u64(checkpoint.stateHash);
    previous = checkpoint.frame;
  }
  // out() returns a reference, so without the move the whole buffer would be copied.
  return std::move(w.out());
}

// ---- reading ----

class Reader {
 public:
  // Keeps a view, not a copy: the bytes must outlive the Reader and the views that bytes() hands
  // out. Reads are checked against left() and answer false when too little remains.
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  size_t left() const { return bytes_.size() - pos_; }
  size_t pos() const { return pos_; }
  bool bytes(size_t size, std::string_view& out) {
    if (left() < size) return false;
    out = bytes_.substr(pos_, size);
    pos_ += size;
    return true;
  }
  bool u8(uint8_t& out) {
    if (left() < 1) return false;
    out = static_cast<uint8_t>(bytes_[pos_++]);
    return true;
  }
  bool u16(uint16_t& out) { return little(out, 2); }
  bool u32(uint32_t& out) { return little(out, 4); }
  bool u64(uint64_t& out) { return little(out, 8); }
  // At most `max`; an overlong or too large value fails.
  bool varint(uint64_t& out, uint64_t max) {
    out = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      uint8_t byte = 0;
      if (!u8(byte)) return false;
      const uint64_t part = byte & 0x7fu;
      // Shifting there and back shows whether bits fell off the top. Only the tenth byte can lose
      // any: at shift 63 just its lowest bit fits into 64.
      if (shift > 0 && (part << shift) >> shift != part) return false;
      out |= part << shift;
      if (!(byte & 0x80)) return out <= max;
    }
    return false;
  }
  // Undoes the zigzag: raw 3 gives 1 ^ -1 = -2. The bound is symmetric, which lets callers narrow
  // the result or add to it without overflow.
  bool signedVarint(int64_t& out, int64_t bound) {
    uint64_t raw = 0;
    if (!varint(raw, std::numeric_limits<uint64_t>::max())) return false;
    out = static_cast<int64_t>(raw >> 1) ^ -static_cast<int64_t>(raw & 1);
    return out >= -bound && out <= bound;
  }

 private:
  template <typename T>
  bool little(T& out, size_t count) {
    // Tested before anything is read, so a failed read leaves the position and the output as they
    // were.
    if (left() < count) return false;
    uint64_t value = 0;
    for (size_t i = 0; i < count; ++i) value |= uint64_t{static_cast<uint8_t>(bytes_[pos_ + i])} << (8 * i);
    pos_ += count;
    out = static_cast<T>(value);
    return true;
  }
  std::string_view bytes_;
  size_t pos_ = 0;
};

// The bound keeps both numbers within 32 bits, so the casts lose nothing. Whether the values make
// sense, such as a finite sensitivity, is left to settingsFault once everything is read.
bool readSettings(Reader& r, RulesSettings& settings) {
  uint32_t bits = 0;
  int64_t snap = 0, height = 0;
  constexpr int64_t kBound = std::numeric_limits<int32_t>::max();
  if (!r.u32(bits) || !r.signedVarint(snap, kBound) || !r.signedVarint(height, kBound)) return false;
  settings.sensitivity = bitsFloat(bits);
  settings.snapPause = static_cast<int32_t>(snap);
  settings.pictureHeight = static_cast<int32_t>(height);
  return true;
}

// Inflates the whole zlib stream into exactly `size` bytes, growing the
// output a chunk at a time as data arrives, so a stream that lies about its
// size costs no more than it really holds (and never more than `size`).
std::string inflateFrames(std::string_view compressed, size_t size, std::string& out) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return "zlib cannot start inflating";
  // Frees zlib's state on every way out, the early error returns included. It is declared only
  // after inflateInit has succeeded.
  struct End {
    z_stream* z;
    ~End() { inflateEnd(z); }
  } end{&z};
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  z.avail_in = static_cast<uInt>(compressed.size());
  out.clear();
  size_t produced = 0;
  for (;;) {
    int status = Z_OK;
    // With all the stated bytes out, zlib may still have to read the stream's end and its check
    // value. A spare byte of room lets it get there, and if that byte is filled the stream holds
    // more than stated. A stated size of 0 comes here at once.
    if (produced == size) {
      unsigned char extra = 0;
      z.next_out = &extra;
      z.avail_out = 1;
      status = inflate(&z, Z_NO_FLUSH);
      if (z.avail_out == 0) return format("the frames' data is longer than the %zu bytes stated", size);
    } else {
      // Grows only when the last chunk is full. For 100000 bytes the buffer goes to 65536 and then
      // to 100000, the smaller of size and 131072.
      if (produced == out.size()) out.resize(std::min(size, out.size() + kInflateChunk));
      z.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
      z.avail_out = static_cast<uInt>(out.size() - produced);
      status = inflate(&z, Z_NO_FLUSH);
      // The room offered reached to the end of the buffer, so what is left of it gives the total
      // so far, not just this round's share.
      produced = out.size() - z.avail_out;
    }
    if (status == Z_STREAM_END) break;
    // No progress with room to write: the input has run out, or cannot go on.
    if (status == Z_BUF_ERROR && z.avail_in == 0) return "the compressed frames end early";
    if (status != Z_OK) return "the compressed frames are damaged";
  }
  if (produced != size) return format("the frames' data is %zu bytes, not the %zu stated", produced, size);
  // The stream may end before its bytes do; the rest would otherwise go unnoticed.
  if (z.avail_in != 0) return "bytes after the end of the compressed frames";
  return {};
}

// Expects frames to have its final size already. The codes are taken as one block, and the escaped
// times are then read from r as they come up, which leaves r at the start of the inputs.
std::string readTimes(Reader& r, std::vector<ReplayFrame>& frames) {
  std::string_view codes;
  if (!r.bytes((frames.size() + 3) / 4, codes)) return "the frames' data ends in the frames' times";
  int32_t previous = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    const auto code = static_cast<uint8_t>((static_cast<uint8_t>(codes[i / 4]) >> (2 * (i % 4))) & 3u);
    int32_t ms = previous;
    if (code == kTimeUp) {
      ms = previous + 1;
    } else if (code == kTimeDown) {
      ms = previous - 1;
    } else if (code == kTimeEscape) {
      uint64_t value = 0;
      if (!r.varint(value, std::numeric_limits<uint16_t>::max()))
        return format("the time of frame %zu is cut off or out of range", i);
      ms = static_cast<int32_t>(value);
    }
    // One step down from 0 or up from 65535 leaves the 16-bit range, so the steps need this test
    // though an escaped value is bounded already. A time of 0 passes here and is refused by
    // frameFault.
    if (ms < 0 || ms > std::numeric_limits<uint16_t>::max()) return format("frame %zu's time is out of range", i);
    frames[i].ms = static_cast<uint16_t>(ms);
    previous = ms;
  }
  const size_t used = frames.size() % 4;
  // Codes past the last frame must be 0. With five frames, the last byte carries one code and its
  // upper six bits have to be clear.
  if (used != 0 && (static_cast<uint8_t>(codes.back()) >> (2 * used)) != 0)
    return "the frames' times end in stray bits";
  return {};
}

struct InputReaders {
  Reader changes, held, pointer, joystick;
};

// Takes input as it was in the frame before and changes only the flagged parts; the others carry
// over. The caller passes the same input, lastDx and lastDy from frame to frame, so frames can
// only be read in order from the first.
std::string readChangedInput(InputReaders& in, size_t i, FrameInput& input, int32_t& lastDx, int32_t& lastDy) {
  uint8_t flags = 0;
  if (!in.changes.u8(flags)) return format("the input changes end in frame %zu", i);
  // A frame that changes nothing belongs to a run, so empty flags are refused along with unknown
  // ones.
  if (flags == 0 || (flags & ~kChangedAll)) return format("frame %zu's change flags 0x%02x are unknown", i, flags);
  if (flags & kChangedHeld) {
    uint64_t change = 0;
    if (!in.held.varint(change, std::numeric_limits<uint16_t>::max()))
      return format("the held changes end in frame %zu", i);
    input.held = static_cast<uint16_t>(input.held ^ change);
  }
  if (flags & kChangedPointer) {
    int64_t rx = 0, ry = 0;
    // Wide enough for anything the writer gives: 16-bit positions lie at most 65535 apart, so two
    // moves differ by at most 131070, and the bound is 1048576.
    constexpr int64_t kBound = 1 << 20;
    if (!in.pointer.signedVarint(rx, kBound) || !in.pointer.signedVarint(ry, kBound))
      return format("the pointer moves end in frame %zu", i);
    const int64_t dx = lastDx + rx, dy = lastDy + ry;
    const int64_t x = input.pointerX + dx, y = input.pointerY + dy;
    constexpr int64_t kLow = std::numeric_limits<int16_t>::min(), kHigh = std::numeric_limits<int16_t>::max();
    if (x < kLow || x > kHigh || y < kLow || y > kHigh) return format("frame %zu's pointer is out of range", i);
    input.pointerX = static_cast<int16_t>(x);
    input.pointerY = static_cast<int16_t>(y);
    lastDx = static_cast<int32_t>(dx);
    lastDy = static_cast<int32_t>(dy);
  }
  if (flags & kChangedJoystick) {
    uint8_t count = 0;
    std::string_view turns;
    if (!in.joystick.u8(count)) return format("the joystick turns end in frame %zu", i);
    // Checked before the copy below, which would otherwise run past the fixed array.
    if (count > FrameInput::kMaxJoystickTurns)
      return format("frame %zu has %u joystick turns, more than %d", i, unsigned{count},
                    int{FrameInput::kMaxJoystickTurns});
    if (!in.joystick.bytes(count, turns)) return format("the joystick turns end in frame %zu", i);
    input.joystickTurnCount = count;
    // Clears the turns of the frame before, so that none stays behind beyond a smaller count.
    std::fill(std::begin(input.joystickTurns), std::end(input.joystickTurns), uint8_t{0});
    std::memcpy(input.joystickTurns, turns.data(), count);
  }
  return {};
}

// The stated size may not exceed what r has left. The stream then gets a Reader of its own and
// cannot run into its neighbour, however damaged its contents are.
std::string readStream(Reader& r, Reader& stream, const char* what) {
  uint64_t size = 0;
  std::string_view bytes;
  if (!r.varint(size, r.left()) || !r.bytes(size, bytes)) return format("the frames' data ends in the %s", what);
  stream = Reader(bytes);
  return {};
}

std::string readInputs(Reader& r, std::vector<ReplayFrame>& frames) {
  // Reader has no default constructor, so the four start empty and readStream replaces them.
  InputReaders in{Reader({}), Reader({}), Reader({}), Reader({})};
  const std::pair<Reader*, const char*> streams[] = {{&in.changes, "input changes"},
                                                     {&in.held, "held changes"},
                                                     {&in.pointer, "pointer moves"},
                                                     {&in.joystick, "joystick turns"}};
  for (const auto& [stream, what] : streams)
    if (std::string error = readStream(r, *stream, what); !error.empty()) return error;
  FrameInput current;
  int32_t lastDx = 0, lastDy = 0;
  size_t i = 0;
  while (i < frames.size()) {
    uint64_t run = 0;
    if (!in.changes.varint(run, std::numeric_limits<uint64_t>::max()))
      return format("the input changes end in frame %zu", i);
    // Compared with the frames that remain, since i + run could wrap around: run may be any 64-bit
    // number.
    if (run > frames.size() - i)
      return format("a run of %llu frames from frame %zu passes the last frame", static_cast<unsigned long long>(run),
                    i);
    for (const size_t end = i + run; i < end; ++i) frames[i].input = current;
    if (i == frames.size()) break;
    if (std::string error = readChangedInput(in, i, current, lastDx, lastDy); !error.empty()) return error;
    frames[i].input = current;
    ++i;
  }
  // A stream with bytes to spare does not match the frame count, so it is an error even though all
  // frames could be read.
  for (const auto& [stream, what] : streams)
    if (stream->left() != 0) return format("%zu bytes after the last frame's %s", stream->left(), what);
  return {};
}

// Reads items that each start with a frame distance, the rest being left to readOne. The sum runs
// in 64 bits, so passing the 32-bit range shows instead of wrapping. Distances are never negative,
// which puts the items in order; two checkpoints at one frame still get through here and are
// refused by replayFault.
template <typename Item, typename ReadOne>
std::string readFramed(Reader& r, std::vector<Item>& items, uint32_t count, const char* what, ReadOne readOne) {
  items.resize(count);
  uint64_t frame = 0;
  for (uint32_t k = 0; k < count; ++k) {
    uint64_t delta = 0;
    if (!r.varint(delta, std::numeric_limits<uint32_t>::max()) || !readOne(r, items[k]))
      return format("the frames' data ends in %s %u", what, k);
    frame += delta;
    if (frame > std::numeric_limits<uint32_t>::max()) return format("%s %u is past frame 2^32", what, k);
    items[k].frame = static_cast<uint32_t>(frame);
  }
  return {};
}

struct Counts {
  uint32_t frames = 0, settingsChanges = 0, checkpoints = 0, inflatedBytes = 0;
};

std::string readFrameData(std::string_view data, const Counts& counts, Replay& replay) {
  // Every frame takes at least a time code, every change and checkpoint its
  // smallest encoding: a count the data cannot carry is refused before anything is made.
  const size_t need = (size_t{counts.frames} + 3) / 4 + size_t{counts.settingsChanges} * kMinSettingsChangeBytes +
                      size_t{counts.checkpoints} * kMinCheckpointBytes;
  if (need > data.size())
    return format("the frames' data of %zu bytes cannot hold %u frames, %u settings changes and %u checkpoints",
                  data.size(), counts.frames, counts.settingsChanges, counts.checkpoints);
  // The order is that of frameData, and each part starts where the one before stopped. The frames
  // are sized first because readTimes and readInputs take their count from the vector.
  Reader r(data);
  replay.frames.resize(counts.frames);
  if (std::string error = readTimes(r, replay.frames); !error.empty()) return error;
  if (std::string error = readInputs(r, replay.frames); !error.empty()) return error;
  std::string error = readFramed(r, replay.settingsChanges, counts.settingsChanges, "settings change",
                                 [](Reader& in, ReplaySettingsChange& c) { return readSettings(in, c.settings); });
  if (!error.empty()) return error;
  error = readFramed(r, replay.checkpoints, counts.checkpoints, "checkpoint",
                     [](Reader& in, ReplayCheckpoint& c) { return in.u64(c.stateHash); });
  if (!error.empty()) return error;
  // Everything in the block has to be accounted for, so leftover bytes mean that the counts and
  // the data disagree.
  if (r.left() != 0) return format("%zu bytes after the checkpoints in the frames' data", r.left());
  return {};
}

// where is a phrase for the middle of the message, such as "at the start" or "from frame 12".
// isfinite turns away infinities as well as NaN.
std::string settingsFault(const RulesSettings& settings, const char* where) {
  if (!std::isfinite(settings.sensitivity)) return format("the sensitivity %s is not a number", where);
  if (settings.snapPause < 0) return format("the snap pause %s is negative", where);
  if (settings.pictureHeight < 1) return format("the picture height %s is not positive", where);
  return {};
}

// The rules for what stands before the frames.
std::string headerFault(const Replay& replay) {
  if (replay.difficulty > 2) return format("difficulty %u is not 0, 1 or 2", unsigned{replay.difficulty});
  if (replay.start != ReplayStart::kNewGame && replay.start != ReplayStart::kTutorial)
    return format("start %u is neither a new game nor the tutorial", unsigned(replay.start));
  if (replay.seedToken.size() > Replay::kMaxSeedTokenBytes)
    return format("the seed token of %zu bytes is longer than %zu", replay.seedToken.size(),
                  Replay::kMaxSeedTokenBytes);
  return settingsFault(replay.settings, "at the start");
}

// Holds a frame to what the rules can take. Joystick codes run from 0 to 5: the negative direction
// of axis 2 is 2 * 2 + 1 = 5. Only turns within the count are looked at, so the count is tested
// first.
std::string frameFault(const ReplayFrame& frame, size_t i) {
  if (frame.ms == 0) return format("frame %zu lasts 0 ms", i);
  if (frame.input.held & ~kHeldAll)
    return format("frame %zu holds unknown actions 0x%04x", i, unsigned{frame.input.held});
  if (frame.input.joystickTurnCount > FrameInput::kMaxJoystickTurns)
    return format("frame %zu has %u joystick turns, more than %d", i, unsigned{frame.input.joystickTurnCount},
                  int{FrameInput::kMaxJoystickTurns});
  for (int32_t k = 0; k < frame.input.joystickTurnCount; ++k)
    if (frame.input.joystickTurns[k] >= kJoystickTurnCodes)
      return format("frame %zu has an unknown joystick turn %u", i, unsigned{frame.input.joystickTurns[k]});
  return {};
}

}  // namespace

// The full check, used before writing and after reading, so a replay that can be written also
// meets the rules for reading it under the same limits. It returns the first fault found, or an
// empty string.
std::string replayFault(const Replay& replay, const ReplayLimits& limits) {
  if (std::string fault = headerFault(replay); !fault.empty()) return fault;
  const size_t frames = replay.frames.size();
  if (frames > limits.maxFrames) return format("more frames than the limit (%zu > %zu)", frames, limits.maxFrames);
  for (size_t i = 0; i < frames; ++i)
    if (std::string fault = frameFault(replay.frames[i], i); !fault.empty()) return fault;
  for (size_t k = 0; k < replay.settingsChanges.size(); ++k) {
    const ReplaySettingsChange& change = replay.settingsChanges[k];
    if (k > 0 && change.frame < replay.settingsChanges[k - 1].frame)
      return format("settings changes out of order at frame %u", change.frame);
    // A change may stand at the frame count itself, a checkpoint may not, as it needs a played
    // frame. With 100 frames, a change at 100 passes and a checkpoint at 100 fails.
    if (change.frame > frames) return format("a settings change at frame %u is past the last frame", change.frame);
    const std::string where = format("from frame %u", change.frame);
    if (std::string fault = settingsFault(change.settings, where.c_str()); !fault.empty()) return fault;
  }
  for (size_t k = 0; k < replay.checkpoints.size(); ++k) {
    const ReplayCheckpoint& checkpoint = replay.checkpoints[k];
    if (k > 0 && checkpoint.frame <= replay.checkpoints[k - 1].frame)
      return format("checkpoints out of order at frame %u", checkpoint.frame);
    if (checkpoint.frame >= frames) return format("a checkpoint at frame %u is past the last frame", checkpoint.frame);
  }
  return {};
}

// Returns an empty string when the replay breaks a rule or zlib fails, so callers must test for
// that before they store the result.
std::string encodeReplay(const Replay& replay) {
  if (!replayFault(replay).empty()) return {};
  const std::string data = frameData(replay);
  // compressBound gives the worst case, so compress2 has room enough. It then sets compressedSize
  // to the real length, and the buffer is cut to that.
  uLongf compressedSize = compressBound(static_cast<uLong>(data.size()));
  std::string compressed(compressedSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(compressed.data()), &compressedSize,
                reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()), 9) != Z_OK)
    return {};
  compressed.resize(compressedSize);

  Writer w;
  w.bytes(kMagic.data(), kMagic.size());
  w.u16(kReplayFormatVersion);
  w.u32(replay.rulesVersion);
  w.u64(replay.dataHash);
  w.u64(replay.seed);
  w.u8(replay.difficulty);
  w.u8(static_cast<uint8_t>(replay.start));
  w.u32(floatBits(replay.settings.sensitivity));
  // The header stores its settings in fixed widths, unlike writeSettings, which uses varints for
  // the changes. readLayout relies on this.
  w.u32(static_cast<uint32_t>(replay.settings.snapPause));
  w.u32(static_cast<uint32_t>(replay.settings.pictureHeight));
  // Fits 16 bits because replayFault has already held the token to 1024 bytes.
  w.u16(static_cast<uint16_t>(replay.seedToken.size()));
  w.bytes(replay.seedToken.data(), replay.seedToken.size());
  w.u32(static_cast<uint32_t>(replay.frames.size()));
  w.u32(static_cast<uint32_t>(replay.settingsChanges.size()));
  w.u32(static_cast<uint32_t>(replay.checkpoints.size()));
  w.u32(static_cast<uint32_t>(data.size()));
  w.u32(static_cast<uint32_t>(compressed.size()));
  w.bytes(compressed.data(), compressed.size());
  w.u32(static_cast<uint32_t>(replay.score));
  w.u32(static_cast<uint32_t>(replay.level));
  w.u32(replay.ticks);
  // Covers every byte so far, from the magic to the claim, so it has to come last: a field written
  // after it would go unchecked and be refused as extra bytes.
  const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(w.out().data()), static_cast<uInt>(w.out().size()));
  w.u32(static_cast<uint32_t>(crc));
  return std::move(w.out());
}

namespace {

// The layout up to the checksum: every length is checked against the bytes
// there, so a cut or padded file says so before anything is inflated.
std::string readLayout(Reader& r, Replay& replay, Counts& counts, std::string_view& compressed) {
  std::string_view magic;
  if (!r.bytes(kMagic.size(), magic) || std::memcmp(magic.data(), kMagic.data(), kMagic.size()) != 0)
    return "not a Vexa replay";
  uint16_t version = 0;
  if (!r.u16(version)) return "cut off in the header";
  // Tested before the remaining fields are read, since a newer format may lay them out
  // differently. Versions from 1 up to this one go on.
  if (version > kReplayFormatVersion)
    return format("format version %u is newer than this game's %u", unsigned{version}, unsigned{kReplayFormatVersion});
  if (version == 0) return "format version 0 is not one any game wrote";
  uint8_t start = 0;
  uint32_t sensitivity = 0, snapPause = 0, pictureHeight = 0;
  uint16_t tokenSize = 0;
  if (!r.u32(replay.rulesVersion) || !r.u64(replay.dataHash) || !r.u64(replay.seed) || !r.u8(replay.difficulty) ||
      !r.u8(start) || !r.u32(sensitivity) || !r.u32(snapPause) || !r.u32(pictureHeight) || !r.u16(tokenSize))
    return "cut off in the header";
  // The byte may be neither of the two named starts. The enum's fixed underlying type can hold it,
  // and headerFault refuses it later.
  replay.start = static_cast<ReplayStart>(start);
  replay.settings.sensitivity = bitsFloat(sensitivity);
  replay.settings.snapPause = static_cast<int32_t>(snapPause);
  replay.settings.pictureHeight = static_cast<int32_t>(pictureHeight);
  if (tokenSize > Replay::kMaxSeedTokenBytes)
    return format("the seed token of %u bytes is longer than %zu", unsigned{tokenSize}, Replay::kMaxSeedTokenBytes);
  std::string_view token;
  if (!r.bytes(tokenSize, token)) return "cut off in the seed token";
  // The token is copied, while compressed stays a view into the file's bytes, which must live
  // until it is inflated.
  replay.seedToken.assign(token);
  uint32_t compressedSize = 0;
  if (!r.u32(counts.frames) || !r.u32(counts.settingsChanges) || !r.u32(counts.checkpoints) ||
      !r.u32(counts.inflatedBytes) || !r.u32(compressedSize))
    return "cut off in the header";
  if (!r.bytes(compressedSize, compressed))
    return format("cut off in the frames (%zu of %u compressed bytes)", r.left(), compressedSize);
  uint32_t score = 0, level = 0;
  if (!r.u32(score) || !r.u32(level) || !r.u32(replay.ticks)) return "cut off in the claim";
  replay.score = static_cast<int32_t>(score);
  replay.level = static_cast<int32_t>(level);
  return {};
}

}  // namespace

// The order matters: the checksum and the limits come before the inflating and the resizing, so a
// damaged or oversized file costs little. On failure error says why and replay is left unset; only
// a file that passes every stage fills it.
ReplayReadResult decodeReplay(std::string_view bytes, const ReplayLimits& limits) {
  ReplayReadResult result;
  if (bytes.size() > limits.maxFileBytes) {
    result.error = format("the file of %zu bytes is larger than the limit of %zu", bytes.size(), limits.maxFileBytes);
    return result;
  }
  Replay replay;
  Counts counts;
  std::string_view compressed;
  Reader r(bytes);
  result.error = readLayout(r, replay, counts, compressed);
  if (!result.error.empty()) return result;
  // The position before the checksum is read marks the end of the bytes it covers.
  const size_t checked = r.pos();
  uint32_t crc = 0;
  if (!r.u32(crc)) {
    result.error = "cut off in the checksum";
    return result;
  }
  if (r.left() != 0) {
    result.error = format("%zu bytes after the end of the replay", r.left());
    return result;
  }
  if (crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(checked)) != crc) {
    result.error = "checksum mismatch: the file is damaged";
    return result;
  }
  // Run ahead of the full replayFault so that a bad header is reported without inflating anything.
  result.error = headerFault(replay);
  if (!result.error.empty()) return result;
  if (counts.frames > limits.maxFrames) {
    result.error = format("more frames than the limit (%u > %zu)", counts.frames, limits.maxFrames);
    return result;
  }
  if (counts.inflatedBytes > limits.maxInflatedBytes) {
    result.error = format("the frames' data of %u bytes is more than the limit of %zu", counts.inflatedBytes,
                          limits.maxInflatedBytes);
    return result;
  }
  std::string data;
  result.error = inflateFrames(compressed, counts.inflatedBytes, data);
  // Each step runs only if the one before left no error, so the first message is the one returned.
  // The closing replayFault catches what parsing alone lets through, such as frames of 0 ms or
  // unknown held actions.
  if (result.error.empty()) result.error = readFrameData(data, counts, replay);
  if (result.error.empty()) result.error = replayFault(replay, limits);
  if (result.error.empty()) result.replay = std::move(replay);
  return result;
}
