#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

#include "game/FloatMath.h"

// The rules' own functions against the C library's long double ones (which
// are good to far below a float's last bit), in units of the float's last
// place at the true value.

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

long double ulpsOff(float got, long double exact) {
  if (std::isnan(exact)) return std::isnan(got) ? 0.0L : std::numeric_limits<long double>::infinity();
  int exponent = 0;
  std::frexp(exact, &exponent);
  // A float's last place at |exact| < 2^exponent; subnormals keep 2^-149.
  const long double ulp = std::ldexp(1.0L, std::max(exponent - 24, -149));
  return std::fabs(static_cast<long double>(got) - exact) / ulp;
}

// The worst error over the arguments, and the arguments it was at.
struct Worst {
  long double ulps = 0.0L;
  float at = 0.0f, atX = 0.0f;
  void add(float got, long double exact, float argument, float x = 0.0f) {
    const long double off = ulpsOff(got, exact);
    if (!(off <= ulps)) {
      ulps = off;
      at = argument;
      atX = x;
    }
  }
};

constexpr long double kAllowedUlps = 1.0L;

// Evenly spaced floats over [from, to] plus every float next to the ends.
std::vector<float> sweep(float from, float to, int count) {
  std::vector<float> xs;
  xs.reserve(static_cast<size_t>(count) + 2000);
  for (int i = 0; i <= count; ++i) xs.push_back(from + (to - from) * static_cast<float>(i) / static_cast<float>(count));
  float up = from, down = to;
  for (int i = 0; i < 1000; ++i) {
    xs.push_back(up);
    xs.push_back(down);
    up = std::nextafter(up, to);
    down = std::nextafter(down, from);
  }
  return xs;
}

TEST(FloatMath, SinAndCosWithinAnUlpOverTheGamesAngles) {
  // The rules turn by up to a few turns; the sweep is dense near the
  // multiples of π/2 too, where the reduction cancels the most.
  std::vector<float> xs = sweep(-8.0f * kPi, 8.0f * kPi, 2000000);
  for (int k = -16; k <= 16; ++k) {
    float x = static_cast<float>(k) * kPi / 2.0f;
    for (int i = 0; i < 200; ++i) x = std::nextafter(x, 0.0f);
    for (int i = 0; i < 400; ++i, x = std::nextafter(x, kInfinity)) xs.push_back(x);
  }
  Worst sin, cos;
  for (const float x : xs) {
    sin.add(fm::sin(x), std::sin(static_cast<long double>(x)), x);
    cos.add(fm::cos(x), std::cos(static_cast<long double>(x)), x);
  }
  EXPECT_LE(sin.ulps, kAllowedUlps) << "sin at " << sin.at;
  EXPECT_LE(cos.ulps, kAllowedUlps) << "cos at " << cos.at;
}

TEST(FloatMath, SinAndCosWithinAnUlpAtAnySize) {
  // Then every 4099th float bit pattern, tiny to huge, both signs: the
  // reduction for large angles is the one that needs 2/π to 200 bits.
  Worst sin, cos;
  // The floats nearest each multiple of π/2 up to 2^17, where the reduction
  // for the game's angles cancels the most.
  for (int k = 1; k < 83500; ++k) {
    const auto nearest = static_cast<float>(k * std::numbers::pi / 2.0);
    for (const float x : {std::nextafter(nearest, 0.0f), nearest, std::nextafter(nearest, kInfinity)}) {
      sin.add(fm::sin(x), std::sin(static_cast<long double>(x)), x);
      cos.add(fm::cos(x), std::cos(static_cast<long double>(x)), x);
    }
  }
  for (uint64_t bits = 0; bits < 0x7F800000u; bits += 4099) {
    for (const float x :
         {std::bit_cast<float>(static_cast<uint32_t>(bits)), -std::bit_cast<float>(static_cast<uint32_t>(bits))}) {
      sin.add(fm::sin(x), std::sin(static_cast<long double>(x)), x);
      cos.add(fm::cos(x), std::cos(static_cast<long double>(x)), x);
    }
  }
  EXPECT_LE(sin.ulps, kAllowedUlps) << "sin at " << sin.at;
  EXPECT_LE(cos.ulps, kAllowedUlps) << "cos at " << cos.at;
}

TEST(FloatMath, AsinAndAcosWithinAnUlpOverTheUnitRange) {
  // Dense near ±1 and 0, where acos and asin are steepest or smallest.
  std::vector<float> xs = sweep(-1.0f, 1.0f, 2000000);
  for (float x = 1e-30f; x < 1e-3f; x *= 1.001f) {
    xs.push_back(x);
    xs.push_back(-x);
  }
  for (float x = 1.0f, i = 0; i < 100000; ++i, x = std::nextafter(x, 0.0f)) {
    xs.push_back(x);
    xs.push_back(-x);
  }
  Worst asin, acos;
  for (const float x : xs) {
    asin.add(fm::asin(x), std::asin(static_cast<long double>(x)), x);
    acos.add(fm::acos(x), std::acos(static_cast<long double>(x)), x);
  }
  EXPECT_LE(asin.ulps, kAllowedUlps) << "asin at " << asin.at;
  EXPECT_LE(acos.ulps, kAllowedUlps) << "acos at " << acos.at;
}

