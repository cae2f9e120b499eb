#pragma once
// The numbers behind the game rules: level thresholds and the pace of a level.
// Shared by the rules, the benchmarks and the tests.
#include <cstdint>

// Scores are 32-bit; sums that would pass the limit stop at it.
constexpr int32_t kMaxScore = 2147483647;

// n^5 + 2.5 n^4 + 1.66 n^3 + 0.166 n, truncated; saturates at kMaxScore (from level 74 on); 0 for n <= 0.
int32_t levelScore(int32_t n);

// a + b for scores, saturating at kMaxScore (and at the lower limit for negative sums).
int32_t addScore32(int32_t a, int64_t b);

struct LevelPace {
  float speed = 0.0f;        // distance per time unit of a shape in flight
  int32_t interval = 0;      // time units between timed spawns
  float comboWindow = 0.0f;  // time units a hit adds to the combo timer
};

// The pace at level L (>= 1): faster shapes and shorter intervals as L grows.
LevelPace levelPace(int32_t level);
