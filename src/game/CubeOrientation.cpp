#include "game/CubeOrientation.h"

#include <cmath>
#include <numbers>

namespace {
constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0f;
constexpr float kHalfRoot2 = 0.70710677f;

const Vec3 kStepAxes[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, -1.0f}};

// The 24 orientations in which every side faces along an axis, one
// quaternion each (q and -q are the same orientation): the identity, half
// turns about the three axes, quarter turns about them, half turns about the
// six edge diagonals and third turns about the four body diagonals.
struct RestOrientations {
  Quaternion q[24];
  RestOrientations() {
    int n = 0;
    q[n++] = Quaternion{1.0f, 0.0f, 0.0f, 0.0f};
    for (int axis = 0; axis < 3; ++axis) {
      float half[4] = {};
      half[1 + axis] = 1.0f;
      q[n++] = Quaternion{half[0], half[1], half[2], half[3]};
      for (int turn = 0; turn < 2; ++turn) {
        const float sign = turn == 0 ? 1.0f : -1.0f;
        float quarter[4] = {kHalfRoot2};
        quarter[1 + axis] = sign * kHalfRoot2;
        q[n++] = Quaternion{quarter[0], quarter[1], quarter[2], quarter[3]};
        float edge[4] = {};
        edge[1 + axis] = kHalfRoot2;
        edge[1 + (axis + 1) % 3] = sign * kHalfRoot2;
        q[n++] = Quaternion{edge[0], edge[1], edge[2], edge[3]};
      }
    }
    for (int signs = 0; signs < 8; ++signs)
      q[n++] = Quaternion{0.5f, signs & 1 ? -0.5f : 0.5f, signs & 2 ? -0.5f : 0.5f, signs & 4 ? -0.5f : 0.5f};
  }
};

float dot(const Quaternion& a, const Quaternion& b) { return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z; }

// The rest orientation nearest to q: the one whose quaternion has the largest
// |dot product| with it, that is the smallest turn away. An exact half-way
// position (a tie within rounding) goes to the one turned farther from the
// identity, as a 45-degree turn goes on to 90. Returned with the sign that
// makes the dot product positive.
Quaternion nearestRest(const Quaternion& q) {
  static const RestOrientations rest;
  constexpr float kTie = 1e-6f;
  float nearest = 0.0f;
  for (const Quaternion& r : rest.q) nearest = std::fmax(nearest, std::fabs(dot(q, r)));
  const Quaternion* best = &rest.q[0];
  float bestW = 2.0f;
  for (const Quaternion& r : rest.q) {
    if (std::fabs(dot(q, r)) < nearest - kTie) continue;
    if (std::fabs(r.w) < bestW) {
      bestW = std::fabs(r.w);
      best = &r;
    }
  }
  return dot(q, *best) < 0.0f ? Quaternion{-best->w, -best->x, -best->y, -best->z} : *best;
}
}  // namespace

CubeOrientation::CubeOrientation() = default;

void CubeOrientation::drag(float x0, float y0, float x1, float y1) {
  // A key turn is running: let it finish rather than fight it.
  if (animating && !dragging) return;
  // A new drag, or one that interrupts its own snap, continues from what is shown.
  if (!dragging || animating) {
    dragBase = current;
    rotationStarted = 1;
  }
  dragging = 1;
  animating = 0;
  trackballRotate(dragBase, x0, y0, x1, y1);
  current = dragBase;
}

void CubeOrientation::snap() {
  if (!dragging) return;
  animating = 1;
  animStart = dragBase;
  animTarget = nearestRest(dragBase);
  progress = 0.0f;
}

void CubeOrientation::step(int32_t axis, float direction) {
  if (axis < 0 || axis > 2) return;
  if (dragging) return;
  if (std::fabs(stepQueue[axis] + direction) > kStepQueueLimit) return;
  if (!animating) {
    stepQueue[0] = stepQueue[1] = stepQueue[2] = 0.0f;
    animStart = current;
    animTarget = animStart;
    rotationStarted = 1;
  }
  animating = 1;
  stepQueue[axis] += direction;
  quatMultiplyInPlace(animTarget, quatFromAxisAngle(kStepAxes[axis], direction * kHalfPi));
  quatNormalize(animTarget);
  // Restart from where the cube is now towards the combined target.
  animStart = current;
  progress = 0.0f;
}

void CubeOrientation::update(float timeStep) {
  rotationPulse = rotationStarted;
  rotationStarted = 0;
  if (!animating) return;
  const float s = timeStep * kAnimationRate;
  if (progress >= 1.0f) {
    stepQueue[0] = stepQueue[1] = stepQueue[2] = 0.0f;
    animating = 0;
    dragging = 0;
    progress = 1.0f;
    rotationPulse = 1;
    return;
  }
  for (float& pending : stepQueue) {
    if (pending > 0.0f)
      pending = pending > s ? pending - s : 0.0f;
    else if (pending < 0.0f)
      pending = pending < -s ? pending + s : 0.0f;
  }
  progress = progress >= 1.0f - s ? 1.0f : progress + s;
  current = quatSlerp(animStart, animTarget, progress);
}
