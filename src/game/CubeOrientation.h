#pragma once
// The player's cube. It turns freely while dragged, but always comes to rest
// on one of the 24 orientations in which every side faces along an axis:
// only there can a side be exactly aligned with an incoming shape. Three ways
// of turning it: the trackball drag, the snap to the nearest quarter turn
// when the drag ends or rests, and queued quarter turns from keys and
// joysticks; snap and steps are animated by spherical interpolation over
// 12.5 time units (250 ms). A new cube is made for every game. No GL here:
// the drawing reads `current`.
#include <cstdint>

#include "game/Rotation.h"

class CubeOrientation {
 public:
  static constexpr float kStepQueueLimit = 1.25f;  // at most one pending quarter turn per axis and direction
  static constexpr float kAnimationRate = 0.08f;   // progress per time unit: 12.5 units per animation

  CubeOrientation();

  // Trackball coordinates of the previous and the current pointer sample.
  // Ignored while a step animation runs; cancels a running snap.
  void drag(float x0, float y0, float x1, float y1);
  // Ends a drag: animates to the nearest of the 24 rest orientations (the
  // smallest turn away). Nothing when not dragging.
  void snap();
  // A quarter turn about axis 0 (x), 1 (y) or 2 (-z); direction +1 or -1.
  // Ignored while dragging or when that axis already has a turn pending that way.
  void step(int32_t axis, float direction);
  // Once per frame with the frame's time step (time units).
  void update(float timeStep);
  bool isMoving() const { return dragging != 0 || animating != 0; }

  Quaternion dragBase{};        // orientation accumulated by the drag
  Quaternion current{};         // shown, and used for alignment tests
  Quaternion animStart{};       // start of the running animation
  Quaternion animTarget{};      // end of the running animation
  float stepQueue[3] = {};      // per axis: signed quarter turns still pending; decays to 0
  float progress = 0.0f;        // 0..1 through the running animation
  uint8_t rotationPulse = 0;    // set for one update when a turn begins or an animation ends
  uint8_t rotationStarted = 0;  // a drag or step began; the next update turns it into a pulse
  int32_t dragging = 0;         // a drag is in progress (stays set through the snap that follows)
  int32_t animating = 0;        // a snap or step animation runs
};
