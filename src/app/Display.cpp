#include "app/Display.h"

#include <GL/glu.h>
#include <SDL/SDL_opengl.h>

#include <cstring>

#include "hud/Sidebar.h"
#include "input/Controls.h"
#include "menu/World.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "render/GlExtensions.h"
#include "render/ImageLoader.h"
#include "render/TextureStore.h"

int requestedSamples(const VideoFlags& flags) {
  if (flags.reducedSamples) return 2;
  return flags.antialias ? 4 : 0;
}

GlAttributes chooseGlAttributes(int bpp, int samples) {
  const int c = bpp == 12 ? 4 : (bpp == 16 ? 5 : 8);
  GlAttributes a{};
  a.red = c;
  a.green = bpp == 16 ? 6 : c;
  a.blue = c;
  a.alpha = bpp == 32 ? c : 0;
  a.depth = samples > 0 ? 16 : 24;
  a.samples = samples;
  a.sampleBuffers = samples > 0 ? 1 : 0;
  return a;
}

void centredPosition(int desktopWidth, int desktopHeight, int width, int height, int& x, int& y) {
  x = (desktopWidth - width) / 2;
  y = (desktopHeight - height) / 2;
}

Viewport centredPicture(int32_t windowWidth, int32_t windowHeight, int32_t pictureWidth, int32_t pictureHeight) {
  Viewport v{0, 0, windowWidth, windowHeight};
  if (pictureWidth <= 0 || pictureHeight <= 0 || windowWidth <= 0 || windowHeight <= 0) return v;
  // Cross-multiplied in 64 bits: which side the picture meets first.
  const int64_t wide = static_cast<int64_t>(windowWidth) * pictureHeight;
  const int64_t tall = static_cast<int64_t>(windowHeight) * pictureWidth;
  if (wide > tall) {
    v.width = static_cast<int32_t>(tall / pictureHeight);
    v.x = (windowWidth - v.width) / 2;
  } else if (wide < tall) {
    v.height = static_cast<int32_t>(wide / pictureWidth);
    v.y = (windowHeight - v.height) / 2;
  }
  return v;
}

void modeSize(int32_t width, int32_t height, bool fullscreen, int32_t desktopWidth, int32_t desktopHeight,
              int32_t& modeWidth, int32_t& modeHeight) {
  const bool desktopKnown = desktopWidth > 0 && desktopHeight > 0;
  modeWidth = fullscreen && desktopKnown ? desktopWidth : width;
  modeHeight = fullscreen && desktopKnown ? desktopHeight : height;
}

void applyGlAttributes(const GlAttributes& want) {
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, want.red);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, want.green);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, want.blue);
  if (want.alpha) SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, want.alpha);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, want.depth);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, want.samples);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, want.sampleBuffers);
  // Drivers that honour a swap interval of 1 pace the loop to the display;
  // where it is not in force (software GL, vblank_mode=0, the driver's own
  // setting) the loop's frame cap waits instead. The time step keeps play
  // the same at any rate.
  SDL_GL_SetAttribute(SDL_GL_SWAP_CONTROL, kSwapInterval);
}

