#pragma once
// A shape flying at the cube, and its fragments once it explodes.
#include <cstdint>

class FlyingShape {
 public:
  FlyingShape();
  ~FlyingShape();
};

// A shape of the running game with the cube side it must reach and its path.
struct IncomingShape {
  FlyingShape* shape = nullptr;  // owned
  int32_t face = 0;              // 0..5
  int32_t path = 0;              // 0..4
};

// A score-multiplier sign on screen.
struct MultiplierSign {
  float x = 0.0f, y = 0.0f;
  float life = 50.0f;  // time units
  uint32_t list = 0;
};
