// Placeholder until this module lands: keeps the game linking and running.
#include "game/FlyingShape.h"

FlyingShape::FlyingShape() = default;
FlyingShape::~FlyingShape() = default;
