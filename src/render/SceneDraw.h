#pragma once
// The two drawing operations of the game scene that others reuse: the
// player's cube and one flying shape (the side panel draws its next-shape
// preview with drawFlyingShape). Both draw in the current model-view frame,
// through display lists in plain mode and through the cel passes in cel mode.
#include <cstdint>

class FlyingShape;
class World;

// Cel mode: the driver has multitexturing and the player wants cel shading.
bool celModeActive(const World& world);

// Reserves the cube's list name if it has none and compiles the six side
// pictures of this level (World::faceLists) into it.
void compileCubeList(World& world);

// The World's cube under its current orientation; nothing without a cube.
// Recompiles the cube list first when the game marked it stale.
void drawCube(World& world);

// One shape at its position and orientation: whole, or as its pieces while it
// explodes. A shape without a model or without lists draws nothing.
void drawFlyingShape(const FlyingShape& shape);
