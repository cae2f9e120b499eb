// Placeholder until this module lands: keeps the game linking and running.
#include "game/CubeOrientation.h"

CubeOrientation::CubeOrientation() = default;
