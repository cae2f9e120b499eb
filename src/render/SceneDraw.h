#pragma once
// The two drawing operations of the game scene that others reuse: the
// player's cube and one flying shape (the side panel draws its next-shape
// preview with drawFlyingShape). Both draw in the current model-view frame,
// through display lists in plain mode and through the cel passes in cel mode.
#include <cstdint>

class FlyingShape;
class ShapeModel;
class World;

// Cel mode: the driver has multitexturing and the player wants cel shading.
bool celModeActive(const World& world);

// Reserves the cube's list name if it has none and compiles the six side
// pictures of the running game's level into it.
void compileCubeList(World& world);

// The running game's cube under its current orientation; nothing without a
// game. Recompiles the cube list first when the level's pictures changed.
void drawCube(World& world);

// The drawing model of shape `picture` of the World's library; null when there is none.
const ShapeModel* shapeModelFor(const World& world, int32_t picture);

// One shape at its position and orientation, drawn with `model` (its
// picture's): whole, or as its pieces while it explodes. A shape without a
// model or without lists draws nothing.
void drawFlyingShape(const FlyingShape& shape, const ShapeModel* model);
