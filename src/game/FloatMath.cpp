#include "game/FloatMath.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

// Everything is computed in double from float arguments, so the few rounding
// errors of a polynomial stay far below a float's last bit and only the final
// conversion rounds visibly. Every constant is a literal the compiler rounds
// the same way everywhere; every step is an IEEE operation or sqrt, which are
// correctly rounded, so the result depends on nothing but the argument.

namespace {

__extension__ using Uint128 = unsigned __int128;

constexpr double kPi = 3.141592653589793238462643;
constexpr double kHalfPi = 1.570796326794896619231322;
constexpr double kSixthPi = 0.5235987755982988730771072;
constexpr double kQuarterPi = 0.7853981633974483096156608;
constexpr double kSqrt3 = 1.732050807568877293527446;
// tan(π/12) = 2 - √3: above it atan reduces by π/6.
constexpr double kTanTwelfthPi = 0.2679491924311227064725537;

// The binary digits of 2/π after the point, 32 to a word, preceded by four
// words of zeros (the digits before the point and the ones a small argument
// shifts into them). 256 digits reach the largest float's reduction with
// more than 100 to spare.
constexpr uint32_t kTwoOverPiBits[12] = {0,          0,          0,          0,          0xA2F9836E, 0x4E441529,
                                         0xFC2757D1, 0xF534DDC0, 0xDB629599, 0x3C439041, 0xFE5163AB, 0xDEBBC561};

double powerOfTwo(int exponent) { return std::bit_cast<double>(static_cast<uint64_t>(1023 + exponent) << 52); }

// The reduction of any finite |x| ≥ π/4: x = (4k + quadrant)·π/2 + result,
// |result| ≤ π/4, exact to about 2^-100 of a quarter turn for any float.
// It is Payne and Hanek's method in integers: x = m·2^e with m an integer of
// 24 bits, and x·2/π mod 4 needs only the digits of 2/π from 2^(1-e) to
// about 2^-(e+126); the product of m with those is done in 128-bit fixed
// point, where the wrap-around drops the whole multiples of 4.
double reduceQuarterTurns(float magnitude, int& quadrant) {
  const auto bits = std::bit_cast<uint32_t>(magnitude);
  const auto mantissa = (bits & 0x7FFFFFu) | 0x800000u;
  const int exponent = static_cast<int>(bits >> 23) - 150;  // magnitude = mantissa·2^exponent
  // Digits 2^-(exponent-1) ... 2^-(exponent+126) of 2/π, as a 128-bit integer:
  // 2/π·2^exponent mod 4 with 126 bits after the point.
  const int first = exponent + 126;  // bit index into kTwoOverPiBits, ≥ 102 here
  const int word = first / 32, shift = first % 32;
  Uint128 digits = 0;
  for (int i = 0; i < 4; ++i) {
    uint32_t w = kTwoOverPiBits[word + i] << shift;
    if (shift != 0) w |= kTwoOverPiBits[word + i + 1] >> (32 - shift);
    digits = (digits << 32) | w;
  }
  // x·2/π mod 4, 2 bits before the point and 126 after; rounded to the
  // nearest quarter turn, the rest in [-1/2, 1/2) of a quarter turn.
  const Uint128 product = digits * mantissa;
  const Uint128 half = Uint128{1} << 125;
  const Uint128 shifted = product + half;
  quadrant = static_cast<int>(shifted >> 126);
  const Uint128 rest = shifted & ((Uint128{1} << 126) - 1);
  const bool negative = rest < half;
  const Uint128 size = negative ? half - rest : rest - half;
  if (size == 0) return 0.0;
  const auto high = static_cast<uint64_t>(size >> 64);
  const auto low = static_cast<uint64_t>(size);
  const int leading = high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(low);
  const Uint128 normalised = size << leading;
  // The top 53 bits are exact in a double; the ones below are far under a float's precision.
  const auto top = static_cast<uint64_t>(normalised >> 75);
  const double turns = static_cast<double>(top) * powerOfTwo(-51 - leading);
  return (negative ? -turns : turns) * kHalfPi;
}

// Cody and Waite's reduction, for the angles the game turns by: below 2^17
// the quadrant k has at most 17 bits, so k times each of the first two parts
// of π/2 (33 bits each) is exact, and so is x minus the first product.
constexpr float kCodyWaiteLimit = 131072.0f;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
constexpr double kHalfPiHigh = 0x1.921fb544p+0;
constexpr double kHalfPiMiddle = 0x1.0b4611a6p-34;
constexpr double kHalfPiLow = 0x1.3198a2e037073p-69;  // π/2 minus the two above, rounded

double reduceModerate(float magnitude, int& quadrant) {
  const double x = magnitude;
  // The nearest quarter turn (floor is exact everywhere).
  const double k = std::floor(x * kTwoOverPi + 0.5);
  quadrant = static_cast<int>(k);
  return ((x - k * kHalfPiHigh) - k * kHalfPiMiddle) - k * kHalfPiLow;
}

// Taylor polynomials on [-π/4, π/4] (a reduced angle may pass π/4 by a
// rounding); the first term left out is below 2^-44 of the result, far under
// the float's 2^-24.
double sinKernel(double x) {
  const double z = x * x;
  const double p =
      -1.0 / 6.0 + z * (1.0 / 120.0 + z * (-1.0 / 5040.0 +
                                           z * (1.0 / 362880.0 + z * (-1.0 / 39916800.0 + z * (1.0 / 6227020800.0)))));
  return x + x * z * p;
}

double cosKernel(double x) {
  const double z = x * x;
  const double p =
      1.0 / 24.0 +
      z * (-1.0 / 720.0 +
           z * (1.0 / 40320.0 + z * (-1.0 / 3628800.0 + z * (1.0 / 479001600.0 + z * (-1.0 / 87178291200.0)))));
  return 1.0 - 0.5 * z + z * z * p;
}

// sin (cosine = false) or cos of x.
float sinOrCos(float x, bool cosine) {
  if (!std::isfinite(x)) return std::isnan(x) ? x : std::numeric_limits<float>::quiet_NaN();
  const float magnitude = std::fabs(x);
  int quadrant = 0;
  double r = magnitude;
  if (magnitude >= kCodyWaiteLimit)
    r = reduceQuarterTurns(magnitude, quadrant);
  else if (r > kQuarterPi)
    r = reduceModerate(magnitude, quadrant);
  // sin is odd, cos even; cos(r + π/2) = -sin(r), sin(r + π/2) = cos(r).
  if (cosine) quadrant += 1;
  double result = (quadrant & 1) != 0 ? cosKernel(r) : sinKernel(r);
  if ((quadrant & 2) != 0) result = -result;
  if (!cosine && std::signbit(x)) result = -result;
  return static_cast<float>(result);
}

// atan(n/d) for 0 ≤ n ≤ d, d > 0, with one division: by
// atan(t) = π/6 + atan((√3·t - 1)/(√3 + t)) the series runs on
// |u| ≤ tan(π/12), where its first term left out (u^25/25) is below 2^-50
// of the result.
double atanOfRatio(double n, double d) {
  double base = 0.0, t = 0.0;
  if (n > kTanTwelfthPi * d) {
    base = kSixthPi;
    t = (kSqrt3 * n - d) / (kSqrt3 * d + n);
  } else {
    t = n / d;
  }
  // 1/21, -1/19, ..., -1/3: the coefficients from the innermost out.
  constexpr double kCoefficients[] = {1.0 / 21.0,  -1.0 / 19.0, 1.0 / 17.0, -1.0 / 15.0, 1.0 / 13.0,
                                      -1.0 / 11.0, 1.0 / 9.0,   -1.0 / 7.0, 1.0 / 5.0,   -1.0 / 3.0};
  const double z = t * t;
  double p = -1.0 / 23.0;
  for (const double c : kCoefficients) p = c + z * p;
  return base + (t + t * z * p);
}

// atan2 in double for finite, not both zero arguments of float range.
double atan2Finite(double y, double x) {
  const double ay = std::fabs(y), ax = std::fabs(x);
  double angle = ay <= ax ? atanOfRatio(ay, ax) : kHalfPi - atanOfRatio(ax, ay);
  if (x < 0.0) angle = kPi - angle;
  return std::signbit(y) ? -angle : angle;
}

double clampUnit(float x) { return x > 1.0f ? 1.0 : x < -1.0f ? -1.0 : static_cast<double>(x); }

}  // namespace

