// Placeholder until this module lands: keeps the game linking and running.
#include "game/FlyingShape.h"

FlyingShape::FlyingShape(const ShapeModel* shapeModel, int32_t shapeFace, int32_t shapePath)
    : distance(shapePath == 0 ? 7.0f : 8.0f), face(shapeFace), path(shapePath), model(shapeModel) {}
int32_t FlyingShape::update(const CubeOrientation&, const FlightContext&, float, float, float) { return kFlying; }
void FlyingShape::explode() { exploding = 1; }
