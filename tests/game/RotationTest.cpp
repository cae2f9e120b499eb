/*
 * Checks quaternion, matrix and trackball maths against turns whose outcome can be worked out by
 * hand. Most checks run the same chain: Euler angles or an axis and angle become a quaternion, the
 * quaternion becomes a matrix, and the matrix turns a vector whose end position is known. Together
 * they fix the sign and order conventions, which have to agree across the whole chain. The tests
 * share only constants and comparison helpers, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "game/Rotation.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// The tolerance is absolute because many expected components are 0. The cosine of a float quarter
// turn, for instance, comes out near -4e-8 rather than 0.
void expectVec(const Vec3& v, float x, float y, float z) {
  EXPECT_NEAR(v.x, x, 1e-5f);
  EXPECT_NEAR(v.y, y, 1e-5f);
  EXPECT_NEAR(v.z, z, 1e-5f);
}

TEST(Rotation, NormalizeOfZeroIsIdentity) {
  Quaternion q{0, 0, 0, 0};
  quatNormalize(q);
  EXPECT_EQ(q.w, 1.0f);
  EXPECT_EQ(q.x, 0.0f);
  Quaternion r{2, 0, 0, 0};
  quatNormalize(r);
  EXPECT_FLOAT_EQ(r.w, 1.0f);
}

// A quarter turn in b carries +x to +z, and three quarters of a turn in c carry it to +y. Both are
// the reverse of a counter-clockwise turn in a right-handed frame, so a transposed matrix fails
// here.
TEST(Rotation, MatrixFollowsTheGlConvention) {
  struct Case {
    float a, b, c;
    Vec3 expected;
  } cases[] = {
      {0, kPi / 2, 0, {0, 0, 1}},
      {0, 0, 3 * kPi / 2, {0, 1, 0}},
      {0, 0, 0, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    const Vec3 v = rotateByMatrix(Vec3{1, 0, 0}, quatToMatrix(quatFromEuler(c.a, c.b, c.c)));
    expectVec(v, c.expected.x, c.expected.y, c.expected.z);
  }
}

TEST(Rotation, EulerRoundTrips) {
  // At the poles (b = ±90 degrees) a and c are no longer apart, and rounding
  // takes asin's argument a hair past 1 for these angles: b must still come back.
  struct Case {
    float a, b, c;
    bool pole;
  } cases[] = {
      {0.3f, -0.4f, 2.0f, false}, {-3.0f, 1.5f, -0.1f, false},  {1.0f, 0.0f, 3.1f, false},
      {0, 0, 0, false},           {0.3f, kPi / 2, -0.4f, true}, {3.1f, -kPi / 2, -0.4f, true},
  };
  for (const Case& e : cases) {
    float a, b, c;
    quatToEuler(quatFromEuler(e.a, e.b, e.c), a, b, c);
    // EXPECT_NEAR also fails on NaN, so an asin argument that slips past 1 is caught here.
    EXPECT_NEAR(b, e.b, 1e-4f) << e.a << " " << e.b << " " << e.c;
    if (e.pole) continue;
    // The inputs stay strictly inside ±pi for a and c, so the angles can be compared directly,
    // with no wrapping by a full turn.
    EXPECT_NEAR(a, e.a, 1e-4f);
    EXPECT_NEAR(c, e.c, 1e-4f);
  }
}

void expectQuat(const Quaternion& q, const Quaternion& e, const char* what) {
  EXPECT_NEAR(q.w, e.w, 1e-5f) << what;
  EXPECT_NEAR(q.x, e.x, 1e-5f) << what;
  EXPECT_NEAR(q.y, e.y, 1e-5f) << what;
  EXPECT_NEAR(q.z, e.z, 1e-5f) << what;
}

TEST(Rotation, MultiplyIsTheHamiltonProduct) {
  // Every pair of basis units, all four components: each term of the product
  // is the only one that a pair of units exercises.
  const Quaternion one{1, 0, 0, 0}, i{0, 1, 0, 0}, j{0, 0, 1, 0}, k{0, 0, 0, 1};
  const Quaternion minusOne{-1, 0, 0, 0}, minusI{0, -1, 0, 0}, minusJ{0, 0, -1, 0}, minusK{0, 0, 0, -1};
  struct Case {
    const char* what;
    Quaternion a, b, product;
  } cases[] = {
      {"1*1", one, one, one},  {"1*i", one, i, i},      {"1*j", one, j, j}, {"1*k", one, k, k},
      {"i*1", i, one, i},      {"j*1", j, one, j},      {"k*1", k, one, k}, {"i*i", i, i, minusOne},
      {"j*j", j, j, minusOne}, {"k*k", k, k, minusOne}, {"i*j", i, j, k},   {"j*i", j, i, minusK},
      {"j*k", j, k, i},        {"k*j", k, j, minusI},   {"k*i", k, i, j},   {"i*k", i, k, minusJ},
  };
  for (const Case& c : cases) {
    expectQuat(quatMultiply(c.a, c.b), c.product, c.what);
    // The left operand is also the destination, so its old components must survive until all four
    // results are known. For i*i, storing w = -1 before computing x would give x = -1 instead of
    // 0.
    Quaternion inPlace = c.a;
    quatMultiplyInPlace(inPlace, c.b);
    expectQuat(inPlace, c.product, c.what);
  }
}

TEST(Rotation, MatrixOfAProductTurnsAsOneMatrixAfterTheOther) {
  // OpenGL turns by the conjugate, so the matrix of a ⊗ b applies a's matrix first, then b's.
  const Quaternion turns[] = {
      quatFromEuler(0.3f, -1.1f, 2.0f),           quatFromEuler(-2.5f, 0.4f, 0.9f),
      quatFromAxisAngle(Vec3{1, 0, 0}, kPi / 2),  quatFromAxisAngle(Vec3{0, 1, 0}, kPi / 2),
      quatFromAxisAngle(Vec3{0, 0, 1}, -kPi / 2), quatFromAxisAngle(Vec3{1, 2, 3}, 0.7f),
  };
  const Vec3 vectors[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.3f, -0.8f, 0.5f}};
  for (const Quaternion& a : turns)
    for (const Quaternion& b : turns) {
      const Matrix4 product = quatToMatrix(quatMultiply(a, b));
      for (const Vec3& v : vectors) {
        // The inner call applies a's matrix and the outer one b's. Quarter turns about different
        // axes do not commute, so swapping the two fails.
        const Vec3 expected = rotateByMatrix(rotateByMatrix(v, quatToMatrix(a)), quatToMatrix(b));
        expectVec(rotateByMatrix(v, product), expected.x, expected.y, expected.z);
      }
    }
}

TEST(Rotation, SlerpTakesTheShortPathAndLinearWhenClose) {
  const Quaternion q = quatFromEuler(0.2f, 0.5f, -0.3f);
  // q and -q are the same rotation. The short path between them has no length, so the result stays
  // at q for every t, even at t = 1, where the end point passed in was -q.
  const Quaternion minusQ{-q.w, -q.x, -q.y, -q.z};
  for (const float t : {0.0f, 0.3f, 0.7f, 1.0f}) {
    const Quaternion r = quatSlerp(q, minusQ, t);
    EXPECT_NEAR(r.w, q.w, 1e-5f);
    EXPECT_NEAR(r.x, q.x, 1e-5f);
  }
  const Quaternion a{1, 0, 0, 0}, b{0.9999999f, 0.0001f, 0, 0};
  const Quaternion half = quatSlerp(a, b, 0.5f);
  EXPECT_FLOAT_EQ(half.x, 0.00005f);
  // A quarter turn halfway is an eighth turn.
  const Quaternion quarter = quatFromAxisAngle(Vec3{0, 0, 1}, kPi / 2);
  const Quaternion eighth = quatSlerp(Quaternion{}, quarter, 0.5f);
  // A quaternion holds the cosine of half its angle, so an eighth turn (pi / 4) has w = cos(pi /
  // 8), about 0.924.
  EXPECT_NEAR(eighth.w, std::cos(kPi / 8), 1e-5f);
}

TEST(Rotation, TrackballPoints) {
  expectVec(trackballPoint(0, 0), 0, 0, 1);
  const Vec3 edge = trackballPoint(1, 0);
  // A unit hemisphere would give z = 0 at this distance, but the expected depth is the float just
  // below one half. The comparison is exact, so reordering the arithmetic can break it by one bit.
  EXPECT_EQ(edge.z, 0.49999997f);
  EXPECT_NEAR(trackballPoint(0.6f, 0).z, 0.8f, 1e-6f);
}

TEST(Rotation, TrackballDragMakesTheFrontFaceFollowThePointer) {
  Quaternion q{};
  // A drag that ends where it started defines no axis, and must leave the identity exactly as it
  // was.
  trackballRotate(q, 0, 0, 0, 0);
  EXPECT_EQ(q.w, 1.0f);
  trackballRotate(q, 0.0f, 0.0f, 0.3f, 0.0f);
  // The side facing the viewer (+z) moves towards +x on screen.
  const Vec3 front = rotateByMatrix(Vec3{0, 0, 1}, quatToMatrix(q));
  EXPECT_GT(front.x, 0.2f);
  EXPECT_NEAR(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z, 1.0f, 1e-5f);
}

TEST(Rotation, NearlyEqualIsStrict) {
  EXPECT_TRUE(vecNearlyEqual(Vec3{1, 2, 3}, Vec3{1, 2, 3}));
  EXPECT_FALSE(vecNearlyEqual(Vec3{0, 0, 0}, Vec3{0, 0, 2e-6f}));
  EXPECT_TRUE(vecNearlyEqual(Vec3{0, 0, 0}, Vec3{0, 0, 5e-7f}));
  // A finite vector would equal itself within the tolerance, so this check relies on vecNormalize
  // giving non-finite components for a zero vector, unlike quatNormalize, which falls back to the
  // identity.
  const Vec3 nan = vecNormalize(Vec3{0, 0, 0});
  EXPECT_FALSE(vecNearlyEqual(nan, nan));
}

}  // namespace
