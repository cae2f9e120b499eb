// Prints hashes of what the rules compute with floats and random draws:
// the game's trigonometry over a dense sweep, a million random outputs, a
// long run of quaternion turns and the player's cube played for 200000
// frames (drags, snaps, key turns). tools/rules-builds.sh
// builds it with each compiler, -O level and -march the rules must agree
// under, and fails unless every build prints the same.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "game/CubeOrientation.h"
#include "game/FloatMath.h"
#include "game/Random.h"
#include "game/Rotation.h"

namespace {

// FNV-1a over 32-bit words; every NaN counts as one value, as its payload
// is not something the rules may depend on.
struct Digest {
  uint64_t hash = 0xcbf29ce484222325ULL;
  void add(uint32_t v) { hash = (hash ^ v) * 0x100000001b3ULL; }
  void add(float v) { add(std::isnan(v) ? 0x7FC00000u : std::bit_cast<uint32_t>(v)); }
  void add(const Quaternion& q) {
    add(q.w);
    add(q.x);
    add(q.y);
    add(q.z);
  }
};

uint64_t trigonometry() {
  Digest d;
  constexpr int kSteps = 1000000;
  constexpr float kRange = 8.0f * 3.14159265f;
  for (int i = 0; i <= kSteps; ++i) {
    const float x = -kRange + 2.0f * kRange * static_cast<float>(i) / static_cast<float>(kSteps);
    d.add(fm::sin(x));
    d.add(fm::cos(x));
  }
  // Every 4093rd float bit pattern: tiny, huge, infinite and NaN arguments.
  for (uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += 4093) {
    const float x = std::bit_cast<float>(static_cast<uint32_t>(bits));
    d.add(fm::sin(x));
    d.add(fm::cos(x));
    d.add(fm::asin(x));
    d.add(fm::acos(x));
  }
  for (int i = 0; i <= kSteps; ++i) {
    const float x = -1.01f + 2.02f * static_cast<float>(i) / static_cast<float>(kSteps);
    d.add(fm::asin(x));
    d.add(fm::acos(x));
  }
  for (int i = -500; i <= 500; ++i)
    for (int j = -500; j <= 500; ++j) d.add(fm::atan2(static_cast<float>(i) * 0.013f, static_cast<float>(j) * 0.007f));
  return d.hash;
}

uint64_t randomDraws() {
  Digest d;
  Random rules(0x5EED5EED5EED5EEDULL, 0), cosmetic(0x5EED5EED5EED5EEDULL, 1);
  for (int i = 0; i < 1000000; ++i) d.add(rules.next());
  for (int i = 0; i < 100000; ++i) d.add(static_cast<uint32_t>(cosmetic.below(1 + i % 1000)));
  return d.hash;
}

// A cube turned as a player turns it: trackball drags along pointer paths,
// snaps to the nearest quarter turns by slerp, key turns, Euler round trips.
uint64_t cubeTurns() {
  Digest d;
  Random r(42);
  auto unit = [&r] { return static_cast<float>(r.below(2001) - 1000) / 1000.0f; };
  Quaternion q{};
  for (int drag = 0; drag < 20000; ++drag) {
    float x = unit(), y = unit();
    for (int step = 0; step < 5; ++step) {
      const float nx = x + unit() * 0.05f, ny = y + unit() * 0.05f;
      trackballRotate(q, x, y, nx, ny);
      x = nx;
      y = ny;
    }
    d.add(q);
    // One draw per statement: the order of a call's arguments is the compiler's choice.
    const Vec3 axis{unit(), unit(), unit()};
    const float angle = unit() * 3.14159265f;
    const Quaternion turn = quatFromAxisAngle(axis, angle);
    const Quaternion target = quatMultiply(q, turn);
    for (int k = 0; k <= 16; ++k) d.add(quatSlerp(q, target, static_cast<float>(k) / 16.0f));
    q = quatSlerp(q, target, 1.0f);
    quatNormalize(q);
    float a = 0.0f, b = 0.0f, c = 0.0f;
    quatToEuler(q, a, b, c);
    d.add(a);
    d.add(b);
    d.add(c);
    d.add(quatFromEuler(a, b, c));
  }
  return d.hash;
}

// The player's cube through a long session: drags that snap, key turns
// queued during animations, frames of uneven length.
uint64_t playerCube() {
  Digest d;
  Random r(7);
  CubeOrientation cube;
  for (int frame = 0; frame < 200000; ++frame) {
    switch (r.below(8)) {
      case 0: {
        const float x = static_cast<float>(r.below(1001)) / 1000.0f - 0.5f;
        const float y = static_cast<float>(r.below(1001)) / 1000.0f - 0.5f;
        const float dx = static_cast<float>(r.below(201) - 100) / 2000.0f;
        const float dy = static_cast<float>(r.below(201) - 100) / 2000.0f;
        cube.drag(x, y, x + dx, y + dy);
        break;
      }
      case 1:
        cube.snap();
        break;
      case 2: {
        const int32_t axis = r.below(3);
        cube.step(axis, r.below(2) == 0 ? 1.0f : -1.0f);
        break;
      }
      default:
        break;
    }
    // 1 to 4 ms frames, in time units of 20 ms.
    cube.update(static_cast<float>(1 + r.below(4)) / 20.0f);
    d.add(cube.current);
    d.add(cube.progress);
  }
  return d.hash;
}

}  // namespace

int main() {
  std::printf("trigonometry %016llx\n", static_cast<unsigned long long>(trigonometry()));
  std::printf("random       %016llx\n", static_cast<unsigned long long>(randomDraws()));
  std::printf("cube turns   %016llx\n", static_cast<unsigned long long>(cubeTurns()));
  std::printf("player cube  %016llx\n", static_cast<unsigned long long>(playerCube()));
  return 0;
}
