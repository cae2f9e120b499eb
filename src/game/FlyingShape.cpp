#include "game/FlyingShape.h"

#include <cmath>
#include <numbers>

#include "game/CubeOrientation.h"
#include "game/Random.h"

namespace {
constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kHalfPi = kPi / 2.0f;
constexpr float kThreeHalvesPi = 3.0f * kPi / 2.0f;

constexpr float kPieceSpeed = 0.2f;
constexpr float kBounceRadius = 0.7f;  // pieces this close to the cube's centre bounce back
constexpr float kPieceRange = 2.0f;    // beyond this a piece no longer bounces
constexpr float kPieceRangeLevelEnd = 10.0f;
constexpr float kFinishedDistance = 15.0f;  // piece 0 this far out: the shape is gone
constexpr int32_t kPieceTestInterval = 5;   // game ticks between bounce tests

Vec3 scaled(const Vec3& v, float f) { return Vec3{v.x * f, v.y * f, v.z * f}; }
Vec3 added(const Vec3& a, const Vec3& b) { return Vec3{a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 subtracted(const Vec3& a, const Vec3& b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
float length(const Vec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A corner of a face; a vertex number outside the model (a damaged file) reads as the origin.
Vec3 corner(const ShapeGeometry& model, int32_t index) {
  return index >= 0 && index < static_cast<int32_t>(model.vertices.size()) ? model.vertices[static_cast<size_t>(index)]
                                                                           : Vec3{};
}

Vec3 centroidOf(const ShapeGeometry& model, const FaceIndices& f) {
  return scaled(added(added(corner(model, f.a), corner(model, f.b)), corner(model, f.c)), 1.0f / 3.0f);
}
}  // namespace

const Vec3 kFaceDirections[6] = {{0, 0, 1}, {0, 0, -1}, {0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {-1, 0, 0}};

const Quaternion kFaceOrientations[6] = {
    quatFromEuler(0.0f, kHalfPi, 0.0f),        quatFromEuler(0.0f, kThreeHalvesPi, 0.0f),
    quatFromEuler(0.0f, 0.0f, kThreeHalvesPi), quatFromEuler(0.0f, 0.0f, kHalfPi),
    quatFromEuler(0.0f, 0.0f, 0.0f),           quatFromEuler(0.0f, kPi, 0.0f),
};

const Vec3 kPathDirections[5] = {{0, 1, 0}, {1, 0, 0}, {0, -1, 0}, {-1, 0, 0}, {0, 0, 1}};

FlyingShape::FlyingShape(const ShapeGeometry* shapeGeometry, int32_t shapeFace, int32_t shapePath)
    : distance(shapePath == 0 ? 7.0f : 8.0f),
      face(shapeFace >= 0 && shapeFace < 6 ? shapeFace : 0),
      path(shapePath >= 0 && shapePath < 5 ? shapePath : 0),
      geometry(shapeGeometry) {}

int32_t FlyingShape::modelFaceCount() const { return geometry ? static_cast<int32_t>(geometry->faces.size()) : 0; }

int32_t FlyingShape::update(const CubeOrientation& cube, const FlightContext& context, float timeStep, float speed,
                            float scale) {
  if (exploding) return updateFragments(context, timeStep);
  return updateFlight(cube, context, timeStep, speed, scale);
}

int32_t FlyingShape::updateFlight(const CubeOrientation& cube, const FlightContext& context, float timeStep,
                                  float speed, float scale) {
  GameEvents* events = context.events;
  // Alignment only changes when the cube starts or stops turning, so it is
  // tested then, and in the shape's first updates.
  if (cube.rotationPulse || checkFrames > 0) {
    aligned = locked;
    if (checkFrames > 0) --checkFrames;
    if (!locked) {
      const Vec3 side = rotateByMatrix(kFaceDirections[face], quatToMatrix(cube.current));
      // At the first update the position is still the origin: no direction, not aligned.
      aligned = vecNearlyEqual(vecNormalize(position), side) ? 1 : 0;
    }
    if (aligned && events) events->push_back({GameEvent::Kind::kPlayIfFree, GameSound::kAligned});
  }

  const float step = timeStep * speed;
  if (aligned && context.magnet) {
    distance -= kMagnetFactor * step;
    if (events) events->push_back({GameEvent::Kind::kLoopIfFree, GameSound::kDrop});
  } else {
    distance -= step;
  }

  if (!locked && distance < kLockDistance * scale) {
    if (aligned)
      locked = 1;
    else
      exploding = 1;
  }

  if (locked) {
    // In the cube's own frame: the drawing turns it with the cube, so it sinks into its side.
    position = scaled(kFaceDirections[face], distance);
    orientation = kFaceOrientations[face];
  } else {
    position = scaled(kPathDirections[path], distance);
    orientation = quatMultiply(kFaceOrientations[face], cube.current);
    quatNormalize(orientation);
  }

  if (exploding) {
    if (context.random) {
      explode(*context.random);
    } else {
      Random unseeded;
      explode(unseeded);
    }
    return kMissed;
  }
  return distance <= kHitDistance * scale ? kHit : kFlying;
}

int32_t FlyingShape::updateFragments(const FlightContext& context, float timeStep) {
  const size_t count = fragmentPositions.size();
  if (count == 0) return kFinished;  // a shape without pieces has nothing left to show
  // On a multiple, or when this frame's units passed one: a slow frame must not skip a test.
  const bool testNow =
      context.gameTicks % kPieceTestInterval == 0 ||
      context.gameTicks / kPieceTestInterval != (context.gameTicks - context.ticksThisFrame) / kPieceTestInterval;
  const float range = context.levelEnding ? kPieceRangeLevelEnd : kPieceRange;
  Matrix4 m{};
  bool haveMatrix = false;
  for (size_t i = 0; i < count; ++i) {
    if (testNow && !fragmentDone[i]) {
      if (!haveMatrix) {
        m = quatToMatrix(orientation);
        haveMatrix = true;
      }
      const Vec3 centroid = centroidOf(*geometry, geometry->faces[i]);
      const Vec3 p = added(added(centroid, fragmentPositions[i]), scaled(fragmentVelocities[i], timeStep));
      const float r = length(added(rotateByMatrix(p, m), position));
      if (r > range) {
        fragmentDone[i] = 1;
      } else if (r < kBounceRadius) {
        fragmentVelocities[i] = scaled(fragmentVelocities[i], -1.0f);  // bounces off the cube
        fragmentDone[i] = 1;
      }
    }
    fragmentPositions[i] = added(fragmentPositions[i], scaled(fragmentVelocities[i], timeStep));
    fragmentOrientations[i] =
        quatSlerp(fragmentOrientations[i], quatMultiply(fragmentOrientations[i], fragmentSpins[i]), timeStep);
  }
  if (length(fragmentPositions[0]) > kFinishedDistance) {
    fragmentPositions = {};
    fragmentVelocities = {};
    fragmentOrientations = {};
    fragmentSpins = {};
    fragmentDone = {};
    return kFinished;
  }
  return kFlying;
}

void FlyingShape::explode(Random& random) {
  exploding = 1;
  if (!fragmentPositions.empty()) return;
  const size_t count = static_cast<size_t>(modelFaceCount());
  if (count == 0) return;
  fragmentPositions.assign(count, Vec3{});
  fragmentVelocities.assign(count, Vec3{});
  fragmentOrientations.assign(count, Quaternion{});
  fragmentSpins.assign(count, Quaternion{});
  fragmentDone.assign(count, 0);
  for (size_t i = 0; i < count; ++i) {
    const FaceIndices& f = geometry->faces[i];
    const Vec3 a = corner(*geometry, f.a), b = corner(*geometry, f.b), c = corner(*geometry, f.c);
    Vec3 normal = vecNormalize(vecCross(subtracted(a, b), subtracted(b, c)));
    // A degenerate triangle has no normal; its piece must still fly off, or
    // piece 0 would never leave and the shape would never finish.
    if (!finite(normal)) normal = vecNormalize(centroidOf(*geometry, f));
    if (!finite(normal)) normal = Vec3{0.0f, 1.0f, 0.0f};
    const float ax = static_cast<float>(random.below(1000)) * 0.001f;
    const float ay = static_cast<float>(random.below(1000)) * 0.001f;
    const float az = static_cast<float>(random.below(1000)) * 0.001f;
    const float angle = static_cast<float>(random.below(100)) * 0.001f;
    // An all-zero axis has no direction: that piece simply does not spin.
    Quaternion spin =
        ax == 0.0f && ay == 0.0f && az == 0.0f ? Quaternion{} : quatFromAxisAngle(Vec3{ax, ay, az}, angle);
    quatNormalize(spin);
    fragmentSpins[i] = spin;
    fragmentVelocities[i] = rotateByMatrix(scaled(normal, kPieceSpeed), quatToMatrix(spin));
  }
}
