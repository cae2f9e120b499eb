#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "game/CubeOrientation.h"

namespace {

constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0f;

// Runs whole frames of one time unit until the animation has ended (at most `limit` frames).
int framesUntilRest(CubeOrientation& cube, int limit = 100) {
  for (int frame = 1; frame <= limit; ++frame) {
    cube.update(1.0f);
    if (!cube.isMoving()) return frame;
  }
  return -1;
}

float dot(const Quaternion& a, const Quaternion& b) { return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z; }

// The same rotation, whichever sign the quaternion carries.
void expectSameRotation(const Quaternion& a, const Quaternion& b) {
  EXPECT_NEAR(std::fabs(dot(a, b)), 1.0f, 1e-5f) << "(" << a.w << ", " << a.x << ", " << a.y << ", " << a.z << ") vs ("
                                                 << b.w << ", " << b.x << ", " << b.y << ", " << b.z << ")";
}

// Drags from the centre of the trackball along x far enough to turn the
// cube by `angle` about y, then releases.
void dragAboutY(CubeOrientation& cube, float angle) {
  // On the sphere part of the trackball, a point at x = sin(angle) is turned by `angle` from the centre.
  cube.drag(0.0f, 0.0f, std::sin(angle), 0.0f);
}

// The 24 orientations in which every side faces along an axis, found as the
// distinct ones among all quarter-turn Euler angles.
std::vector<Quaternion> restOrientations() {
  std::vector<Quaternion> rest;
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b)
      for (int c = 0; c < 4; ++c) {
        const Quaternion q = quatFromEuler(static_cast<float>(a) * kHalfPi, static_cast<float>(b) * kHalfPi,
                                           static_cast<float>(c) * kHalfPi);
        bool known = false;
        for (const Quaternion& r : rest) known = known || std::fabs(dot(q, r)) > 0.999f;
        if (!known) rest.push_back(q);
      }
  return rest;
}

// q turned by `angle` about `axis` (in the cube's own frame).
Quaternion turned(const Quaternion& q, Vec3 axis, float angle) {
  Quaternion r = quatMultiply(q, quatFromAxisAngle(axis, angle));
  quatNormalize(r);
  return r;
}

// The snap target of a drag that left the cube at `at`.
Quaternion snapTarget(const Quaternion& at) {
  CubeOrientation cube;
  cube.dragging = 1;
  cube.dragBase = at;
  cube.snap();
  EXPECT_TRUE(cube.animating);
  return cube.animTarget;
}

TEST(CubeOrientation, SnapGoesToTheNearestRestOrientationWithHalvesAwayFromIt) {
  const Vec3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1}, diagonal{1, 1, 1};
  // With b = ±90 degrees the cube looks along a pole of the Euler angles.
  const Quaternion pole = quatFromEuler(0.0f, kHalfPi, 0.0f);
  const Quaternion otherPole = quatFromEuler(kHalfPi, -kHalfPi, 0.0f);
  struct Case {
    Quaternion rest;
    Vec3 axis;
    float angle;  // turned away from rest by this much before the snap
    Quaternion expected;
  } cases[] = {
      {Quaternion{}, y, 0.7853982f, quatFromEuler(0.0f, kHalfPi, 0.0f)},    // exactly 45 degrees goes on
      {Quaternion{}, y, -0.7853982f, quatFromEuler(0.0f, -kHalfPi, 0.0f)},  // and so does -45
      {Quaternion{}, y, 0.70f, Quaternion{}},
      {Quaternion{}, y, 1.0f, quatFromEuler(0.0f, kHalfPi, 0.0f)},
      {Quaternion{}, y, -1.2f, quatFromEuler(0.0f, -kHalfPi, 0.0f)},
      {Quaternion{}, diagonal, 0.9f, Quaternion{}},                             // 52 degrees off a face axis
      {Quaternion{}, diagonal, 1.2f, quatFromAxisAngle(diagonal, 2.0943952f)},  // past half a third turn
      {pole, x, 0.05f, pole},
      {pole, x, -0.69f, pole},
      {pole, z, 0.69f, pole},
      {pole, diagonal, -0.69f, pole},
      {pole, x, 1.0f, turned(pole, x, kHalfPi)},
      {otherPole, y, 0.4f, otherPole},
      {otherPole, z, -0.69f, otherPole},
      {otherPole, Vec3{1, -1, 0}, 0.6f, otherPole},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "turned by " << c.angle << " about (" << c.axis.x << ", " << c.axis.y << ", "
                                    << c.axis.z << ")");
    expectSameRotation(snapTarget(turned(c.rest, c.axis, c.angle)), c.expected);
  }
}

