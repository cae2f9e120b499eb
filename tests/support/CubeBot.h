#pragma once
// A player who turns the cube, one quarter turn at a time, to face the oldest
// shape still flying free, and who holds the magnet all the time: the rule
// tests' and the benchmarks' stand-in for someone who plays well.
#include <cmath>
#include <numbers>

#include "game/FlyingShape.h"
#include "game/FrameInput.h"
#include "game/Game.h"
#include "game/Rotation.h"

namespace cube_bot {

inline Quaternion afterStep(const Quaternion& q, int axis, float direction) {
  static const Vec3 kStepAxes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}};
  Quaternion r = quatMultiply(q, quatFromAxisAngle(kStepAxes[axis], direction * std::numbers::pi_v<float> / 2.0f));
  quatNormalize(r);
  return r;
}

inline bool sideFacesPath(const Quaternion& q, int face, int path) {
  const Vec3 v = rotateByMatrix(kFaceDirections[face], quatToMatrix(q));
  const Vec3& p = kPathDirections[path];
  return std::fabs(v.x - p.x) < 1e-3f && std::fabs(v.y - p.y) < 1e-3f && std::fabs(v.z - p.z) < 1e-3f;
}

struct Step {
  int axis = -1;  // -1: nothing to do
  float direction = 0.0f;
};

// The first of at most two quarter turns that bring `face` onto `path`.
inline Step planTurn(const Quaternion& current, int face, int path) {
  if (sideFacesPath(current, face, path)) return {};
  for (int a = 0; a < 3; ++a)
    for (float d : {1.0f, -1.0f})
      if (sideFacesPath(afterStep(current, a, d), face, path)) return {a, d};
  for (int a = 0; a < 3; ++a)
    for (float d : {1.0f, -1.0f})
      for (int b = 0; b < 3; ++b)
        for (float e : {1.0f, -1.0f})
          if (sideFacesPath(afterStep(afterStep(current, a, d), b, e), face, path)) return {a, d};
  return {};
}

// The keys such a player holds in this frame of `game`.
inline FrameInput input(const Game& game) {
  FrameInput in;
  in.held = kHeldMagnet;
  if (game.cube().isMoving()) return in;
  for (const IncomingShape& incoming : game.flyingShapes()) {
    if (incoming.shape->exploding || incoming.shape->locked) continue;
    const Step step = planTurn(game.cube().current, incoming.face, incoming.path);
    if (step.axis >= 0)
      in.held = static_cast<uint16_t>(in.held |
                                      ((step.direction > 0.0f ? kHeldTurnXPlus : kHeldTurnXMinus) << (2 * step.axis)));
    break;
  }
  return in;
}

}  // namespace cube_bot
