#include "game/GameRules.h"

#include <cmath>

namespace {
// The pace grows with the square root of the level: the shapes' speed (distance
// per time unit), and how many share the sky at once (kShapesPerRootLevel x
// root + kShapesAtOnceBase, truncated).
constexpr float kSpeedPerRootLevel = 0.007f;
constexpr float kShapesPerRootLevel = 0.75f;
constexpr float kShapesAtOnceBase = 1.0f;
// The distance a shape flies on an outer path. The interval is the time a
// shape takes to fly 1/n of it, so about n shapes are on their way at once.
constexpr float kPathLength = 8.0f;
// The first level sends its shapes three times as often.
constexpr float kFirstLevelIntervalShare = 0.33333334f;
// A hit gives the next this share of the interval (1 / 2.3) to count in a row.
constexpr float kComboWindowShare = 0.43478262f;
}  // namespace

int32_t levelScore(int32_t n) {
  // Levels start at 0; far past the 32-bit limit (level 74) n^5 would not even fit 64 bits.
  if (n <= 0) return 0;
  if (n > 1000) return kMaxScore;
  const int64_t n64 = n;
  const int64_t n3 = n64 * n64 * n64;
  const int64_t n4 = n3 * n64;
  const int64_t n5 = n4 * n64;
  const double sum = static_cast<double>(n5) + 2.5 * static_cast<double>(n4) +
                     static_cast<double>(1.66f) * static_cast<double>(n3) +
                     static_cast<double>(0.166f) * static_cast<double>(n64);
  if (sum >= static_cast<double>(kMaxScore)) return kMaxScore;
  return static_cast<int32_t>(sum);
}

int32_t addScore32(int32_t a, int64_t b) {
  const int64_t sum = static_cast<int64_t>(a) + b;
  if (sum > kMaxScore) return kMaxScore;
  if (sum < -static_cast<int64_t>(kMaxScore) - 1) return -kMaxScore - 1;
  return static_cast<int32_t>(sum);
}

LevelPace levelPace(int32_t level) {
  LevelPace pace;
  // A correctly rounded square root: the same bits on every machine.
  const float s = std::sqrt(static_cast<float>(level < 1 ? 1 : level));
  pace.speed = kSpeedPerRootLevel * s;
  const int32_t n = static_cast<int32_t>(kShapesPerRootLevel * s + kShapesAtOnceBase);
  // The first level is three times as busy, so a new player meets shapes at once.
  const float k = level == 1 ? kFirstLevelIntervalShare : 1.0f;
  pace.interval = static_cast<int32_t>((kPathLength / static_cast<float>(n)) / pace.speed * k);
  pace.comboWindow = static_cast<float>(pace.interval) * kComboWindowShare;
  return pace;
}
