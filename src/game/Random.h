#pragma once
// The game's own random numbers: the same draws from the same seed on every
// machine, compiler and library, which std::rand cannot promise, so a
// recorded game re-plays. One 64-bit game seed gives separate streams: the
// rules draw from one, the cosmetic effects (sign positions) from another,
// so nothing cosmetic moves a game.
//
// The generator is PCG32, pcg_setseq_64_xsh_rr_32 (64-bit state, selectable
// increment, 32-bit output), as published by M. E. O'Neill, "PCG: A Family of
// Simple Fast Space-Efficient Statistically Good Algorithms for Random Number
// Generation" (2014) and its reference code pcg-c-basic (pcg-random.org).
// A stream's state and increment are two outputs of SplitMix64 (G. Steele,
// D. Lea, C. Flood, "Fast Splittable Pseudorandom Number Generators",
// OOPSLA 2014; S. Vigna's splitmix64.c at prng.di.unimi.it), so streams of
// one seed differ in state as well as increment and never run in step.
// Changing any of this changes every recorded game: the tests pin the values.
#include <cstdint>

// One step of SplitMix64: advances state and returns the next output.
uint64_t splitMix64(uint64_t& state);

class Random {
 public:
  // Stream `stream` of `seed`: seeded from SplitMix64 outputs 2·stream + 1
  // and 2·stream + 2 of the seed.
  explicit Random(uint64_t seed = 0, uint64_t stream = 0);
  // Exactly pcg32_srandom_r(initState, initSequence) of the reference code.
  static Random fromPcgSeed(uint64_t initState, uint64_t initSequence);

  // The next 32 bits.
  uint32_t next();
  // Uniform in [0, n), unbiased (Lemire's multiply-and-reject: D. Lemire,
  // "Fast Random Integer Generation in an Interval", ACM TOMACS 29(1), 2019),
  // where next() % n would favour the low results. Usually one draw, now and
  // then two. n < 1 gives 0 and draws nothing.
  int32_t below(int32_t n);

  // Where the stream stands, for the rule state's checkpoint hash.
  uint64_t state() const { return state_; }
  bool operator==(const Random&) const = default;

 private:
  void seedPcg(uint64_t initState, uint64_t initSequence);
  uint64_t state_ = 0;
  uint64_t increment_ = 1;  // always odd
};