TEST(CubeOrientation, RandomSmallDragsFromEveryRestOrientationSnapBack) {
  const std::vector<Quaternion> rest = restOrientations();
  ASSERT_EQ(rest.size(), 24u);
  std::mt19937 random(1218);
  std::uniform_real_distribution<float> start(-1.2f, 1.2f), move(-0.35f, 0.35f);
  std::uniform_int_distribution<int> moves(1, 5);
  const float limit = 40.0f * kHalfPi / 90.0f;
  for (const Quaternion& orientation : rest) {
    for (int drag = 0; drag < 300; ++drag) {
      // A drag of a few pointer samples, anywhere on the trackball, that ends
      // at most 40 degrees from where it began.
      CubeOrientation cube;
      cube.current = orientation;
      float px = start(random), py = start(random);
      for (int i = moves(random); i > 0; --i) {
        const float nx = px + move(random), ny = py + move(random);
        cube.drag(px, py, nx, ny);
        px = nx;
        py = ny;
      }
      const float turn = 2.0f * std::acos(std::fmin(1.0f, std::fabs(dot(cube.current, orientation))));
      if (turn > limit) continue;
      cube.snap();
      const float back = std::fabs(dot(cube.animTarget, orientation));
      ASSERT_NEAR(back, 1.0f, 1e-5f) << "a drag of " << turn * 90.0f / kHalfPi << " degrees from (" << orientation.w
                                     << ", " << orientation.x << ", " << orientation.y << ", " << orientation.z
                                     << ") snapped elsewhere";
    }
  }
}

TEST(CubeOrientation, SnapWithoutADragDoesNothing) {
  CubeOrientation cube;
  cube.snap();
  EXPECT_FALSE(cube.isMoving());
}

TEST(CubeOrientation, SnapOntoTheSameOrientationStillAnimatesAndPulses) {
  CubeOrientation cube;
  cube.drag(0.0f, 0.0f, 0.0f, 0.0f);  // no movement: the cube stays at the identity
  cube.update(1.0f);                  // the drag's start pulse
  EXPECT_TRUE(cube.rotationPulse);
  cube.snap();
  int frames = 0;
  bool pulsed = false;
  while (cube.isMoving() && frames < 100) {
    cube.update(1.0f);
    ++frames;
    pulsed = cube.rotationPulse != 0;
    if (cube.isMoving()) {
      EXPECT_FALSE(cube.rotationPulse);
    }
  }
  // 12.5 time units reach the end (13 frames of one unit), then the frame that ends it.
  EXPECT_EQ(frames, 14);
  EXPECT_TRUE(pulsed);
  expectSameRotation(cube.current, Quaternion{});
}

TEST(CubeOrientation, DraggedCubeRestsOnAQuarterTurnAfterRelease) {
  CubeOrientation cube;
  dragAboutY(cube, 1.2f);
  EXPECT_TRUE(cube.isMoving());
  cube.snap();
  ASSERT_GT(framesUntilRest(cube), 0);
  // Every side of a resting cube faces along an axis.
  const Matrix4 m = quatToMatrix(cube.current);
  for (const Vec3& axis : {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}) {
    const Vec3 v = rotateByMatrix(axis, m);
    const float largest = std::fmax(std::fabs(v.x), std::fmax(std::fabs(v.y), std::fabs(v.z)));
    EXPECT_NEAR(largest, 1.0f, 1e-6f);
  }
}

TEST(CubeOrientation, StepTurnsAQuarterAboutItsAxisIn250Ms) {
  struct Case {
    int axis;
    float direction;
    Quaternion expected;
  } cases[] = {
      {0, 1.0f, quatFromAxisAngle(Vec3{1, 0, 0}, kHalfPi)},
      {1, -1.0f, quatFromAxisAngle(Vec3{0, 1, 0}, -kHalfPi)},
      {2, 1.0f, quatFromAxisAngle(Vec3{0, 0, -1}, kHalfPi)},
  };
  for (const Case& c : cases) {
    CubeOrientation cube;
    cube.step(c.axis, c.direction);
    cube.update(1.0f);
    EXPECT_TRUE(cube.rotationPulse) << "a step pulses when it begins";
    // 12.5 units of progress, then one more update ends it.
    int frames = 1;
    while (cube.isMoving() && frames < 100) {
      cube.update(1.0f);
      ++frames;
    }
    EXPECT_EQ(frames, 14);
    EXPECT_TRUE(cube.rotationPulse);
    expectSameRotation(cube.current, c.expected);
  }
}

