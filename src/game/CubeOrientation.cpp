#include "game/CubeOrientation.h"

#include <cmath>

namespace {
constexpr float kHalfPi = 1.5707964f;
constexpr float kQuarterPi = 0.78539819f;
constexpr float kTwoOverPi = 0.63661975f;

const Vec3 kStepAxes[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, -1.0f}};

// Nearest multiple of a quarter turn; an exact half goes away from zero.
float snapAngle(float theta) {
  const float s = theta >= 0.0f ? 1.0f : -1.0f;
  const float k = std::trunc((theta + s * kQuarterPi) * kTwoOverPi);
  return k * kHalfPi;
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
  float a, b, c;
  quatToEuler(dragBase, a, b, c);
  animTarget = quatFromEuler(snapAngle(a), snapAngle(b), snapAngle(c));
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
