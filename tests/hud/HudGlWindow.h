#pragma once
// GL windows and pixel reading for the side panel's tests under Xvfb.
#include <SDL/SDL.h>
#include <SDL/SDL_opengl.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <memory>
#include <vector>

#include "support/TestSupport.h"

namespace hud_testing {

using testing_support::GlWindow;

// Lit pixels of the back buffer, with y counted from the top like the text space.
struct LitPixels {
  int count = 0;
  int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
};

// The back buffer as RGBA, rows from the bottom up as GL reads them.
inline std::vector<unsigned char> readFrame(int width, int height) {
  std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
  testing_support::readFromBackBuffer();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

inline LitPixels readLit(int width, int height) {
  const std::vector<unsigned char> pixels = readFrame(width, height);
  LitPixels lit;
  for (int row = 0; row < height; ++row) {
    for (int x = 0; x < width; ++x) {
      const unsigned char* p = &pixels[(static_cast<size_t>(row) * width + x) * 4];
      if (p[0] < 128) continue;
      const int y = height - 1 - row;
      ++lit.count;
      lit.left = std::min(lit.left, x);
      lit.right = std::max(lit.right, x);
      lit.top = std::min(lit.top, y);
      lit.bottom = std::max(lit.bottom, y);
    }
  }
  return lit;
}

// llvmpipe keeps two small blocks from the first draw of each context, made
// by its JIT code, which the suppressions cannot name; one draw with the leak
// checker off takes them out of the report.
inline void warmUpDriver() {
#if defined(__SANITIZE_ADDRESS__)
  __lsan::ScopedDisabler disabled;
#endif
  glBegin(GL_TRIANGLES);
  glVertex2f(0.0f, 0.0f);
  glVertex2f(0.0f, 0.0f);
  glVertex2f(0.0f, 0.0f);
  glEnd();
  glFinish();
}

// SDL 1.2 under Xvfb now and then fails to reopen the display right after the
// previous window closed; a few tries make the tests independent of that.
inline std::unique_ptr<GlWindow> openWindow(int width, int height) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    auto window = std::make_unique<GlWindow>(width, height);
    if (window->ok()) {
      warmUpDriver();
      return window;
    }
    window.reset();
    SDL_Delay(20);
  }
  return nullptr;
}

}  // namespace hud_testing
