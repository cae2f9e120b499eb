#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "game/Random.h"

namespace {

TEST(Random, MatchesThePublishedReferenceOutputs) {
  // pcg32-demo of pcg-c-basic (pcg-random.org): pcg32_srandom_r(&rng, 42u, 54u),
  // then its first six outputs, as the demo prints them.
  Random pcg = Random::fromPcgSeed(42u, 54u);
  for (const uint32_t expected : {0xa15c02b7u, 0x7b47f409u, 0xba1d3330u, 0x83d2f293u, 0xbfa4784bu, 0xcbed606eu})
    EXPECT_EQ(pcg.next(), expected);
  // SplitMix64 from seed 1234567, the sequence of S. Vigna's splitmix64.c
  // (printed, for one, on Rosetta Code's "Pseudo-random numbers/Splitmix64").
  uint64_t state = 1234567;
  for (const uint64_t expected : {6457827717110365317ULL, 3203168211198807973ULL, 9817491932198370423ULL,
                                  4593380528125082431ULL, 16408922859458223821ULL})
    EXPECT_EQ(splitMix64(state), expected);
}

TEST(Random, AGameSeedGivesTheSameStreamsForEver) {
  // A recorded game holds only its seed: these pin how a seed becomes the
  // streams (computed with an independent Python transcription of the two
  // reference generators). A change here breaks every recorded game.
  struct Case {
    uint64_t seed, stream;
    uint32_t first[4];
  } cases[] = {
      {0, 0, {0x90644221u, 0x4618e85fu, 0x8f5bd9cdu, 0xaf2c0306u}},
      {0, 1, {0x39d06c4au, 0x163762f3u, 0x5ff08526u, 0x8b3a4c54u}},
      {0x0123456789ABCDEFULL, 0, {0x8e00ec7cu, 0xc1f17204u, 0xe21cdea4u, 0x40e9efdfu}},
      {0x0123456789ABCDEFULL, 1, {0x0132a594u, 0x5aa1fdc1u, 0xbb6f994du, 0x460a77e2u}},
  };
  for (const Case& c : cases) {
    Random r(c.seed, c.stream);
    for (const uint32_t expected : c.first) EXPECT_EQ(r.next(), expected) << c.seed << " stream " << c.stream;
  }
  EXPECT_EQ(Random(0x0123456789ABCDEFULL), Random(0x0123456789ABCDEFULL, 0));
}

TEST(Random, StreamsOfOneSeedAreApart) {
  // The rules' first outputs appear nowhere in the first 100000 of the
  // cosmetic stream: neither is the other shifted by some number of draws.
  Random rules(77, 0), cosmetic(77, 1);
  uint32_t run[4];
  for (uint32_t& v : run) v = rules.next();
  uint32_t window[4] = {};
  int found = -1;
  for (int i = 0; i < 100000 && found < 0; ++i) {
    window[0] = window[1];
    window[1] = window[2];
    window[2] = window[3];
    window[3] = cosmetic.next();
    if (i >= 3 && window[0] == run[0] && window[1] == run[1] && window[2] == run[2] && window[3] == run[3]) found = i;
  }
  EXPECT_EQ(found, -1);
  EXPECT_NE(Random(77, 0).next(), Random(78, 0).next());
}

TEST(Random, BelowIsUniformAndInRange) {
  struct Case {
    int32_t n;
  } cases[] = {{1}, {2}, {3}, {6}, {7}, {1000}, {0x7FFFFFFF}};
  for (const Case& c : cases) {
    Random r(2024);
    for (int i = 0; i < 10000; ++i) {
      const int32_t v = r.below(c.n);
      ASSERT_GE(v, 0) << c.n;
      ASSERT_LT(v, c.n) << c.n;
    }
  }
  // Six faces, 60000 throws: every count within 5 standard deviations (about 456) of 10000.
  Random r(99);
  int counts[6] = {};
  for (int i = 0; i < 60000; ++i) ++counts[r.below(6)];
  for (const int count : counts) EXPECT_NEAR(count, 10000, 456);
  // Not a simple modulo: a power of two takes the top bits of a draw, not the low ones.
  Random a(5), b(5);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(a.below(16), static_cast<int32_t>(b.next() >> 28));
  // Nothing to choose from draws nothing.
  Random c(5), d(5);
  EXPECT_EQ(c.below(0), 0);
  EXPECT_EQ(c.below(-3), 0);
  EXPECT_EQ(c, d);
}

TEST(Random, BelowRejectsTheSurplusOfALargeRange) {
  // With n = 3·2^29 a quarter of all products fall in the surplus, so over a
  // few hundred throws some need a second draw: the stream then runs ahead
  // of one draw per throw, and the results stay below n.
  constexpr int32_t n = 3 << 29;
  Random r(11), counter(11);
  int throws = 0;
  for (; throws < 400; ++throws) ASSERT_LT(r.below(n), n);
  int draws = 0;
  while (!(counter == r) && draws < 10000) {
    counter.next();
    ++draws;
  }
  EXPECT_GT(draws, throws);
}

}  // namespace
