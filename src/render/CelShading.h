#pragma once
// Cel-shaded drawing: each vertex's shading value (its eye-space normal
// against the light) looks up a shading ramp on texture unit 1, so the light
// falls into a few flat bands; a dark outline is then drawn from the back
// faces as 2-pixel lines. Used instead of the display lists when
// celModeActive holds, with the model-view matrix already set for the shape,
// piece or cube.
//
// State left behind by every pass: active texture unit 0, lighting and light
// 0 on, back faces culled and filled. Line width stays 2.0 and unit 1 keeps
// GL_TEXTURE_2D enabled with texture 0 bound (later passes rely on it).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/Rotation.h"
#include "render/ShapeModel.h"

class FlyingShape;
class ShapeLibrary;
class ShapeModel;

// Side offset shared by the cube list and the cel cube: a picture stands at
// its side direction times this from the cube's centre.
constexpr float kCubeSideOffset = 0.733499f;

// The ramp coordinate of a vertex: its normal turned by the upper-left 3 x 3
// of the column-major model-view matrix, normalised, dotted with the light
// (0, 0, 1); never negative.
float shadingValue(const float modelView[16], const Vec3& normal);

// For each face's edges a-b, b-c and c-a (3 per face, in that order) the
// index of the face on its other side, when the faces close into a surface
// with every edge shared by exactly two faces that run it opposite ways;
// empty otherwise (an open or inconsistently wound mesh). The shape outline
// leaves out the hidden edges of a closed shape only.
std::vector<int32_t> faceNeighbours(const std::vector<FaceIndices>& faces);

// The whole shape, banded, with its outline.
void drawCelShape(const ShapeModel& model);
// One face of an exploding shape, banded, without outline. Relies on unit 1
// texturing having been enabled by an earlier pass of the frame.
void drawCelPiece(const ShapeModel& model, int32_t face);
// The first `pieces` faces of an exploding shape (fewer if the model or the
// shape has fewer), each as drawCelPiece would draw it under the piece's
// offset and turn, in one pass: a pass per piece costs the driver far more
// than its triangle.
void drawCelPieces(const ShapeModel& model, const FlyingShape& shape, size_t pieces);
// The cube's six side pictures from the library's face meshes; a side whose
// picture has no retained mesh is left out.
void drawCelCube(const ShapeLibrary& library, const uint32_t faceLists[6]);