namespace {

void logModeFailure(int32_t width, int32_t height, int bpp, const char* reason) {
  logError("Sizing Window", "Couldn't set %d by %d GL video mode at a bitdepth of %d: %s\n", width, height, bpp,
           reason);
}

// Sizes come from user.xml and menu.xml unchecked. X answers a side of 0 or
// one beyond its limits with a protocol error, and Xlib ends the process on
// one; a side far beyond any display would take gigabytes of buffers.
bool windowSizeAllowed(int32_t width, int32_t height) {
  return width >= 1 && height >= 1 && width <= kLargestWindowSide && height <= kLargestWindowSide;
}

// A new window and context: the old ones go with the video subsystem. False
// when the video subsystem could not be started.
bool restartVideoForNewWindow(SDL_Surface*& screen) {
  if (screen) {
    screen = nullptr;
    Controls::instance().forgetCursor();
    platform::restartVideo();
  }
  return SDL_WasInit(SDL_INIT_VIDEO) || platform::restartVideo();
}

void setWindowTitleAndIcon() {
  SDL_WM_SetCaption("Vexa", "vexa");
  if (SDL_Surface* icon = loadImage("data/vexa.png", 0)) {
    SDL_WM_SetIcon(icon, nullptr);
    SDL_FreeSurface(icon);
  }
}

// The window surface, null when SDL gave none.
SDL_Surface* openWindow(int32_t width, int32_t height, int bpp, bool fullscreen) {
  // SDL places a new window itself; ask it to centre before the window exists.
  SDL_putenv(const_cast<char*>("SDL_VIDEO_CENTERED=1"));
  Uint32 windowFlags = SDL_OPENGL;
  if (fullscreen) windowFlags |= SDL_FULLSCREEN;
  // Full screen at the desktop's own size: the classic SDL then keeps the
  // monitor's mode (it would switch to the nearest mode of the picture's
  // size, shuffling the desktop, or fail where there is none), and
  // sdl12-compat makes a desktop-sized full-screen window instead of
  // scaling a small picture up. The size was read before the first mode.
  const World& settings = World::instance();
  int32_t modeWidth = width, modeHeight = height;
  modeSize(width, height, fullscreen, settings.desktopWidth, settings.desktopHeight, modeWidth, modeHeight);
  SDL_Surface* surface = SDL_SetVideoMode(modeWidth, modeHeight, bpp, windowFlags | SDL_HWSURFACE | SDL_DOUBLEBUF);
  if (!surface) surface = SDL_SetVideoMode(modeWidth, modeHeight, bpp, windowFlags);
  return surface;
}

// The GL state for the picture, the window centred on the desktop, and a
// first black frame.
void setUpNewWindow(const Viewport& picture, int32_t windowHeight, bool fullscreen) {
  setUpGlState(picture, windowHeight);
  if (!fullscreen) {
    // A window is the picture's own size.
    int desktopWidth = 0, desktopHeight = 0;
    if (platform::desktopSize(desktopWidth, desktopHeight)) {
      int x = 0, y = 0;
      centredPosition(desktopWidth, desktopHeight, picture.width, picture.height, x, y);
      platform::moveGameWindow(x, y, picture.width, picture.height);
    }
  }
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  SDL_GL_SwapBuffers();
}

// Everything made for the old context is made again for the new one; the
// pointer and the trackball are measured in the new picture.
void rebuildForNewContext(const Viewport& picture) {
  Controls& controls = Controls::instance();
  controls.restoreCursor();
  controls.setPicture(picture.x, picture.y, picture.height);
  TextureStore::instance().uploadAll();
  World::instance().rebuildGraphics();
  // The side panel and the text are laid out as in a window of the picture's size.
  Sidebar::instance().build(picture.width, picture.height);
  platform::releaseFreedMemory();
}

// Logs one attribute as asked and as granted; returns what was granted (0
// when SDL cannot read it back, as the classic SDL cannot the swap interval
// under Mesa's llvmpipe).
int logGrantedAttribute(const char* name, SDL_GLattr attribute, int requested) {
  int got = 0;
  SDL_GL_GetAttribute(attribute, &got);
  logMessage(1, "%s: requested %d, got %d", name, requested, got);
  return got;
}

// The driver and what it granted of the attributes asked for; returns the
// samples per pixel granted.
int logGrantedMode(const SDL_Surface& surface, const GlAttributes& want) {
  logMessage(1, "Screen BPP: %d", surface.format->BitsPerPixel);
  logMessage(1, "Vendor     : %s", reinterpret_cast<const char*>(glGetString(GL_VENDOR)));
  logMessage(1, "Renderer   : %s", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  logMessage(1, "Version    : %s", reinterpret_cast<const char*>(glGetString(GL_VERSION)));
  logMessage(1, "Extensions : %s", reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)));
  logGrantedAttribute("SDL_GL_RED_SIZE", SDL_GL_RED_SIZE, want.red);
  logGrantedAttribute("SDL_GL_GREEN_SIZE", SDL_GL_GREEN_SIZE, want.green);
  logGrantedAttribute("SDL_GL_BLUE_SIZE", SDL_GL_BLUE_SIZE, want.blue);
  logGrantedAttribute("SDL_GL_DEPTH_SIZE", SDL_GL_DEPTH_SIZE, want.depth);
  logGrantedAttribute("SDL_GL_DOUBLEBUFFER", SDL_GL_DOUBLEBUFFER, 1);
  logGrantedAttribute("SDL_GL_MULTISAMPLEBUFFERS", SDL_GL_MULTISAMPLEBUFFERS, want.sampleBuffers);
  const int gotSamples = logGrantedAttribute("SDL_GL_MULTISAMPLESAMPLES", SDL_GL_MULTISAMPLESAMPLES, want.samples);
  logGrantedAttribute("SDL_GL_SWAP_CONTROL", SDL_GL_SWAP_CONTROL, kSwapInterval);
  return gotSamples;
}

}  // namespace

