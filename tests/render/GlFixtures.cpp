#include "GlFixtures.h"

#include <SDL/SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
// Xlib defines macros (None, Bool, ...) that clash with gtest: include it last.
#include <X11/Xlib.h>

#include "render/GlExtensions.h"

namespace gl_fixtures {

namespace {
// Xvfb resets itself when its last client leaves, and refuses connections
// while it does; each test's window would otherwise race that reset. The
// software GL driver is pinned too: unloaded with each window, its one-time
// allocations would show up as leaks of an unknown module, past the
// sanitizer's suppressions for the driver.
class KeepXServerUp : public ::testing::Environment {
 public:
  void SetUp() override {
    // A server resetting after another process's last window refuses us for a moment.
    for (int attempt = 0; attempt < 50 && !display_; ++attempt) {
      display_ = XOpenDisplay(nullptr);
      if (!display_) SDL_Delay(20);
    }
    for (const char* driver : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "swrast_dri.so"})
      if (dlopen(driver, RTLD_LAZY | RTLD_NODELETE)) break;
  }
  void TearDown() override {
    if (display_) XCloseDisplay(display_);
    display_ = nullptr;
  }

 private:
  Display* display_ = nullptr;
};
[[maybe_unused]] ::testing::Environment* const keepXServerUp = ::testing::AddGlobalTestEnvironment(new KeepXServerUp);
}  // namespace

bool loadMultitexture() {
  gl::multiTexCoord1fARB = reinterpret_cast<gl::MultiTexCoord1fFn>(SDL_GL_GetProcAddress("glMultiTexCoord1fARB"));
  gl::activeTextureARB = reinterpret_cast<gl::ActiveTextureFn>(SDL_GL_GetProcAddress("glActiveTextureARB"));
  return gl::multiTexCoord1fARB && gl::activeTextureARB;
}

std::vector<FedTriangle> trianglesOf(uint32_t list) {
  std::vector<GLfloat> buffer(1 << 16);
  glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
  glRenderMode(GL_FEEDBACK);
  glCallList(list);
  const GLint used = glRenderMode(GL_RENDER);
  std::vector<FedTriangle> triangles;
  // Each vertex: x, y, z, colour (RGBA), texture (s, t, r, q).
  constexpr int kVertexFloats = 3 + 4 + 4;
  for (GLint i = 0; i + 1 < used;) {
    const GLint token = static_cast<GLint>(buffer[i++]);
    if (token != GL_POLYGON_TOKEN) break;
    const GLint count = static_cast<GLint>(buffer[i++]);
    FedTriangle triangle{};
    for (GLint k = 0; k < count; ++k, i += kVertexFloats) {
      if (k < 3) {
        triangle.v[k] = FedVertex{buffer[i], buffer[i + 1], buffer[i + 2], buffer[i + 7], buffer[i + 8]};
      }
    }
    triangles.push_back(triangle);
  }
  return triangles;
}

}  // namespace gl_fixtures
