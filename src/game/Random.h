#pragma once
// The game's own random numbers: PCG32 (M. E. O'Neill, "PCG: A Family of
// Simple Fast Space-Efficient Statistically Good Algorithms for Random Number
// Generation", 2014; pcg_setseq_64_xsh_rr_32), so a seed gives the same draws
// on every machine and no other code can take draws from a game's stream.
#include <cstdint>

class Random {
 public:
  // The stream `stream` of `seed`: streams of one seed are independent.
  explicit Random(uint64_t seed = 0, uint64_t stream = 0) {
    increment_ = (stream << 1u) | 1u;
    state_ = 0;
    next();
    state_ += seed;
    next();
  }

  uint32_t next() {
    const uint64_t old = state_;
    state_ = old * 6364136223846793005ull + increment_;
    const auto xorShifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
    const auto rotation = static_cast<uint32_t>(old >> 59u);
    return (xorShifted >> rotation) | (xorShifted << ((32u - rotation) & 31u));
  }

  // A draw in [0, n) for n >= 1, as `next() % n` (the slight bias of a
  // modulo is of no account for n of a few dozen).
  int32_t below(int32_t n) { return n <= 1 ? 0 : static_cast<int32_t>(next() % static_cast<uint32_t>(n)); }

  uint64_t state() const { return state_; }

 private:
  uint64_t state_ = 0;
  uint64_t increment_ = 1;
};
