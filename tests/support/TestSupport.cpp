/*
 * Gives tests scoped resources (a temporary folder, a working directory, an OpenGL window) that
 * are undone by destructors, along with small file helpers and a generator of score files.
 */
#include "TestSupport.h"

#include <SDL/SDL_opengl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

TempDir::TempDir() {
  // mkdtemp replaces the X's in place, so afterwards `pattern` holds the real folder name.
  std::string pattern = (std::filesystem::temp_directory_path() / "vexa-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload reports failure without throwing, which in a destructor would end the
  // process.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// The old folder is saved in the initializer, before the change; nested scopes must end in reverse
// order.
ScopedWorkingDirectory::ScopedWorkingDirectory(const std::string& folder)
    : previous_(std::filesystem::current_path().string()) {
  std::filesystem::current_path(folder);
}

ScopedWorkingDirectory::~ScopedWorkingDirectory() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
}

void writeFile(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << contents;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

bool fileExists(const std::string& path) { return std::filesystem::exists(path); }

// All three groups are alike: with prefix "P" and topScore 100, each runs from P0 with 100 down to
// P9 with 91.
std::string scoresFile(const std::string& namePrefix, int topScore) {
  std::string text = "<scores>\n";
  for (int d = 0; d < 3; ++d) {
    text += "\t<group>\n";
    for (int place = 0; place < 10; ++place)
      text += "\t\t<block>\n\t\t\t<name>" + namePrefix + std::to_string(place) + "</name>\n\t\t\t<score>" +
              std::to_string(topScore - place) + "</score>\n\t\t</block>\n";
    text += "\t</group>\n";
  }
  return text + "</scores>\n";
}

std::string sourceDir() {
  if (const char* dir = std::getenv("VEXA_SOURCE_DIR")) return dir;
  // CTest hands a discovered test only the first of its environment's entries.
  return VEXA_TEST_SOURCE_DIR;
}

// The attributes only affect a later SDL_SetVideoMode, so they come first. If either step fails,
// surface_ stays null and ok() is false.
GlWindow::GlWindow(int width, int height) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  surface_ = SDL_SetVideoMode(width, height, 0, SDL_OPENGL);
}

// SDL owns the surface, so it is not freed here.
GlWindow::~GlWindow() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

// GL 3.0's name, which some releases' GL/gl.h leaves to glext.h.
#ifndef GL_READ_FRAMEBUFFER_BINDING
#define GL_READ_FRAMEBUFFER_BINDING 0x8CAA
#endif

void readFromBackBuffer() {
  // Binding 0 is the window itself, where GL_BACK is valid; with any other binding the read buffer
  // is left as it was.
  GLint readFramebuffer = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
  if (readFramebuffer == 0) glReadBuffer(GL_BACK);
}

}  // namespace testing_support
