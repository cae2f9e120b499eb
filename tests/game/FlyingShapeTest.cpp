#include <gtest/gtest.h>

#include <cmath>

#include "game/CubeOrientation.h"
#include "game/FlyingShape.h"
#include "game/Random.h"
#include "game/ShapeGeometry.h"

namespace {

constexpr float kLevelOneSpeed = 0.007f;

// The pieces' spins: any stream will do.
Random random(7);

// One triangle, centred on the shape's origin, facing +z.
void makeTriangle(ShapeGeometry& model) {
  model.vertices = {{0.1f, 0.0f, 0.0f}, {-0.05f, 0.1f, 0.0f}, {-0.05f, -0.1f, 0.0f}};
  model.faces = {{0, 1, 2}};
}

// A tetrahedron: four pieces.
void makeTetrahedron(ShapeGeometry& model) {
  model.vertices = {{0.3f, 0.3f, 0.3f}, {-0.3f, -0.3f, 0.3f}, {-0.3f, 0.3f, -0.3f}, {0.3f, -0.3f, -0.3f}};
  model.faces = {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {1, 3, 2}};
}

// Updates until the result is no longer "flying"; returns the time units it took.
float flyUntilArrival(FlyingShape& shape, const CubeOrientation& cube, const FlightContext& context, int32_t& result,
                      float speed = kLevelOneSpeed) {
  float elapsed = 0.0f;
  result = FlyingShape::kFlying;
  while (result == FlyingShape::kFlying && elapsed < 5000.0f) {
    result = shape.update(cube, context, 1.0f, speed);
    elapsed += 1.0f;
  }
  return elapsed;
}

TEST(FlyingShape, StartsAtSevenOnPathZeroAndEightOnTheOthers) {
  for (int path = 0; path < 5; ++path) {
    const FlyingShape shape(nullptr, 3, path);
    EXPECT_EQ(shape.distance, path == 0 ? 7.0f : 8.0f) << path;
    EXPECT_EQ(shape.checkFrames, 2);
    EXPECT_FALSE(shape.aligned || shape.locked || shape.exploding);
  }
}

TEST(FlyingShape, FaceOrientationsTurnAPictureMadeFacingXOntoItsSide) {
  for (int side = 0; side < 6; ++side) {
    const Vec3 v = rotateByMatrix(Vec3{1, 0, 0}, quatToMatrix(kFaceOrientations[side]));
    EXPECT_NEAR(v.x, kFaceDirections[side].x, 1e-6f) << side;
    EXPECT_NEAR(v.y, kFaceDirections[side].y, 1e-6f) << side;
    EXPECT_NEAR(v.z, kFaceDirections[side].z, 1e-6f) << side;
  }
}

TEST(FlyingShape, ShapeSentAtARestingAlignedCubeIsAlignedAtItsSecondUpdate) {
  CubeOrientation cube;  // identity: side 4 faces +x, the direction of path 1
  FlyingShape shape(nullptr, 4, 1);
  const FlightContext context;
  shape.update(cube, context, 1.0f, kLevelOneSpeed);
  EXPECT_FALSE(shape.aligned) << "the first update has no direction yet";
  shape.update(cube, context, 1.0f, kLevelOneSpeed);
  EXPECT_TRUE(shape.aligned);

  // Not aligned: another side on that path.
  FlyingShape other(nullptr, 2, 1);
  other.update(cube, context, 1.0f, kLevelOneSpeed);
  other.update(cube, context, 1.0f, kLevelOneSpeed);
  EXPECT_FALSE(other.aligned);
}

TEST(FlyingShape, AlignmentIsRetestedOnlyWhenTheCubePulses) {
  CubeOrientation cube;
  FlyingShape shape(nullptr, 4, 1);
  const FlightContext context;
  shape.update(cube, context, 1.0f, kLevelOneSpeed);
  shape.update(cube, context, 1.0f, kLevelOneSpeed);
  ASSERT_TRUE(shape.aligned);

  cube.current = quatFromEuler(0.0f, 0.0f, 1.5707964f);  // side 4 now faces +y, without a pulse
  shape.update(cube, context, 1.0f, kLevelOneSpeed);
  EXPECT_TRUE(shape.aligned) << "no pulse, no test";
  cube.rotationPulse = 1;
  shape.update(cube, context, 1.0f, kLevelOneSpeed);
  EXPECT_FALSE(shape.aligned);
}

TEST(FlyingShape, ArrivesInAboutTwentySecondsAndTheMagnetSpeedsOnlyAnAlignedShape) {
  ShapeGeometry model;
  makeTetrahedron(model);
  const CubeOrientation cube;  // identity: side 4 faces +x along path 1, side 2 does not
  // Aligned and pulled: two plain updates, then five times the pace down to 0.5.
  const float pulledTime = 2.0f + (8.0f - 2.0f * kLevelOneSpeed - 0.5f) / (5.0f * kLevelOneSpeed);
  struct Case {
    int side;
    bool magnet;
    int32_t result;
    float time;
  } cases[] = {
      {4, false, FlyingShape::kHit, (8.0f - 0.5f) / kLevelOneSpeed},
      {4, true, FlyingShape::kHit, pulledTime},
      // Not aligned: from 8 to 1.2 at the plain pace, then it blows up as a miss.
      {2, false, FlyingShape::kMissed, (8.0f - 1.2f) / kLevelOneSpeed},
      {2, true, FlyingShape::kMissed, (8.0f - 1.2f) / kLevelOneSpeed},
  };
  for (const Case& c : cases) {
    FlyingShape shape(&model, c.side, 1);
    FlightContext context;
    context.magnet = c.magnet;
    int32_t result = 0;
    const float time = flyUntilArrival(shape, cube, context, result);
    EXPECT_EQ(result, c.result) << "side " << c.side << " magnet " << c.magnet;
    EXPECT_NEAR(time, c.time, 2.0f) << "side " << c.side << " magnet " << c.magnet;
    EXPECT_EQ(shape.locked != 0, c.result == FlyingShape::kHit);
    if (c.result == FlyingShape::kMissed) {
      EXPECT_TRUE(shape.exploding);
      EXPECT_EQ(shape.fragmentPositions.size(), 4u);
    }
  }
}

TEST(FlyingShape, LockAndHitInTheSameUpdate) {
  CubeOrientation cube;
  FlyingShape shape(nullptr, 0, 4);  // side 0 faces +z, path 4 comes along +z
  shape.update(cube, FlightContext{}, 1.0f, 0.001f);
  shape.update(cube, FlightContext{}, 1.0f, 0.001f);
  ASSERT_TRUE(shape.aligned);
  shape.distance = 1.3f;
  EXPECT_EQ(shape.update(cube, FlightContext{}, 1.0f, 0.9f), FlyingShape::kHit);
  EXPECT_TRUE(shape.locked);
  // Locked shapes sit in the cube's own frame, on their side.
  EXPECT_NEAR(shape.position.z, 0.4f, 1e-6f);
  EXPECT_EQ(shape.position.x, 0.0f);
}

TEST(FlyingShape, LockedShapeRidesItsSideWhateverTheCubeDoes) {
  CubeOrientation cube;
  FlyingShape shape(nullptr, 4, 1);
  shape.update(cube, FlightContext{}, 1.0f, 0.01f);
  shape.update(cube, FlightContext{}, 1.0f, 0.01f);
  shape.distance = 1.25f;
  EXPECT_EQ(shape.update(cube, FlightContext{}, 1.0f, 0.1f), FlyingShape::kFlying);
  ASSERT_TRUE(shape.locked);
  cube.current = quatFromEuler(1.5707964f, 0.0f, 0.0f);
  cube.rotationPulse = 1;
  EXPECT_EQ(shape.update(cube, FlightContext{}, 1.0f, 0.1f), FlyingShape::kFlying);
  EXPECT_TRUE(shape.aligned) << "a locked shape stays aligned";
  EXPECT_NEAR(shape.position.x, 1.05f, 1e-5f);
  EXPECT_EQ(shape.update(cube, FlightContext{}, 6.0f, 0.1f), FlyingShape::kHit);
}

TEST(FlyingShape, PiecesBounceOffTheCubeOnlyWithinTheirRange) {
  ShapeGeometry model;
  makeTriangle(model);
  struct Case {
    bool levelEnding;
    float startZ;
    bool bounces;
  } cases[] = {
      {false, 1.9f, true},   // within 2: still bounces
      {false, 5.0f, false},  // beyond 2: let go, it flies through
      {true, 5.0f, true},    // at a level end the range is 10
      {true, 10.5f, false},
  };
  for (const Case& c : cases) {
    CubeOrientation cube;
    FlyingShape shape(&model, 0, 4);
    shape.position = Vec3{0.0f, 0.0f, c.startZ};
    shape.explode(random);
    shape.fragmentVelocities[0] = Vec3{0.0f, 0.0f, -0.1f};  // straight at the cube
    FlightContext context;
    context.levelEnding = c.levelEnding;
    context.gameTicks = 0;  // a multiple of 5: tested every update
    // Until it has either turned back or passed through the cube's centre.
    for (int i = 0; i < 150 && shape.fragmentVelocities[0].z < 0.0f && c.startZ + shape.fragmentPositions[0].z > -1.0f;
         ++i)
      shape.update(cube, context, 1.0f, kLevelOneSpeed);
    ASSERT_TRUE(shape.hasFragments()) << c.startZ;
    EXPECT_EQ(shape.fragmentVelocities[0].z > 0.0f, c.bounces)
        << "start " << c.startZ << " level ending " << c.levelEnding;
    EXPECT_TRUE(shape.fragmentDone[0]) << "tested once, then left alone";
  }
}

TEST(FlyingShape, PiecesAreTestedAtEveryFifthUnitAlsoWhenAFramePassesIt) {
  ShapeGeometry model;
  makeTriangle(model);
  struct Case {
    int32_t gameTicks, ticksThisFrame;
    bool tested;
  } cases[] = {
      {10, 1, true},  {10, 0, true},  // on a multiple
      {6, 2, true},   {12, 3, true},  // a slow frame passed 5 or 10
      {9, 3, false},  {7, 1, false},  // none passed
      {14, 4, false}, {15, 14, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gameTicks);
    CubeOrientation cube;
    FlyingShape shape(&model, 0, 4);
    shape.position = Vec3{0.0f, 0.0f, 5.0f};  // out of range: a test lets the piece go
    shape.explode(random);
    FlightContext context;
    context.gameTicks = c.gameTicks;
    context.ticksThisFrame = c.ticksThisFrame;
    shape.update(cube, context, 1.0f, kLevelOneSpeed);
    EXPECT_EQ(shape.fragmentDone[0] != 0, c.tested) << c.ticksThisFrame;
  }
}

TEST(FlyingShape, BouncingPieceTurnsAtTheEdgeOfTheCube) {
  ShapeGeometry model;
  makeTriangle(model);
  CubeOrientation cube;
  FlyingShape shape(&model, 0, 4);
  shape.position = Vec3{0.0f, 0.0f, 1.5f};
  shape.explode(random);
  shape.fragmentVelocities[0] = Vec3{0.0f, 0.0f, -0.1f};
  float closest = 100.0f;
  for (int i = 0; i < 40; ++i) {
    shape.update(cube, FlightContext{}, 1.0f, kLevelOneSpeed);
    closest = std::fmin(closest, 1.5f + shape.fragmentPositions[0].z);
  }
  // The test looks one step ahead: the piece turns just before it would enter 0.7.
  EXPECT_GT(closest, 0.6f - 1e-4f);
  EXPECT_LT(closest, 0.8f + 1e-4f);
  EXPECT_GT(shape.fragmentVelocities[0].z, 0.0f);
}

TEST(FlyingShape, ExplodedShapeFinishesWhenItsFirstPieceIsFarOut) {
  ShapeGeometry model;
  makeTetrahedron(model);
  CubeOrientation cube;
  FlyingShape shape(&model, 1, 2);
  shape.position = Vec3{0.0f, -3.0f, 0.0f};
  shape.explode(random);
  ASSERT_EQ(shape.fragmentVelocities.size(), 4u);
  for (const Vec3& v : shape.fragmentVelocities) EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 0.2f, 1e-5f);
  shape.explode(random);  // a second call keeps the pieces
  EXPECT_EQ(shape.fragmentVelocities.size(), 4u);
  int32_t result = FlyingShape::kFlying;
  int updates = 0;
  FlightContext context;
  while (result == FlyingShape::kFlying && updates < 1000) {
    context.gameTicks = updates;
    result = shape.update(cube, context, 1.0f, kLevelOneSpeed);
    ++updates;
  }
  EXPECT_EQ(result, FlyingShape::kFinished);
  // 15 units at 0.2 per unit, give or take a bounce.
  EXPECT_GE(updates, 75);
  EXPECT_LE(updates, 200);
  EXPECT_FALSE(shape.hasFragments());
}

TEST(FlyingShape, DamagedModelsStillBreakUpAndFinish) {
  ShapeGeometry model;
  // A degenerate triangle and a corner number outside the model.
  model.vertices = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  model.faces = {{0, 1, 2}, {0, 7, -1}};
  CubeOrientation cube;
  FlyingShape shape(&model, 0, 1);
  shape.position = Vec3{4.0f, 0.0f, 0.0f};
  shape.explode(random);
  int32_t result = FlyingShape::kFlying;
  for (int i = 0; i < 1000 && result == FlyingShape::kFlying; ++i)
    result = shape.update(cube, FlightContext{}, 1.0f, kLevelOneSpeed);
  EXPECT_EQ(result, FlyingShape::kFinished);

  // No model at all: nothing to show, finished at once.
  FlyingShape bare(nullptr, 0, 1);
  bare.explode(random);
  EXPECT_EQ(bare.update(cube, FlightContext{}, 1.0f, kLevelOneSpeed), FlyingShape::kFinished);
}

}  // namespace
