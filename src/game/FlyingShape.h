#pragma once
// A shape sent at the cube. It approaches along one of five straight paths,
// shows the picture of its cube side turned as that side is turned now,
// becomes aligned when the side points exactly along its path (the magnet may
// then pull it in five times faster), locks onto the side when it arrives
// aligned, and blows apart into its triangles when it arrives otherwise or
// when the level or the game ends. The game rules own the shapes (in
// IncomingShape records), update them once per frame and act on the result;
// the drawing reads the fields. No GL here.
#include <cstdint>
#include <memory>
#include <vector>

#include "game/GameEvents.h"
#include "game/Rotation.h"
#include "game/ShapeGeometry.h"

class CubeOrientation;
class Random;

// Constant tables shared with the drawing and the rules.
extern const Vec3 kFaceDirections[6];          // outward direction of each cube side
extern const Quaternion kFaceOrientations[6];  // turns a picture made facing +x to face its side
extern const Vec3 kPathDirections[5];          // approach direction of each path; 4 comes at the viewer

// What a shape reads of the game around it in one update.
struct FlightContext {
  bool magnet = false;           // the magnet action is held
  int32_t gameTicks = 0;         // fragments test their distance on multiples of 5
  int32_t ticksThisFrame = 0;    // whole units this frame brought (a slow frame passes several)
  bool levelEnding = false;      // fragments may still bounce off the cube up to 10 units out
  GameEvents* events = nullptr;  // takes the aligned and drop sounds; null: none
  Random* random = nullptr;      // the pieces' spins of a shape that blows apart
};

class FlyingShape {
 public:
  enum Result : int32_t { kFlying = 0, kFinished = 1, kHit = 2, kMissed = 3 };

  static constexpr float kLockDistance = 1.2f;  // arriving within this (× scale): lock or explode
  static constexpr float kHitDistance = 0.5f;   // a locked shape within this (× scale) is a hit
  static constexpr float kMagnetFactor = 5.0f;

  // geometry may be null (no shapes loaded): the shape flies but has no pieces.
  FlyingShape(const ShapeGeometry* geometry, int32_t face, int32_t path);
  ~FlyingShape() = default;

  // One frame: speed is distance per time unit. Returns a Result.
  int32_t update(const CubeOrientation& cube, const FlightContext& context, float timeStep, float speed,
                 float scale = 1.0f);
  // Starts the break-up; the fragment arrays are made once, their spins drawn from `random`.
  void explode(Random& random);
  bool hasFragments() const { return !fragmentPositions.empty(); }

  float distance = 8.0f;  // from the cube's centre along the path: 7 on path 0, 8 on the others
  int32_t face = 0;       // the cube side (0..5) the shape belongs to
  int32_t path = 0;       // approach direction (0..4)
  Quaternion orientation{};
  Vec3 position{};      // the shape's centre; in the cube's own frame once locked
  uint8_t aligned = 0;  // its side points along its path: magnet allowed, lock on arrival
  uint8_t locked = 0;   // arrived aligned; rides on its side of the cube
  uint8_t exploding = 0;
  int32_t checkFrames = 2;                  // further updates that test alignment whatever the cube does
  int32_t picture = -1;                     // the shape's index in data/objects.dat (the drawing's model)
  const ShapeGeometry* geometry = nullptr;  // not owned (the game's shapes)

  // One entry per face of the model, present only after explode(). Positions
  // are offsets in the shape's own frame.
  std::vector<Vec3> fragmentPositions;
  std::vector<Vec3> fragmentVelocities;
  std::vector<Quaternion> fragmentOrientations;
  std::vector<Quaternion> fragmentSpins;
  std::vector<uint8_t> fragmentDone;

 private:
  int32_t updateFlight(const CubeOrientation& cube, const FlightContext& context, float timeStep, float speed,
                       float scale);
  int32_t updateFragments(const FlightContext& context, float timeStep);
  int32_t modelFaceCount() const;
};

// A shape of the running game with the cube side it must reach and its path.
struct IncomingShape {
  std::unique_ptr<FlyingShape> shape;
  int32_t face = 0;  // 0..5
  int32_t path = 0;  // 0..4
};

// A score-multiplier sign on screen (×2 … ×5).
struct MultiplierSign {
  float x = 0.0f, y = 0.0f;  // position in the sign layer
  float life = 50.0f;        // time units left
  int32_t multiplier = 2;    // 2 .. 5
};