TEST(CubeOrientation, HeldStepKeyRequeuesOnlyWhenThePendingTurnHasDecayedToAQuarter) {
  CubeOrientation cube;
  cube.step(1, 1.0f);
  float elapsed = 0.0f;
  // Held key: try to queue again every half unit.
  while (cube.stepQueue[1] <= 1.0f + 1e-6f && elapsed < 20.0f) {
    cube.update(0.5f);
    elapsed += 0.5f;
    cube.step(1, 1.0f);
  }
  // Pending 1 decays by 0.08 per unit: it reaches 0.25 after 9.375 units (187.5 ms).
  EXPECT_NEAR(elapsed, 9.5f, 0.01f);
  EXPECT_NEAR(cube.stepQueue[1], 1.0f + 0.24f, 1e-4f);
  ASSERT_GT(framesUntilRest(cube), 0);
  expectSameRotation(cube.current, quatFromAxisAngle(Vec3{0, 1, 0}, 2.0f * kHalfPi));
}

TEST(CubeOrientation, OppositeStepIsAcceptedAtOnceAndTurnsBack) {
  CubeOrientation cube;
  cube.step(0, 1.0f);
  cube.update(1.0f);
  cube.update(1.0f);
  cube.step(0, -1.0f);
  EXPECT_NEAR(cube.stepQueue[0], 0.84f - 1.0f, 1e-5f);
  ASSERT_GT(framesUntilRest(cube), 0);
  expectSameRotation(cube.current, Quaternion{});
}

TEST(CubeOrientation, StepsOnTwoAxesCombine) {
  CubeOrientation cube;
  cube.step(0, 1.0f);
  cube.update(1.0f);
  cube.step(1, 1.0f);
  ASSERT_GT(framesUntilRest(cube), 0);
  // A quarter about x, then a quarter about y in the cube's own frame: the
  // third of a turn about the diagonal (1, 1, 1).
  expectSameRotation(cube.current, Quaternion{0.5f, 0.5f, 0.5f, 0.5f});
  // The sides go round the diagonal: +x onto +z, +y onto +x, +z onto +y (as OpenGL draws them).
  const Matrix4 m = quatToMatrix(cube.current);
  const Vec3 sides[][2] = {{{1, 0, 0}, {0, 0, 1}}, {{0, 1, 0}, {1, 0, 0}}, {{0, 0, 1}, {0, 1, 0}}};
  for (const auto& side : sides) {
    const Vec3 v = rotateByMatrix(side[0], m);
    EXPECT_NEAR(v.x, side[1].x, 1e-5f);
    EXPECT_NEAR(v.y, side[1].y, 1e-5f);
    EXPECT_NEAR(v.z, side[1].z, 1e-5f);
  }
}

TEST(CubeOrientation, StepsDuringADragOrSnapAreIgnoredAndDragsDuringAStepToo) {
  CubeOrientation dragged;
  dragAboutY(dragged, 0.3f);
  dragged.step(0, 1.0f);
  EXPECT_EQ(dragged.stepQueue[0], 0.0f);
  dragged.snap();
  dragged.update(1.0f);
  dragged.step(0, 1.0f);
  EXPECT_EQ(dragged.stepQueue[0], 0.0f);
  ASSERT_GT(framesUntilRest(dragged), 0);
  expectSameRotation(dragged.current, Quaternion{});  // 0.3 rad snaps back to rest

  CubeOrientation stepping;
  stepping.step(2, 1.0f);
  stepping.update(1.0f);
  const Quaternion before = stepping.current;
  stepping.drag(0.0f, 0.0f, 0.5f, 0.0f);
  EXPECT_FALSE(stepping.dragging);
  expectSameRotation(stepping.current, before);
}

TEST(CubeOrientation, DragDuringItsSnapCancelsTheSnapAndDragsOnFromWhatIsShown) {
  CubeOrientation cube;
  dragAboutY(cube, 1.0f);
  cube.snap();
  for (int i = 0; i < 5; ++i) cube.update(1.0f);
  const Quaternion shown = cube.current;
  cube.drag(0.0f, 0.0f, 0.0f, 0.0f);
  EXPECT_TRUE(cube.dragging);
  EXPECT_FALSE(cube.animating);
  EXPECT_TRUE(cube.rotationStarted);
  expectSameRotation(cube.current, shown);
}

}  // namespace
