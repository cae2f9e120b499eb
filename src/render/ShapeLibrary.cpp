// Placeholder until this module lands: keeps the game linking and running.
#include "render/ShapeLibrary.h"

ShapeLibrary::ShapeLibrary() = default;
ShapeLibrary::~ShapeLibrary() = default;
void ShapeLibrary::loadShapes() {}