namespace fm {

float sin(float x) { return sinOrCos(x, false); }

float cos(float x) { return sinOrCos(x, true); }

float asin(float x) {
  if (std::isnan(x)) return x;
  const double s = clampUnit(x);
  // 1 - s and 1 + s are exact in double; their product rounds once.
  return static_cast<float>(atan2Finite(s, std::sqrt((1.0 - s) * (1.0 + s))));
}

float acos(float x) {
  if (std::isnan(x)) return x;
  const double c = clampUnit(x);
  return static_cast<float>(atan2Finite(std::sqrt((1.0 - c) * (1.0 + c)), c));
}

float atan2(float y, float x) {
  if (std::isnan(x) || std::isnan(y)) return x + y;
  const bool yInfinite = std::isinf(y), xInfinite = std::isinf(x);
  if (y == 0.0f || yInfinite || x == 0.0f || xInfinite) {
    // C's special cases: the angle of the nearest axis or diagonal, with
    // the signs that the limit from each side gives.
    double angle = 0.0;
    if (yInfinite && xInfinite)
      angle = std::signbit(x) ? 3.0 * kQuarterPi : kQuarterPi;
    else if (yInfinite || x == 0.0f)
      angle = y == 0.0f ? (std::signbit(x) ? kPi : 0.0) : kHalfPi;
    else if (y == 0.0f || xInfinite)
      angle = std::signbit(x) ? kPi : 0.0;
    return static_cast<float>(std::signbit(y) ? -angle : angle);
  }
  return static_cast<float>(atan2Finite(y, x));
}

}  // namespace fm
