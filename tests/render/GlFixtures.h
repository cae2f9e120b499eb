#pragma once
// Helpers of the GL tests: the multitexture entry points and what a list sends
// to OpenGL (the game's own applyDrawingState gives them its drawing state).
#include <SDL/SDL_opengl.h>

#include <cstdint>
#include <vector>

namespace gl_fixtures {

// Fetches the GL_ARB_multitexture entry points into gl::; false if missing.
bool loadMultitexture();

struct FedVertex {
  float x, y, z;  // window coordinates
  float s, t;     // texture coordinates (unit 0)
};
struct FedTriangle {
  FedVertex v[3];
};

// The triangles a display list draws (through GL_FEEDBACK, nothing is drawn).
std::vector<FedTriangle> trianglesOf(uint32_t list);

}  // namespace gl_fixtures