TEST(FloatMath, Atan2WithinAnUlpAllRoundTheCircle) {
  // Points on circles of many sizes, plus a grid through the axes.
  Worst worst;
  auto check = [&worst](float y, float x) {
    worst.add(fm::atan2(y, x), std::atan2(static_cast<long double>(y), static_cast<long double>(x)), y, x);
  };
  for (const float radius : {1e-30f, 1e-6f, 0.5f, 1.0f, 3.0f, 1e6f, 1e30f})
    for (int i = 0; i < 200000; ++i) {
      const double angle = 2.0 * std::numbers::pi * i / 200000.0;
      check(radius * static_cast<float>(std::sin(angle)), radius * static_cast<float>(std::cos(angle)));
    }
  for (int i = -300; i <= 300; ++i)
    for (int j = -300; j <= 300; ++j) check(static_cast<float>(i) / 64.0f, static_cast<float>(j) / 128.0f);
  EXPECT_LE(worst.ulps, kAllowedUlps) << "atan2 at y " << worst.at << ", x " << worst.atX;
}

TEST(FloatMath, SpecialValues) {
  struct Case {
    const char* what;
    float got, expected;
  } cases[] = {
      {"sin 0", fm::sin(0.0f), 0.0f},
      {"sin -0", fm::sin(-0.0f), -0.0f},
      {"cos 0", fm::cos(0.0f), 1.0f},
      {"cos -0", fm::cos(-0.0f), 1.0f},
      {"sin π/2", fm::sin(kPi / 2.0f), 1.0f},
      {"cos π", fm::cos(kPi), -1.0f},
      {"asin 0", fm::asin(0.0f), 0.0f},
      {"asin -0", fm::asin(-0.0f), -0.0f},
      {"asin 1", fm::asin(1.0f), kPi / 2.0f},
      {"asin -1", fm::asin(-1.0f), -kPi / 2.0f},
      {"acos 1", fm::acos(1.0f), 0.0f},
      {"acos -1", fm::acos(-1.0f), kPi},
      {"acos 0", fm::acos(0.0f), kPi / 2.0f},
      {"acos -0", fm::acos(-0.0f), kPi / 2.0f},
      // A cosine rounded a hair past ±1 is taken as ±1.
      {"asin 1+", fm::asin(1.0000001f), kPi / 2.0f},
      {"acos 1+", fm::acos(1.0000001f), 0.0f},
      {"acos -1-", fm::acos(-1.0000001f), kPi},
      {"atan2 0, 0", fm::atan2(0.0f, 0.0f), 0.0f},
      {"atan2 -0, 0", fm::atan2(-0.0f, 0.0f), -0.0f},
      {"atan2 0, -0", fm::atan2(0.0f, -0.0f), kPi},
      {"atan2 -0, -0", fm::atan2(-0.0f, -0.0f), -kPi},
      {"atan2 0, -1", fm::atan2(0.0f, -1.0f), kPi},
      {"atan2 -0, -1", fm::atan2(-0.0f, -1.0f), -kPi},
      {"atan2 1, 0", fm::atan2(1.0f, 0.0f), kPi / 2.0f},
      {"atan2 -1, -0", fm::atan2(-1.0f, -0.0f), -kPi / 2.0f},
      {"atan2 1, 1", fm::atan2(1.0f, 1.0f), kPi / 4.0f},
      {"atan2 -1, -1", fm::atan2(-1.0f, -1.0f), -3.0f * kPi / 4.0f},
      {"atan2 1, inf", fm::atan2(1.0f, kInfinity), 0.0f},
      {"atan2 1, -inf", fm::atan2(1.0f, -kInfinity), kPi},
      {"atan2 inf, 5", fm::atan2(kInfinity, 5.0f), kPi / 2.0f},
      {"atan2 -inf, -inf", fm::atan2(-kInfinity, -kInfinity), -3.0f * kPi / 4.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::bit_cast<uint32_t>(c.got), std::bit_cast<uint32_t>(c.expected))
        << c.what << ": " << c.got << " instead of " << c.expected;
  }
  for (const float bad : {kNaN, -kNaN}) {
    EXPECT_TRUE(std::isnan(fm::sin(bad)));
    EXPECT_TRUE(std::isnan(fm::cos(bad)));
    EXPECT_TRUE(std::isnan(fm::asin(bad)));
    EXPECT_TRUE(std::isnan(fm::acos(bad)));
    EXPECT_TRUE(std::isnan(fm::atan2(bad, 1.0f)));
    EXPECT_TRUE(std::isnan(fm::atan2(1.0f, bad)));
  }
  for (const float infinite : {kInfinity, -kInfinity}) {
    EXPECT_TRUE(std::isnan(fm::sin(infinite)));
    EXPECT_TRUE(std::isnan(fm::cos(infinite)));
  }
}

}  // namespace
