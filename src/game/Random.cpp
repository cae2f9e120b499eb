#include "game/Random.h"

namespace {
constexpr uint64_t kGoldenGamma = 0x9E3779B97F4A7C15ULL;
constexpr uint64_t kPcgMultiplier = 6364136223846793005ULL;
}  // namespace

uint64_t splitMix64(uint64_t& state) {
  state += kGoldenGamma;
  uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

Random::Random(uint64_t seed, uint64_t stream) {
  // SplitMix64's state is a counter: jumping it lands on the stream's pair.
  uint64_t mixer = seed + 2 * stream * kGoldenGamma;
  const uint64_t initState = splitMix64(mixer);
  const uint64_t initSequence = splitMix64(mixer);
  seedPcg(initState, initSequence);
}

Random Random::fromPcgSeed(uint64_t initState, uint64_t initSequence) {
  Random r;
  r.seedPcg(initState, initSequence);
  return r;
}

void Random::seedPcg(uint64_t initState, uint64_t initSequence) {
  state_ = 0;
  increment_ = (initSequence << 1) | 1;
  next();
  state_ += initState;
  next();
}

uint32_t Random::next() {
  const uint64_t old = state_;
  state_ = old * kPcgMultiplier + increment_;
  const auto xorShifted = static_cast<uint32_t>(((old >> 18) ^ old) >> 27);
  const auto rotation = static_cast<uint32_t>(old >> 59);
  return (xorShifted >> rotation) | (xorShifted << ((32 - rotation) & 31));
}

int32_t Random::below(int32_t n) {
  if (n < 1) return 0;
  const auto range = static_cast<uint32_t>(n);
  uint64_t product = uint64_t{next()} * range;
  auto low = static_cast<uint32_t>(product);
  if (low < range) {
    // 2^32 mod range: the products whose low half falls below it are the
    // surplus that would make some results likelier; draw again.
    const uint32_t threshold = (0u - range) % range;
    while (low < threshold) {
      product = uint64_t{next()} * range;
      low = static_cast<uint32_t>(product);
    }
  }
  return static_cast<int32_t>(product >> 32);
}