int setVideoMode(SDL_Surface*& screen, int32_t width, int32_t height, VideoFlags flags) {
  const int samples = requestedSamples(flags);
  const SDL_VideoInfo* info = SDL_GetVideoInfo();
  const int bpp = info && info->vfmt ? info->vfmt->BitsPerPixel : 32;
  if (!windowSizeAllowed(width, height)) {
    logModeFailure(width, height, bpp, "Invalid width or height");
    return 1;
  }
  if (!restartVideoForNewWindow(screen)) {
    logModeFailure(width, height, 0, SDL_GetError());
    return 1;
  }

  const GlAttributes want = chooseGlAttributes(bpp, samples);
  applyGlAttributes(want);
  if (!flags.fullscreen) setWindowTitleAndIcon();
  SDL_Surface* surface = openWindow(width, height, bpp, flags.fullscreen);
  if (!surface) {
    logModeFailure(width, height, bpp, SDL_GetError());
    return 1;
  }
  screen = surface;
  platform::reportHeldKeysOnce();
  if (!flags.fullscreen) platform::setIconTitle("vexa");

  // The window SDL gave may differ from the one asked for (a full-screen mode
  // of another size); the picture is fitted into what is there.
  const Viewport picture =
      flags.fullscreen ? centredPicture(surface->w, surface->h, width, height) : Viewport{0, 0, width, height};
  setUpNewWindow(picture, surface->h, flags.fullscreen);
  rebuildForNewContext(picture);
  const int gotSamples = logGrantedMode(*surface, want);

  // Multisampling not granted: 4 samples fall back to 2, 2 to none.
  if (gotSamples < samples) {
    if (samples == 4) {
      flags.reducedSamples = true;
      return setVideoMode(screen, width, height, flags);
    }
    World::instance().settings().setOption(antialiasOption, 0);
  }
  return 0;
}

void applyDrawingState() {
  glShadeModel(GL_SMOOTH);
  glClearColor(0.0f, 0.0f, 0.0f, 0.5f);
  glClearDepth(1.0);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  const GLfloat lightPosition[4] = {0.0f, 0.0f, 1.0f, 0.0f};
  glLightfv(GL_LIGHT0, GL_POSITION, lightPosition);
  glFrontFace(GL_CCW);
  glCullFace(GL_BACK);
  glEnable(GL_CULL_FACE);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
}

void setUpView(const Viewport& picture, int32_t windowHeight) {
  // GL counts rows from the bottom edge.
  glViewport(picture.x, windowHeight - picture.y - picture.height, picture.width, picture.height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(45.0, static_cast<double>(picture.width) / static_cast<double>(picture.height), 0.1f, 100.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void setUpView(int32_t width, int32_t height) { setUpView(Viewport{0, 0, width, height}, height); }

void setUpGlState(const Viewport& picture, int32_t windowHeight) {
  setUpView(picture, windowHeight);
  applyDrawingState();
  if (hasGlExtension("GL_ARB_multitexture")) {
    loadMultitextureEntryPoints();
  } else {
    World::instance().multitextureAvailable = 0;
  }
}

void setUpGlState(int32_t width, int32_t height) { setUpGlState(Viewport{0, 0, width, height}, height); }

bool extensionListContains(const char* extensions, const char* name) {
  if (!name || !*name || !extensions || !*extensions) return false;
  const size_t nameLength = std::strlen(name);
  const char* token = extensions;
  while (*token) {
    const char* end = std::strchr(token, ' ');
    const size_t length = end ? static_cast<size_t>(end - token) : std::strlen(token);
    if (length == nameLength && std::memcmp(token, name, length) == 0) return true;
    if (!end) break;
    token = end + 1;
  }
  return false;
}

bool hasGlExtension(const char* name) {
  return extensionListContains(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), name);
}

bool loadMultitextureEntryPoints() {
  World& world = World::instance();
  GLint units = 0;
  glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
  world.textureUnits = units;
  gl::multiTexCoord1fARB = reinterpret_cast<gl::MultiTexCoord1fFn>(SDL_GL_GetProcAddress("glMultiTexCoord1fARB"));
  gl::multiTexCoord2fARB = reinterpret_cast<gl::MultiTexCoord2fFn>(SDL_GL_GetProcAddress("glMultiTexCoord2fARB"));
  gl::multiTexCoord3fARB = reinterpret_cast<gl::MultiTexCoord3fFn>(SDL_GL_GetProcAddress("glMultiTexCoord3fARB"));
  gl::multiTexCoord4fARB = reinterpret_cast<gl::MultiTexCoord4fFn>(SDL_GL_GetProcAddress("glMultiTexCoord4fARB"));
  gl::activeTextureARB = reinterpret_cast<gl::ActiveTextureFn>(SDL_GL_GetProcAddress("glActiveTextureARB"));
  gl::clientActiveTextureARB = reinterpret_cast<gl::ActiveTextureFn>(SDL_GL_GetProcAddress("glClientActiveTextureARB"));
  const bool all = gl::multiTexCoord1fARB && gl::multiTexCoord2fARB && gl::multiTexCoord3fARB &&
                   gl::multiTexCoord4fARB && gl::activeTextureARB && gl::clientActiveTextureARB;
  world.multitextureAvailable = all ? 1 : 0;
  return all;
}
